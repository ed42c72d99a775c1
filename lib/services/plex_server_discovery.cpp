// Discovery and ranking of a server's addresses.
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <array>
#include <vector>

#include "models/plex_connection_stream.h"
#include "models/plex_server.h"
#include "services/plex_client.h"
#include "utils/app_logger.h"
#include "utils/async_event.h"

// ---------------------------------------------------------------------------------------
// The stream

void PlexConnectionStreamState::push(const PlexConnection& connection) {
  // Once the stream is cancelled or ended an address is dropped without notice, so a discovery
  // that is still running may push without asking first.
  if (cancelled || ended) return;
  pending.append(connection);
  notify();
}

// Addresses already queued stay available after the end, because next() looks at the queue before
// it looks at this flag.
void PlexConnectionStreamState::end() {
  if (ended) return;
  ended = true;
  notify();
}

// A stream made without a state of its own has nobody to fill it, so it starts as ended and next()
// answers with nothing instead of waiting forever.
PlexConnectionStream::PlexConnectionStream() : state_(std::make_shared<PlexConnectionStreamState>()) {
  state_->ended = true;
}

QCoro::Task<std::optional<PlexConnection>> PlexConnectionStream::next() {
  // The coroutine holds its own reference to the state, so the stream object may be destroyed
  // while a caller is still waiting here.
  const std::shared_ptr<PlexConnectionStreamState> state = state_;
  for (;;) {
    // The order of the tests matters: cancelling beats queued addresses, and queued addresses beat
    // the end. With one address queued and the stream ended, the first call returns that address
    // and the second returns nothing.
    if (state->cancelled) co_return std::nullopt;
    if (!state->pending.isEmpty()) co_return state->pending.takeFirst();
    if (state->ended) co_return std::nullopt;
    // The local copy keeps this event alive for the whole wait, even if the state's member changes
    // meanwhile. After waking, the loop tests everything again.
    const std::shared_ptr<AsyncEvent> changed = state->changed;
    auto waiting = changed->wait();
    co_await waiting;
  }
}

// Wakes a waiting next(), which then returns nothing. The discovery itself is not interrupted; it
// notices the flag at its next call of stopped().
void PlexConnectionStream::cancel() {
  if (state_->cancelled) return;
  state_->cancelled = true;
  state_->pending.clear();
  state_->notify();
}

// ---------------------------------------------------------------------------------------
// Candidates

namespace {

using std::chrono::milliseconds;

// The saved address is probed alone before the race, so the time it takes to fail is added to the
// wait for a first address.
constexpr milliseconds kSavedProbeTimeout{2000};
constexpr milliseconds kRaceProbeTimeout{4000};
constexpr milliseconds kUpgradeProbeTimeout{4000};

// One URL to probe together with the connection it was derived from. The URL may differ from the
// connection's own uri, since an HTTPS connection can yield two candidates.
struct ConnectionCandidate {
  PlexConnection connection;
  QString url;
  bool isPlexDirect = false;
  bool isHttps = false;
};

struct SweepSuccess {
  ConnectionCandidate candidate;
  ConnectionTestResult result;
};

bool isPlainHttp(const QString& url) { return url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive); }

// Probes send the server's access token: in the clear only on the server's own network.
bool allowsPlainHttp(const PlexConnection& connection) { return connection.local && !connection.relay; }

// Gives the rank from 0 (best) to 5: HTTPS comes before plain HTTP, and within each the order is
// local, remote, relayed. An HTTPS relay gets 0 + 2 = 2 and so precedes a plain local address with
// 3. Relay is tested first, so a connection flagged both local and relay counts as a relay.
int bucketFor(const ConnectionCandidate& candidate) {
  const int offset = candidate.isHttps ? 0 : 3;
  if (candidate.connection.relay) return offset + 2;
  if (candidate.connection.local) return offset;
  return offset + 1;
}

bool isUnreachableAddress(const QString& address) {
  // Container networks (172.17/16 to 172.31/16), the unspecified IPv6 address and link-local
  // IPv6 are never reachable from another machine.
  static const QRegularExpression containerRange(QStringLiteral("^172\\.(1[7-9]|2[0-9]|3[01])\\."));
  static const QRegularExpression allZeroGroups(QStringLiteral("^(0+:){7}0+$"));
  if (containerRange.match(address).hasMatch()) return true;
  // Dashes become colons so that an address written in host-name style is recognised too:
  // "fe80--1" turns into "fe80::1".
  QString normalized = address;
  normalized.replace(QLatin1Char('-'), QLatin1Char(':'));
  normalized = normalized.toLower();
  return normalized == QLatin1String("::") || allZeroGroups.match(normalized).hasMatch() ||
         normalized.startsWith(QLatin1String("fe80:"));
}

// Lists the URLs worth probing, best rank first; within a rank the server's own order is kept. The
// caller can fill `seen` beforehand with URLs that must not appear.
QList<ConnectionCandidate> buildPrioritizedCandidates(const PlexServer& server, const QString& domain,
                                                      QSet<QString> seen = {}) {
  std::array<QList<ConnectionCandidate>, 6> buckets;
  const auto add = [&](ConnectionCandidate candidate) {
    if (candidate.url.isEmpty() || seen.contains(candidate.url)) return;
    // The refusal comes before the URL is marked as seen, so a URL turned down for a remote
    // connection can still be added by a local one that has the same URL.
    if (isPlainHttp(candidate.url) && !allowsPlainHttp(candidate.connection)) return;
    seen.insert(candidate.url);
    buckets[size_t(bucketFor(candidate))].append(std::move(candidate));
  };
  // The leading dot ties the match to a whole label: with the domain example.net, "a.example.net"
  // matches and "notexample.net" does not.
  const QString aliasMark = QLatin1Char('.') + domain;
  for (const PlexConnection& connection : server.connections) {
    if (isUnreachableAddress(connection.address)) continue;
    const bool https = connection.protocol == QLatin1String("https");
    add({connection, connection.uri, connection.uri.contains(aliasMark), https});
    // An HTTPS connection also offers its direct address as a lower-ranked fallback. If that URL
    // is plain HTTP, `add` drops it unless the connection is local and not relayed.
    if (https) add({connection, connection.httpDirectUrl(), false, false});
  }
  QList<ConnectionCandidate> out;
  for (const auto& bucket : buckets) out += bucket;
  return out;
}

// Finds the connection that a saved URL belongs to. It gives nothing when the server no longer
// lists the URL, so a stale saved address is not probed and the race decides instead.
std::optional<ConnectionCandidate> candidateForUrl(const PlexServer& server, const QString& url, const QString& domain) {
  for (const PlexConnection& connection : server.connections) {
    if (connection.httpDirectUrl() == url) {
      if (allowsPlainHttp(connection)) return ConnectionCandidate{connection, url, false, false};
      // Another connection may share this URL and be allowed to use it, so the search goes on
      // instead of giving up.
      continue;
    }
    if (connection.uri == url) {
      if (isPlainHttp(url) && !allowsPlainHttp(connection)) continue;
      return ConnectionCandidate{connection, connection.uri, QUrl(connection.uri).host().toLower().contains(domain),
                                 connection.uri.startsWith(QLatin1String("https://"))};
    }
  }
  return std::nullopt;
}

// Puts the URL that was actually probed into the connection handed to the listener. Only uri
// changes; protocol, local and relay stay as the server listed them.
PlexConnection updateConnectionUrl(const PlexConnection& connection, const QString& url) {
  if (url == connection.uri) return connection;
  PlexConnection copy = connection;
  copy.uri = url;
  return copy;
}

// Only the first occurrence is replaced, so a scheme that appears again later in the URL, in a
// query for instance, stays as it is. Text without `from` comes back unchanged.
QString replaceFirst(QString text, const QString& from, const QString& to) {
  const qsizetype at = text.indexOf(from);
  if (at >= 0) text.replace(at, from.size(), to);
  return text;
}

// Returns an HTTPS form of the candidate that has just passed a probe, or nothing, which tells the
// caller to keep what it has. The parameters are taken by value because they must outlive the
// suspension during the probe.
QCoro::Task<std::optional<ConnectionCandidate>> upgradeCandidateToHttpsIfPossible(
    ConnectionCandidate candidate, QString domain, QString token, std::optional<QString> clientIdentifier) {
  const QString https = QStringLiteral("https://");
  const QString http = QStringLiteral("http://");
  if (candidate.url.startsWith(https)) co_return std::nullopt;
  QString target;
  if (candidate.isPlexDirect) {
    if (!candidate.url.startsWith(http)) co_return std::nullopt;
    target = replaceFirst(candidate.url, http, https);
  } else {
    const QString uri = candidate.connection.uri;
    if (uri.isEmpty()) co_return std::nullopt;
    if (uri.startsWith(https)) {
      target = uri;
    } else if (uri.startsWith(http)) {
      target = replaceFirst(uri, http, https);
    } else {
      co_return std::nullopt;
    }
  }
  // The test is on the target, not on the candidate: a raw address can pass when its connection's
  // uri has a host below the domain, but a target that is itself a raw address is given up without
  // a probe.
  if (!QUrl(target).host().toLower().endsWith(QLatin1Char('.') + domain)) {
    appLogger().d(QStringLiteral("Skipping HTTPS upgrade for raw IP candidate: no alias host available"),
                  logDetails({{QStringLiteral("candidate"), candidate.url}, {QStringLiteral("target"), target}}));
    co_return std::nullopt;
  }
  if (target == candidate.url) co_return std::nullopt;

  appLogger().d(QStringLiteral("Attempting HTTPS upgrade for candidate endpoint"),
                logDetails({{QStringLiteral("from"), candidate.url}, {QStringLiteral("to"), target}}));
  auto probing = PlexClient::testConnectionWithLatency(target, token, clientIdentifier, kUpgradeProbeTimeout);
  const ConnectionTestResult result = co_await probing;
  if (!result.success) {
    appLogger().w(QStringLiteral("HTTPS upgrade failed, staying on HTTP candidate"),
                  logDetails({{QStringLiteral("url"), candidate.url}}));
    co_return std::nullopt;
  }
  appLogger().i(QStringLiteral("HTTPS upgrade succeeded for candidate endpoint"),
                logDetails({{QStringLiteral("httpsUrl"), target}}));
  // Protocol and uri change together so that the connection describes itself consistently. Both
  // flags below are true because the target has an https scheme and passed the domain test.
  PlexConnection upgraded = candidate.connection;
  upgraded.protocol = QStringLiteral("https");
  upgraded.uri = target;
  co_return ConnectionCandidate{upgraded, target, true, true};
}

// The best sweep success: the first non-empty tier (local, remote, relayed) decides, then
// the lowest latency, then HTTPS, then the alias host.
ConnectionCandidate selectBestCandidateWithLatency(const QList<SweepSuccess>& successes) {
  // Relay is tested first, as in bucketFor, so a relayed connection never counts as local.
  const auto tierOf = [](const PlexConnection& c) { return c.relay ? 3 : (c.local ? 1 : 2); };
  // Starts above the highest tier, 3. The list must not be empty, or `best` would stay null at the
  // return; discover() checks this before calling.
  int bestTier = 4;
  for (const SweepSuccess& s : successes) bestTier = std::min(bestTier, tierOf(s.candidate.connection));
  const SweepSuccess* best = nullptr;
  for (const SweepSuccess& s : successes) {
    if (tierOf(s.candidate.connection) != bestTier) continue;
    if (!best) {
      best = &s;
      continue;
    }
    // The flags are negated because false sorts before true. In one tier, a latency of 20 over
    // HTTP beats 25 over HTTPS, and HTTPS wins only at equal latency. A full tie keeps the earlier
    // entry. A local address with 90 still beats a remote one with 10, as the tier was settled
    // before.
    const auto key = [](const SweepSuccess& x) {
      return std::make_tuple(x.result.latency, !x.candidate.isHttps, !x.candidate.isPlexDirect);
    };
    if (key(s) < key(*best)) best = &s;
  }
  return best->candidate;
}

// Shared by the probes of one race and kept alive by them, since slower probes go on after the
// winner is known. The counters have no lock, so the probes must resume on one thread.
struct RaceState {
  int total = 0;
  int finished = 0;
  int winner = -1;
  std::shared_ptr<AsyncEvent> decided = std::make_shared<AsyncEvent>();
};

QCoro::Task<> raceProbe(std::shared_ptr<RaceState> race, int index, QString url, QString token,
                        std::optional<QString> clientIdentifier) {
  auto probing = PlexClient::testConnectionWithLatency(url, token, clientIdentifier, kRaceProbeTimeout);
  const ConnectionTestResult result = co_await probing;
  ++race->finished;
  // The first success to arrive wins, whatever its rank; later successes leave the winner alone.
  if (result.success && race->winner < 0) race->winner = index;
  // A failure decides nothing until it is the last one. With three candidates, two failures keep
  // the race open, and a third sets the event with the winner still at -1.
  if (race->winner >= 0 || race->finished == race->total) race->decided->set();
}

// Asked after the suspensions in discover(), because the listener may have cancelled during each
// of them.
bool stopped(const PlexConnectionStreamState& stream) {
  if (stream.cancelled) appLogger().d(QStringLiteral("Server connection discovery stopped: nobody listens any more"));
  return stream.cancelled;
}

// Pushes at most two addresses: the first that works, then a better one if the latency sweep finds
// it. Each early return leaves the ending of the stream to runDiscovery(). All inputs are copies,
// so the coroutine does not depend on the caller's objects.
QCoro::Task<> discover(PlexServer server, QString domain, std::optional<QString> clientIdentifier,
                       std::optional<QString> preferredUrl, std::shared_ptr<PlexConnectionStreamState> stream) {
  const QString token = server.accessToken;
  if (server.connections.isEmpty()) {
    appLogger().w(QStringLiteral("No connections available for server discovery"));
    co_return;
  }
  const QList<ConnectionCandidate> candidates = buildPrioritizedCandidates(server, domain);
  // The list can be empty although the server has connections: the addresses may be unreachable
  // ones, or plain HTTP where that is not allowed. The warning tells these cases apart.
  if (candidates.isEmpty()) {
    const bool plainRemote = std::any_of(server.connections.cbegin(), server.connections.cend(),
                                         [](const PlexConnection& c) { return isPlainHttp(c.uri) && !allowsPlainHttp(c); });
    if (plainRemote) {
      // Named, without an address: the user can tell which server stays unused and why.
      appLogger().w(QStringLiteral("Server \"%1\" is not used: it offers only plain HTTP connections outside its "
                                   "own network, where its access token would travel in the clear")
                        .arg(server.name));
    } else {
      appLogger().w(QStringLiteral("No connection candidates generated for server discovery"));
    }
    co_return;
  }
  appLogger().d(QStringLiteral("Starting server connection discovery"),
                logDetails({{QStringLiteral("preferred"), preferredUrl.value_or(QString())},
                            {QStringLiteral("candidateCount"), candidates.size()}}));

  // The saved address first: it usually still works and spares the race.
  std::optional<ConnectionCandidate> winner;
  // A missing, unlisted, refused or failing saved address leaves `winner` unset, and that alone
  // starts the race below.
  if (preferredUrl && !preferredUrl->isEmpty()) {
    if (const auto saved = candidateForUrl(server, *preferredUrl, domain)) {
      appLogger().d(QStringLiteral("Testing cached endpoint before running full race"),
                    logDetails({{QStringLiteral("uri"), saved->url}}));
      auto probing = PlexClient::testConnectionWithLatency(saved->url, token, clientIdentifier, kSavedProbeTimeout);
      const ConnectionTestResult result = co_await probing;
      if (result.success) {
        appLogger().i(QStringLiteral("Cached endpoint succeeded, using immediately"),
                      logDetails({{QStringLiteral("uri"), saved->url}}));
        winner = saved;
      } else {
        appLogger().w(QStringLiteral("Cached endpoint failed, falling back to candidate race"),
                      logDetails({{QStringLiteral("uri"), saved->url}}));
      }
    }
  }
  if (stopped(*stream)) co_return;

  if (!winner) {
    appLogger().d(QStringLiteral("Running connection race to find first working endpoint"),
                  logDetails({{QStringLiteral("candidateCount"), candidates.size()}}));
    auto race = std::make_shared<RaceState>();
    // Set before the first probe starts, because a probe that finished without suspending would
    // already compare its count with it.
    race->total = int(candidates.size());
    // The returned tasks are not kept: a QCoro task starts at the call and runs on after its
    // handle is gone. The probes therefore run side by side, and each holds the race state itself.
    for (int i = 0; i < candidates.size(); ++i) raceProbe(race, i, candidates[i].url, token, clientIdentifier);
    auto deciding = race->decided->wait();
    co_await deciding;
    // Without a winner nothing is pushed, so the listener's next() gives nothing once the stream
    // has ended.
    if (race->winner < 0) {
      appLogger().e(QStringLiteral("No working server connections after race"));
      co_return;
    }
    winner = candidates[race->winner];
    appLogger().i(QStringLiteral("Connection race found first working endpoint"),
                  logDetails({{QStringLiteral("uri"), winner->url},
                              {QStringLiteral("type"), winner->connection.kindLabel()}}));
  }
  if (stopped(*stream)) co_return;

  // The race may have been won by a plain address that merely answered sooner, so its HTTPS form
  // gets a chance before the listener sees anything. A winner that is already HTTPS returns from
  // this call without another probe.
  auto upgrading = upgradeCandidateToHttpsIfPossible(*winner, domain, token, clientIdentifier);
  const std::optional<ConnectionCandidate> upgraded = co_await upgrading;
  const ConnectionCandidate chosen = upgraded.value_or(*winner);
  if (stopped(*stream)) co_return;
  const PlexConnection first = updateConnectionUrl(chosen.connection, chosen.url);
  // Pushed before the sweep, so the listener can start working while the slower measurement goes
  // on.
  stream->push(first);
  if (upgraded) {
    appLogger().i(QStringLiteral("Phase 1 winner upgraded to HTTPS"),
                  logDetails({{QStringLiteral("from"), winner->url}, {QStringLiteral("to"), chosen.url}}));
  }
  appLogger().d(QStringLiteral("Emitted first working connection, continuing latency tests in background"),
                logDetails({{QStringLiteral("uri"), first.uri}}));

  // Latency sweep over every candidate at once, the winner and earlier failures included.
  std::vector<QCoro::Task<ConnectionTestResult>> probes;
  // The vector keeps the tasks in candidate order, so probe i belongs to candidate i when the
  // results are collected.
  probes.reserve(size_t(candidates.size()));
  for (const ConnectionCandidate& candidate : candidates)
    probes.push_back(PlexClient::testConnectionWithAverageLatency(candidate.url, token, clientIdentifier));
  QList<SweepSuccess> successes;
  for (size_t i = 0; i < probes.size(); ++i) {
    // Waiting in list order does not put the probes one after another, since they were all started
    // above; the loop lasts about as long as the slowest.
    const ConnectionTestResult result = co_await probes[i];
    if (result.success) successes.append({candidates[qsizetype(i)], result});
  }
  if (stopped(*stream)) co_return;
  // Not an error for the listener, which keeps the address it already has.
  if (successes.isEmpty()) {
    appLogger().w(QStringLiteral("Latency sweep found no additional working endpoints"));
    co_return;
  }
  appLogger().d(QStringLiteral("Completed latency sweep for server connections"),
                logDetails({{QStringLiteral("successfulCandidates"), successes.size()}}));

  const ConnectionCandidate best = selectBestCandidateWithLatency(successes);
  // The best address may be a plain one that measured faster, so it goes through the same HTTPS
  // step as the race winner.
  auto upgradingBest = upgradeCandidateToHttpsIfPossible(best, domain, token, clientIdentifier);
  const std::optional<ConnectionCandidate> upgradedBest = co_await upgradingBest;
  if (stopped(*stream)) co_return;
  const ConnectionCandidate finalCandidate = upgradedBest.value_or(best);
  const PlexConnection final = updateConnectionUrl(finalCandidate.connection, finalCandidate.url);
  // The comparison uses the URLs after the upgrade. If both phases end at the same HTTPS address,
  // nothing is pushed twice, even when they started from different candidates.
  if (final.uri == first.uri) {
    appLogger().d(QStringLiteral("Latency sweep confirmed initial endpoint is optimal"),
                  logDetails({{QStringLiteral("uri"), final.uri}}));
    co_return;
  }
  appLogger().i(QStringLiteral("Latency sweep selected better endpoint"), logDetails({{QStringLiteral("uri"), final.uri}}));
  stream->push(final);
}

// Wraps discover() so that a standard exception becomes a log entry and the stream still ends;
// otherwise a listener in next() would wait forever.
QCoro::Task<> runDiscovery(PlexServer server, QString domain, std::optional<QString> clientIdentifier,
                           std::optional<QString> preferredUrl, std::shared_ptr<PlexConnectionStreamState> stream) {
  try {
    // `stream` is copied while the other arguments are moved, because it is needed again for
    // end().
    auto discovering = discover(std::move(server), std::move(domain), std::move(clientIdentifier),
                                std::move(preferredUrl), stream);
    co_await discovering;
  } catch (const std::exception& e) {
    appLogger().w(QStringLiteral("Server connection discovery failed"), QString::fromUtf8(e.what()));
  }
  stream->end();
}

}  // namespace

// ---------------------------------------------------------------------------------------
// PlexServer

QString PlexConnection::kindLabel() const {
  if (relay) return QStringLiteral("Relay");
  if (local) return QStringLiteral("Local");
  return QStringLiteral("Remote");
}

// The server is copied into the coroutine, so this object may go away during the discovery. The
// coroutine runs at once up to its first suspension and may even end there; the state queues what
// happens before the listener asks.
PlexConnectionStream PlexServer::findBestWorkingConnection(std::optional<QString> clientIdentifier,
                                                           std::optional<QString> preferredUrl,
                                                           QString plexDirectDomain) const {
  auto state = std::make_shared<PlexConnectionStreamState>();
  // Runs by itself; the stream's state keeps what it shares with the listener alive.
  runDiscovery(*this, std::move(plexDirectDomain), std::move(clientIdentifier), std::move(preferredUrl), state);
  return PlexConnectionStream(state);
}

// Gives the URLs to try in order without probing them, with `firstUrl` in front when it may be
// used. An empty `firstUrl` leaves just the ranked list.
QStringList PlexServer::prioritizedEndpointUrls(const QString& firstUrl, const QString& plexDirectDomain) const {
  QStringList urls;
  QSet<QString> exclude;
  if (!firstUrl.isEmpty()) {
    // A URL that is not plain HTTP is accepted even if the server does not list it. A plain one
    // needs a listed connection that is local, not relayed and has exactly this URL.
    bool allowed = !isPlainHttp(firstUrl);
    for (const PlexConnection& connection : connections) {
      if (allowed) break;
      allowed = allowsPlainHttp(connection) && (connection.uri == firstUrl || connection.httpDirectUrl() == firstUrl);
    }
    // A plain-HTTP address off the local network (saved by an older version) is never used.
    if (allowed) {
      urls.append(firstUrl);
      // Keeps the ranked list from naming the same URL a second time.
      exclude.insert(firstUrl);
    }
  }
  for (const ConnectionCandidate& candidate : buildPrioritizedCandidates(*this, plexDirectDomain, exclude))
    urls.append(candidate.url);
  return urls;
}
