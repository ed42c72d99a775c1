/*
 * Sends the same request to the online servers at once and joins their answers into one list, in
 * the order of the client map. Each public fetch builds one task per server, and gatherInTime
 * waits for them up to a patience limit; answers that miss it reach the caller through a late
 * callback, one server at a time. A failing server yields an empty list and is marked offline, so
 * it doesn't spoil the others' results. Hubs come either from each library or from a server's
 * global rows, and the global rows are also rid of repeats and split by library. Coroutines take
 * their arguments by value because they can outlive the call that started them.
 */
#include "services/data_aggregation_service.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "services/multi_server_manager.h"
#include "services/plex_client.h"
#include "utils/app_logger.h"
#include "utils/async_event.h"
#include "utils/failure_text.h"

namespace {

// The client is passed by reference: runOnServer holds the shared pointer in its own frame while
// the request runs, so the reference stays valid across suspensions.
template <typename T>
using ServerRequest = std::function<QCoro::Task<QList<T>>(const std::shared_ptr<PlexClient>& client)>;

// Marks a server offline after a failure, unless its client was dropped meanwhile (the
// servers were reconnected or cleared): then the failure is not this manager's business.
void markOffline(const QPointer<MultiServerManager>& manager, const QString& serverId,
                 const std::shared_ptr<PlexClient>& client) {
  // The QPointer is null once the manager is destroyed. Comparing clients, not just ids, keeps a
  // late failure of a replaced client from marking its successor offline under the same server id.
  if (manager && manager->getClient(serverId) == client) manager->updateServerStatus(serverId, false);
}

// The server's items; none when its request fails, which marks the server offline.
template <typename T>
QCoro::Task<QList<T>> runOnServer(QPointer<MultiServerManager> manager, QString serverId,
                                  std::shared_ptr<PlexClient> client, ServerRequest<T> request, QString description) {
  QElapsedTimer stopwatch;
  stopwatch.start();
  std::exception_ptr failure;
  try {
    auto running = request(client);
    QList<T> items = co_await running;
    appLogger().d(description + QStringLiteral(" for server ") + serverId + QStringLiteral(" completed in %1ms with %2 items")
                                                                              .arg(stopwatch.elapsed())
                                                                              .arg(items.size()));
    co_return items;
  } catch (...) {
    // Kept so that the logging and the status change can happen after the handler. The catch-all
    // also covers exceptions not derived from std::exception, and those thrown while the request
    // is being created.
    failure = std::current_exception();
  }
  appLogger().e(QStringLiteral("Failed ") + description + QStringLiteral(" from server ") + serverId,
                failureText(failure));
  markOffline(manager, serverId, client);
  appLogger().d(description + QStringLiteral(" for server ") + serverId +
                QStringLiteral(" failed after %1ms").arg(stopwatch.elapsed()));
  // The failure ends here as an ordinary empty answer: gatherInTime counts this server as having
  // answered, and its callers see no exception.
  co_return QList<T>();
}

// The answers of one fan-out: what came within the patience is the result; what comes later
// goes to the late handler, server by server, as it arrives.
template <typename T>
struct Gathering {
  // One slot per task, indexed by task number, so the joined order doesn't depend on which server
  // is fastest.
  std::vector<QList<T>> results;
  // Tells an empty answer from one that has not come yet; the list in `results` looks the same in
  // both cases.
  std::vector<bool> answered;
  int remaining = 0;
  // Set once, when the result is about to be collected; from then on answers bypass `results`,
  // which nobody reads again.
  bool closed = false;
  std::shared_ptr<AsyncEvent> firstDone = std::make_shared<AsyncEvent>();
  std::shared_ptr<AsyncEvent> allDone = std::make_shared<AsyncEvent>();
  std::function<void(int index, QList<T> items)> onLate;
};

// Runs detached, one per task, and shares ownership of the gathering, so a late answer still finds
// it after gatherInTime has returned. The task must not throw: an exception would skip the
// countdown and both events, and a waiter could then wait without end.
template <typename T>
QCoro::Task<> answerInto(std::shared_ptr<Gathering<T>> gathering, int index, QCoro::Task<QList<T>> task) {
  QList<T> items = co_await task;
  if (gathering->closed) {
    if (gathering->onLate) gathering->onLate(index, std::move(items));
  } else {
    gathering->results[size_t(index)] = std::move(items);
    gathering->answered[size_t(index)] = true;
  }
  // Set after the answer is stored, so a waiter that wakes finds it in `results`. An empty list
  // from a failed server counts as a first answer too.
  gathering->firstDone->set();
  if (--gathering->remaining == 0) gathering->allDone->set();
}

// Waits for every task, but no longer than the patience once at least one answered; the
// lists of the servers that answered, in task order. A task that ends later goes to `onLate`.
template <typename T>
QCoro::Task<QList<T>> gatherInTime(std::vector<QCoro::Task<QList<T>>> tasks, std::chrono::milliseconds patience,
                                   Clock* clock, std::function<void(int index, QList<T> items)> onLate) {
  auto gathering = std::make_shared<Gathering<T>>();
  gathering->results.resize(tasks.size());
  gathering->answered.resize(tasks.size(), false);
  gathering->remaining = int(tasks.size());
  gathering->onLate = std::move(onLate);
  // With no tasks nothing would ever set either event, so the wait below must not be reached.
  if (tasks.empty()) co_return QList<T>();
  // QCoro tasks start at once and go on when their Task object is dropped, so no handle is kept. A
  // task that has already finished is recorded during this loop.
  for (size_t i = 0; i < tasks.size(); ++i) answerInto<T>(gathering, int(i), std::move(tasks[i]));
  const std::shared_ptr<AsyncEvent> allDone = gathering->allDone;
  const std::shared_ptr<AsyncEvent> firstDone = gathering->firstDone;
  // With a patience of 4 s and servers answering at 1 s and 9 s, the wait ends at 4 s with the
  // first list, and the second goes to `onLate` at 9 s. If the first answer came only at 6 s, the
  // wait below would last until then.
  auto waiting = allDone->wait(patience, clock);
  if (!co_await waiting) {
    auto first = firstDone->wait();
    co_await first;
  }
  // No suspension lies between this line and the return, so an answer is either in the result or
  // handed over as late, not both. Answers stored before this point still count, even if they came
  // after the patience ran out.
  gathering->closed = true;
  QList<T> all;
  for (size_t i = 0; i < gathering->results.size(); ++i) {
    if (gathering->answered[i]) {
      all += gathering->results[i];
    }
  }
  co_return all;
}

// Runs the request on every online server at once; the items in status-map order. Servers
// that answer after the patience are handed to `onLate` with their server id.
template <typename T>
QCoro::Task<QList<T>> perServer(QPointer<MultiServerManager> manager, ServerRequest<T> request, QString description,
                                std::chrono::milliseconds patience, Clock* clock,
                                DataAggregationService::Late<T> onLate) {
  if (!manager) co_return QList<T>();
  // Held as a local copy for the whole fan-out: the ids and the tasks must come from the same list
  // even if a server's status changes meanwhile.
  const ServerClientMap clients = manager->onlineClients();
  if (clients.isEmpty()) {
    appLogger().w(QStringLiteral("No online servers available for ") + description);
    co_return QList<T>();
  }
  appLogger().d(description + QStringLiteral(" from %1 servers").arg(clients.size()));
  std::vector<QCoro::Task<QList<T>>> running;
  running.reserve(size_t(clients.size()));
  // Each call starts its request right away, so the requests are under way before the first answer
  // is awaited.
  for (const auto& [id, client] : clients) running.push_back(runOnServer<T>(manager, id, client, request, description));
  // Taken from the same map in the same order as the tasks, which is what lets a task's index name
  // its server in the late handler.
  const QStringList ids = clients.keys();
  // The handler captures copies because it can run after this coroutine has finished and its frame
  // is gone.
  auto gathering = gatherInTime<T>(std::move(running), patience, clock, [ids, description, onLate](int index, QList<T> items) {
    appLogger().i(description + QStringLiteral(" from server ") + ids[index] + QStringLiteral(" arrived late"));
    if (onLate) onLate(ids[index], std::move(items));
  });
  co_return co_await gathering;
}

// The first time present wins, not the largest: with no view time, an update at 200 and an
// addition at 100 give 200. An item with none of the three gets 0 and sorts behind those with a
// positive time.
qint64 recencyKey(const PlexMetadata& item) {
  return item.lastViewedAt.value_or(item.updatedAt.value_or(item.addedAt.value_or(0)));
}

// An empty title counts as missing. The name serves as the grouping key and becomes part of the
// title and identifier of a split row, so changing a fallback changes those too.
QString resolveLibraryName(const PlexMetadata& item) {
  if (item.librarySectionTitle && !item.librarySectionTitle->isEmpty()) return *item.librarySectionTitle;
  // Fixed English names: they only tell the rows apart when the server sent no title.
  if (item.type == QLatin1String("movie")) return QStringLiteral("Movies");
  if (item.type == QLatin1String("show") || item.type == QLatin1String("season") || item.type == QLatin1String("episode"))
    return QStringLiteral("TV Shows");
  return QStringLiteral("Other");
}

// Keys have the form server id, colon, section number: section 5 on server "abc" is "abc:5". The
// server id is needed because two servers can use the same section number. An item without a
// section number is never hidden.
bool isHiddenItem(const PlexMetadata& item, const QString& serverId, const QSet<QString>& hidden) {
  return item.librarySectionID && hidden.contains(serverId + QLatin1Char(':') + QString::number(*item.librarySectionID));
}

// The hubs of one server's kept libraries, asked at once, in library order.
QCoro::Task<QList<PlexHub>> libraryHubsOfServer(QPointer<MultiServerManager> manager, QString serverId,
                                                std::shared_ptr<PlexClient> client, QList<PlexLibrary> libraries,
                                                QSet<QString> hidden) {
  try {
    // An empty library list is a valid answer, so the server stays online.
    if (libraries.isEmpty()) {
      appLogger().w(QStringLiteral("No libraries available for server ") + serverId);
      co_return QList<PlexHub>();
    }
    QList<PlexLibrary> kept;
    for (const PlexLibrary& library : libraries) {
      const bool videoLibrary = library.type == QLatin1String("movie") || library.type == QLatin1String("show");
      // A library that doesn't say whether it is hidden counts as visible. It is left out if
      // either the server hides it or the caller's set holds its key.
      if (videoLibrary && library.hidden.value_or(0) == 0 && !hidden.contains(library.globalKey())) kept.append(library);
    }
    // The tasks are created before the first is awaited, so the libraries load side by side; task
    // i belongs to kept[i].
    std::vector<QCoro::Task<QList<PlexHub>>> running;
    for (const PlexLibrary& library : kept) running.push_back(client->getLibraryHubs(library.key));
    QList<PlexHub> hubs;
    for (size_t i = 0; i < running.size(); ++i) {
      const PlexLibrary& library = kept[qsizetype(i)];
      // The inner handler limits a failure to its library: the rows of the others are kept and the
      // server is not marked offline.
      try {
        const QList<PlexHub> libraryHubs = co_await running[i];
        appLogger().d(QStringLiteral("Fetched %1 hubs for ").arg(libraryHubs.size()) + library.title +
                      QStringLiteral(" on ") + serverId);
        hubs += libraryHubs;
      } catch (const std::exception& e) {
        appLogger().w(QStringLiteral("Failed to fetch hubs for library ") + library.title + QStringLiteral(": ") +
                      QString::fromUtf8(e.what()));
      }
    }
    co_return hubs;
  } catch (const std::exception& e) {
    appLogger().e(QStringLiteral("Failed to fetch hubs from server ") + serverId, QString::fromUtf8(e.what()));
  }
  // Reached only through the outer handler, not when a single library's request fails inside the
  // loop.
  markOffline(manager, serverId, client);
  co_return QList<PlexHub>();
}

// The hubs of one server's libraries, its library list asked first.
QCoro::Task<QList<PlexHub>> libraryHubsOfOnlineServer(QPointer<MultiServerManager> manager, QString serverId,
                                                      std::shared_ptr<PlexClient> client, QSet<QString> hidden) {
  auto listing = runOnServer<PlexLibrary>(
      manager, serverId, client, [](const std::shared_ptr<PlexClient>& c) { return c->getLibraries(); },
      QStringLiteral("fetching libraries"));
  const QList<PlexLibrary> libraries = co_await listing;
  // A failed listing looks like an empty one, but runOnServer has then marked the server offline;
  // this check tells them apart and avoids a misleading warning about missing libraries. If the
  // manager is gone, the status can't be asked and the work goes on with the client.
  if (manager && !manager->isServerOnline(serverId)) co_return QList<PlexHub>();
  auto fetching = libraryHubsOfServer(manager, serverId, client, libraries, hidden);
  co_return co_await fetching;
}

// Unscoped so that its values convert to int for the QSet<int> in kindsOf.
enum ItemKind { kMovieKind, kTelevisionKind, kOtherKind };

// Shows, seasons and episodes count as one kind, so a row of seasons and a row of episodes are
// seen as covering the same ground.
ItemKind kindOf(const PlexMetadata& item) {
  if (item.isMovie()) return kMovieKind;
  if (item.isShow() || item.isSeason() || item.isEpisode()) return kTelevisionKind;
  return kOtherKind;
}

// The other kind is taken out so that it can't make two rows match: a row with no films or
// television yields an empty set, which intersects nothing, and is therefore never dropped as a
// repeat.
QSet<int> kindsOf(const PlexHub& hub) {
  QSet<int> kinds;
  for (const PlexMetadata& item : hub.items) kinds.insert(kindOf(item));
  kinds.remove(kOtherKind);
  return kinds;
}

// The identifier is lowered first, so the patterns here must stay in lower case.
// "home.movies.recent" matches, "home.ondeck" does not.
bool isHomeRecentlyAdded(const PlexHub& hub) {
  const QString id = hub.hubIdentifier.value_or(QString()).toLower();
  return id.startsWith(QLatin1String("home.")) &&
         (id.endsWith(QLatin1String(".recent")) || id.contains(QLatin1String("recentlyadded")));
}

// "movie.recentlyadded", "tv.recentlyadded.2": a library's own row, not one the split made.
bool isLibraryRecentlyAdded(const PlexHub& hub) {
  // Anchored at both ends: a split row such as "recentlyAdded.Movies" doesn't match once lowered,
  // because the word comes before the dot. "home.recentlyadded" would match, hence the separate
  // prefix test below.
  static const QRegularExpression pattern(QStringLiteral("^[a-z]+\\.recentlyadded(\\.\\d+)?$"));
  const QString id = hub.hubIdentifier.value_or(QString()).toLower();
  return !id.startsWith(QLatin1String("home.")) && pattern.match(id).hasMatch();
}

QCoro::Task<QList<PlexHub>> globalHubsOfServer(QPointer<MultiServerManager> manager, QString serverId,
                                               std::shared_ptr<PlexClient> client, QSet<QString> hidden) {
  try {
    auto fetching = client->getGlobalHubs();
    // Repeats are judged on the full rows, before hidden items are taken out, and before the split
    // gives rows new identifiers.
    const QList<PlexHub> hubs = DataAggregationService::withoutRepeatedRecentlyAdded(co_await fetching);
    appLogger().d(QStringLiteral("Fetched %1 global hubs from server ").arg(hubs.size()) + serverId);
    // With nothing hidden the rows pass unchanged, even those without items; the filter below
    // drops a row that ends up empty.
    if (hidden.isEmpty()) co_return hubs;
    QList<PlexHub> kept;
    for (const PlexHub& hub : hubs) {
      QList<PlexMetadata> items;
      for (const PlexMetadata& item : hub.items)
        if (!isHiddenItem(item, serverId, hidden)) items.append(item);
      if (items.isEmpty()) continue;
      PlexHub copy = hub;
      // Must be read before the items are moved away on the next line; the size has to match the
      // filtered list, not the server's count.
      copy.size = items.size();
      copy.items = std::move(items);
      kept.append(std::move(copy));
    }
    co_return kept;
  } catch (const std::exception& e) {
    appLogger().e(QStringLiteral("Failed to fetch hubs from server ") + serverId, QString::fromUtf8(e.what()));
  }
  markOffline(manager, serverId, client);
  co_return QList<PlexHub>();
}

}  // namespace

DataAggregationService::DataAggregationService(MultiServerManager* serverManager) : serverManager_(serverManager) {}

MultiServerManager* DataAggregationService::serverManager() const { return serverManager_; }

// Hidden items go before the cut, so they don't use up places under the limit. The sort is stable:
// items with keys 300, 500, 300 become 500 and then the two 300s in their incoming order, which
// keeps the server order among ties.
QList<PlexMetadata> DataAggregationService::newestOnDeck(QList<PlexMetadata> items, const QSet<QString>& hiddenLibraryKeys) {
  if (!hiddenLibraryKeys.isEmpty()) {
    items.removeIf([&](const PlexMetadata& item) {
      return isHiddenItem(item, item.serverId.value_or(QString()), hiddenLibraryKeys);
    });
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const PlexMetadata& a, const PlexMetadata& b) { return recencyKey(a) > recencyKey(b); });
  if (items.size() > kOnDeckLimit) items.resize(kOnDeckLimit);
  return items;
}

QCoro::Task<QList<PlexMetadata>> DataAggregationService::getOnDeckFromAllServers(QSet<QString> hiddenLibraryKeys,
                                                                                 Late<PlexMetadata> onLate) {
  auto gathering = perServer<PlexMetadata>(
      serverManager_, [](const std::shared_ptr<PlexClient>& client) { return client->getOnDeck(); },
      QStringLiteral("fetching on deck"), patience_, clock_,
      onLate ? Late<PlexMetadata>([hiddenLibraryKeys, onLate](const QString& serverId, QList<PlexMetadata> items) {
        // A late list is filtered, sorted and cut by itself, not merged with what was already
        // returned; the receiver has to combine them. The wrapper is built only for a non-empty
        // callback, since calling an empty std::function throws.
        onLate(serverId, newestOnDeck(std::move(items), hiddenLibraryKeys));
      })
             : Late<PlexMetadata>());
  // The limit applies to the joined list, so one server with recent activity can fill it all.
  const QList<PlexMetadata> items = newestOnDeck(co_await gathering, hiddenLibraryKeys);
  appLogger().i(QStringLiteral("Fetched %1 on deck items from all servers").arg(items.size()));
  co_return items;
}

QCoro::Task<QList<PlexMetadata>> DataAggregationService::searchAcrossServers(QString query,
                                                                            Late<PlexMetadata> onLate) {
  // A blank query returns before any server is asked. Otherwise the query is sent as typed, with
  // its outer spaces.
  if (query.trimmed().isEmpty()) co_return QList<PlexMetadata>();
  auto gathering = perServer<PlexMetadata>(
      serverManager_,
      [query](const std::shared_ptr<PlexClient>& client) { return client->search(query); },
      QStringLiteral("searching for \"") + query + QLatin1Char('"'), patience_, clock_, std::move(onLate));
  // Results stay grouped by server, in client-map order; no ranking is applied across servers.
  const QList<PlexMetadata> results = co_await gathering;
  appLogger().i(QStringLiteral("Found %1 search results across all servers").arg(results.size()));
  co_return results;
}

QCoro::Task<QList<PlexLibrary>> DataAggregationService::getLibrariesFromAllServers(Late<PlexLibrary> onLate) {
  auto gathering = perServer<PlexLibrary>(
      serverManager_,
      [](const std::shared_ptr<PlexClient>& client) { return client->getLibraries(); },
      QStringLiteral("fetching libraries"), patience_, clock_, std::move(onLate));
  co_return co_await gathering;
}

// Libraries without a server id are left out, as they have no group to go to. Within a group the
// input order is kept.
OrderedMap<QList<PlexLibrary>> DataAggregationService::groupLibrariesByServer(const QList<PlexLibrary>& libraries) {
  OrderedMap<QList<PlexLibrary>> groups;
  for (const PlexLibrary& library : libraries) {
    if (!library.serverId) continue;
    QList<PlexLibrary> list = groups.value(*library.serverId);
    list.append(library);
    groups.insert(*library.serverId, list);
  }
  return groups;
}

QCoro::Task<QList<PlexHub>> DataAggregationService::getHubsFromAllServers(QSet<QString> hiddenLibraryKeys,
                                                                           bool useGlobalHubs, Late<PlexHub> onLate) {
  // The two fetchers below use the manager without a null check and rely on this one. They start
  // running as soon as they are called, so nothing can come between the check and that use.
  if (!serverManager_ || serverManager_->onlineClients().isEmpty()) {
    appLogger().w(QStringLiteral("No online servers available for fetching hubs"));
    co_return QList<PlexHub>();
  }
  if (useGlobalHubs) {
    auto fetching = fetchGlobalHubs_(std::move(hiddenLibraryKeys), std::move(onLate));
    co_return co_await fetching;
  }
  auto fetching = fetchLibraryHubs_(std::move(hiddenLibraryKeys), std::move(onLate));
  co_return co_await fetching;
}

// Needs a live manager. Each server's task asks for its library list and then the hubs, so the
// patience covers both steps together. Unlike global hubs, these rows are not split, since each
// already belongs to one library.
QCoro::Task<QList<PlexHub>> DataAggregationService::fetchLibraryHubs_(QSet<QString> hiddenLibraryKeys,
                                                                      Late<PlexHub> onLate) {
  QPointer<MultiServerManager> manager = serverManager_;
  const ServerClientMap clients = manager->onlineClients();
  appLogger().d(QStringLiteral("Fetching per-library hubs from %1 servers").arg(clients.size()));
  std::vector<QCoro::Task<QList<PlexHub>>> running;
  for (const auto& [id, client] : clients)
    running.push_back(libraryHubsOfOnlineServer(manager, id, client, hiddenLibraryKeys));
  const QStringList ids = clients.keys();
  auto gathering = gatherInTime<PlexHub>(std::move(running), patience_, clock_, [ids, onLate](int index, QList<PlexHub> hubs) {
    appLogger().i(QStringLiteral("Library hubs from server ") + ids[index] + QStringLiteral(" arrived late"));
    if (onLate) onLate(ids[index], std::move(hubs));
  });
  const QList<PlexHub> hubs = co_await gathering;
  appLogger().i(QStringLiteral("Fetched %1 library hubs from all servers").arg(hubs.size()));
  co_return hubs;
}

QCoro::Task<QList<PlexHub>> DataAggregationService::fetchGlobalHubs_(QSet<QString> hiddenLibraryKeys,
                                                                     Late<PlexHub> onLate) {
  QPointer<MultiServerManager> manager = serverManager_;
  const ServerClientMap clients = manager->onlineClients();
  appLogger().d(QStringLiteral("Fetching global hubs from %1 servers").arg(clients.size()));
  std::vector<QCoro::Task<QList<PlexHub>>> running;
  for (const auto& [id, client] : clients) running.push_back(globalHubsOfServer(manager, id, client, hiddenLibraryKeys));
  // Same order as the tasks above, so the late handler's index finds the right server id.
  const QStringList ids = clients.keys();
  auto gathering = gatherInTime<PlexHub>(std::move(running), patience_, clock_, [ids, onLate](int index, QList<PlexHub> hubs) {
    appLogger().i(QStringLiteral("Global hubs from server ") + ids[index] + QStringLiteral(" arrived late"));
    // Late rows get the same split as those in time, so the caller sees one form of identifier and
    // title either way.
    if (onLate) onLate(ids[index], splitRecentlyAddedHubs(hubs));
  });
  const QList<PlexHub> hubs = splitRecentlyAddedHubs(co_await gathering);
  appLogger().i(QStringLiteral("Fetched %1 global hubs from all servers").arg(hubs.size()));
  co_return hubs;
}

// Reads back the library name that splitRecentlyAddedHubs put after the first dot:
// "recentlyAdded.TV Shows" gives "TV Shows", and a name with its own dots stays whole.
// "movie.recentlyadded" gives nothing, because the word must stand before the dot, with this exact
// case.
std::optional<QString> DataAggregationService::splitHubLibrary(const PlexHub& hub) {
  if (!hub.hubIdentifier) return std::nullopt;
  const qsizetype dot = hub.hubIdentifier->indexOf(QLatin1Char('.'));
  if (dot < 0 || !hub.hubIdentifier->left(dot).contains(QLatin1String("recentlyAdded"))) return std::nullopt;
  return hub.hubIdentifier->mid(dot + 1);
}

// Gives callers the very name the split uses, so an item can be matched to the row splitHubLibrary
// describes.
QString DataAggregationService::libraryNameOf(const PlexMetadata& item) { return resolveLibraryName(item); }

QList<PlexHub> DataAggregationService::splitRecentlyAddedHubs(const QList<PlexHub>& hubs) {
  QList<PlexHub> out;
  for (const PlexHub& hub : hubs) {
    // An identifier with a dot is excluded, which keeps parts from being split again and makes the
    // first dot of a part's identifier the one added here.
    const bool splittable = hub.hubIdentifier && hub.hubIdentifier->contains(QLatin1String("recentlyAdded")) &&
                            !hub.hubIdentifier->contains(QLatin1Char('.')) && hub.items.size() > 1;
    if (!splittable) {
      out.append(hub);
      continue;
    }
    OrderedMap<QList<PlexMetadata>> groups;
    for (const PlexMetadata& item : hub.items) {
      const QString name = resolveLibraryName(item);
      QList<PlexMetadata> group = groups.value(name);
      group.append(item);
      groups.insert(name, group);
    }
    // Items that all come from one library leave the row as it was, with its original title and
    // identifier.
    if (groups.size() < 2) {
      out.append(hub);
      continue;
    }
    for (const auto& [name, items] : groups) {
      // A row "Recently Added" with three items from "Movies" and two from "TV Shows" becomes
      // "Recently Added in Movies" of size 3 and "Recently Added in TV Shows" of size 2. Both keep
      // the original key, so only the identifier and title tell them apart.
      PlexHub part;
      part.key = hub.key;
      part.type = hub.type;
      part.more = hub.more;
      part.serverId = hub.serverId;
      part.serverName = hub.serverName;
      part.title = hub.title + QStringLiteral(" in ") + name;
      part.hubIdentifier = *hub.hubIdentifier + QLatin1Char('.') + name;
      part.items = items;
      part.size = items.size();
      out.append(std::move(part));
    }
  }
  return out;
}

// The kinds in the server's home rows are collected first, since a home row may come after the
// library row it covers. This must be applied to one server's hubs at a time: with several joined,
// one server's home row would remove another's library rows.
QList<PlexHub> DataAggregationService::withoutRepeatedRecentlyAdded(const QList<PlexHub>& hubs) {
  QSet<int> homeKinds;
  for (const PlexHub& hub : hubs)
    if (isHomeRecentlyAdded(hub)) homeKinds.unite(kindsOf(hub));
  if (homeKinds.isEmpty()) return hubs;
  QList<PlexHub> kept;
  for (const PlexHub& hub : hubs) {
    // One shared kind is enough to drop the row. If the home rows hold only films,
    // "movie.recentlyadded" with films goes and "tv.recentlyadded" with episodes stays.
    if (isLibraryRecentlyAdded(hub) && kindsOf(hub).intersects(homeKinds)) {
      // The identifier can be dereferenced here because a missing one is read as empty text, which
      // the pattern doesn't match.
      appLogger().d(QStringLiteral("Left out ") + *hub.hubIdentifier +
                    QStringLiteral(": the server's own recently-added row holds its items"));
      continue;
    }
    kept.append(hub);
  }
  return kept;
}
