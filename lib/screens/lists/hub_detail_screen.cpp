/*
 * Shows the full contents of one hub as a grid that can be sorted on the client. setHub shows the
 * items that came with the hub at once, then starts up to two background jobs: fetching the whole
 * list when the hub has more, and fetching the sort choices. allItems_ keeps the items in server
 * order, and applySort derives items_ and the model from it, so code that changes the list or the
 * sort ends with applySort. running_ counts the jobs under way, and settled lets a caller wait
 * until it is zero.
 */
#include "screens/lists/hub_detail_screen.h"

#include "i18n/translations.h"
#include "main/main_app_state.h"
#include "providers/multi_server_provider.h"
#include "providers/provider_extensions.h"
#include "screens/lists/list_detail_base.h"
#include "screens/lists/list_record.h"
#include "services/data_aggregation_service.h"
#include "services/error_message_mapper.h"
#include "services/plex_client.h"
#include "utils/app_logger.h"
#include "utils/failure_text.h"

#include <QCoro/QCoroSignal>
#include <QRegularExpression>
#include <algorithm>

HubDetailScreenState::HubDetailScreenState(QObject* parent) : QObject(parent), model_(new MediaItemModel(this)) {
  // Wide cards go with the items only while some are wide and some are not.
  connect(model_, &MediaItemModel::layoutChanged, this, [this] { model_->setMixedHubContext(model_->mixed()); });
}

void HubDetailScreenState::setView(QQuickItem* view) {
  if (view_ == view) return;
  view_ = view;
  emit viewChanged();
}

void HubDetailScreenState::setHubValue(const QVariant& value) {
  // A value that holds no hub is ignored.
  if (auto hub = hubFromVariant(value)) setHub(*hub);
}

void HubDetailScreenState::setHub(const PlexHub& hub) {
  hub_ = hub;
  allItems_ = hub.items;
  emit hubChanged();
  // A sort picked earlier stays in force and is applied to the new hub's items as well.
  applySort();
  if (hub_.more) startLoadMore();
  // Counted before the start, because the job runs at once up to its first wait and may even
  // finish there, for instance when no client is available.
  ++running_;
  // The pointer is passed as a parameter, not captured: parameters are copied into the coroutine
  // frame, while captures would vanish with the temporary lambda at the end of this statement.
  startDetached(
      [](QPointer<HubDetailScreenState> self) -> QCoro::Task<> {
        auto loading = self->loadSorts();
        co_await loading;
        if (self) self->finishWork();
      }(this),
      QStringLiteral("Failed to load sorts"));
}

void HubDetailScreenState::finishWork() {
  // With both jobs waiting the count is 2; the first to finish makes it 1 and stays silent, the
  // second makes it 0 and emits idle.
  if (--running_ == 0) emit idle();
}

QCoro::Task<> HubDetailScreenState::settled() {
  // Without this test a caller arriving when nothing runs would wait for a signal that no job is
  // going to send.
  if (running_ == 0) co_return;
  co_await qCoro(this, &HubDetailScreenState::idle);
}

QString HubDetailScreenState::contentState() const {
  // The error is tested before the items, so it is reported even when the list is not empty. An
  // empty string means there are items and no error.
  if (errorMessage_) return QStringLiteral("error");
  if (items_.isEmpty()) return isLoading_ ? QStringLiteral("loading") : QStringLiteral("empty");
  return {};
}

std::shared_ptr<PlexClient> HubDetailScreenState::getClientForHub() const {
  MultiServerProvider* provider =
      servers_ ? servers_.data() : (MainAppState::exists() ? MainAppState::instance().multiServerProvider() : nullptr);
  // Thrown rather than returned as null; both loaders call this inside their try block and turn it
  // into an error text or the default sorts.
  if (!provider || !hub_.serverId) throw NoClientAvailableError();
  return ProviderExtensions::getClientForServer(*provider, *hub_.serverId);
}

void HubDetailScreenState::setState(bool loading, std::optional<QString> error) {
  isLoading_ = loading;
  errorMessage_ = std::move(error);
  emit stateChanged();
}

void HubDetailScreenState::startLoadMore() {
  // Tested before counting, so a refused start leaves running_ balanced.
  if (isLoading_) return;
  ++running_;
  startDetached(
      [](QPointer<HubDetailScreenState> self) -> QCoro::Task<> {
        auto loading = self->loadMoreItems();
        co_await loading;
        if (self) self->finishWork();
      }(this),
      QStringLiteral("Failed to load hub content"));
}

QCoro::Task<> HubDetailScreenState::loadMoreItems() {
  if (isLoading_) co_return;
  QPointer<HubDetailScreenState> self(this);
  setState(true, std::nullopt);
  try {
    std::shared_ptr<PlexClient> client = getClientForHub();
    auto fetching = client->fetchHubContent(hub_.key);
    QList<PlexMetadata> answer = co_await fetching;
    // The page may have closed during the request; from here on members are used, so this check
    // must stay directly after the await.
    if (!self) co_return;
    // A row split out of a recently-added hub by library lists that library's items only.
    if (const std::optional<QString> library = DataAggregationService::splitHubLibrary(hub_))
      answer.removeIf([&](const PlexMetadata& item) { return DataAggregationService::libraryNameOf(item) != *library; });
    for (PlexMetadata& item : answer) item = item.withServer(hub_.serverId, hub_.serverName);
    // The answer replaces the hub's initial items instead of being appended to them, so those that
    // are in both do not show twice.
    allItems_ = std::move(answer);
    setState(false, std::nullopt);
    applySort();
    appLogger().d(QStringLiteral("Loaded %1 items for hub: %2").arg(allItems_.size()).arg(hub_.title));
  } catch (...) {
    appLogger().e(QStringLiteral("Failed to load hub content"), currentFailureText());
    const QString text = describeFailure(std::current_exception(), QStringLiteral("hub content"));
    // The items shown so far stay.
    if (self) setState(false, t().messages().errorLoading(text));
  }
}

std::optional<QString> HubDetailScreenState::sectionIdOf(const QString& hubKey) {
  // Tried from the most specific to the loosest, and compiled once because they are static.
  // "/hubs/sections/5/top" gives "5" and "/library/sections/2/all" gives "2"; a key without
  // "sections/" and digits gives nothing.
  static const QRegularExpression patterns[] = {QRegularExpression(QStringLiteral("/hubs/sections/(\\d+)")),
                                                QRegularExpression(QStringLiteral("/library/sections/(\\d+)")),
                                                QRegularExpression(QStringLiteral("sections/(\\d+)"))};
  for (const QRegularExpression& pattern : patterns) {
    const QRegularExpressionMatch match = pattern.match(hubKey);
    if (match.hasMatch()) return match.captured(1);
  }
  return std::nullopt;
}

// The fallback of loadSorts when the key names no section, the server lists no sorts or the
// request fails, so the user still has choices.
QList<PlexSort> HubDetailScreenState::defaultSortOptions() {
  return {{QStringLiteral("titleSort"), std::nullopt, t().hubDetail().title(), QStringLiteral("asc")},
          {QStringLiteral("year"), QStringLiteral("year:desc"), t().hubDetail().releaseYear(), QStringLiteral("desc")},
          {QStringLiteral("addedAt"), QStringLiteral("addedAt:desc"), t().hubDetail().dateAdded(), QStringLiteral("desc")},
          {QStringLiteral("rating"), QStringLiteral("rating:desc"), t().hubDetail().rating(), QStringLiteral("desc")}};
}

QCoro::Task<> HubDetailScreenState::loadSorts() {
  QPointer<HubDetailScreenState> self(this);
  QList<PlexSort> options;
  try {
    std::shared_ptr<PlexClient> client = getClientForHub();
    appLogger().d(QStringLiteral("Hub key: ") + hub_.key);
    const std::optional<QString> section = sectionIdOf(hub_.key);
    if (!section) {
      appLogger().w(QStringLiteral("Could not extract section ID from hub key: ") + hub_.key);
      options = defaultSortOptions();
    } else {
      appLogger().d(QStringLiteral("Loading sorts for section: ") + *section);
      auto fetching = client->getLibrarySorts(*section);
      options = co_await fetching;
      appLogger().d(QStringLiteral("Loaded %1 sorts").arg(options.size()));
      if (options.isEmpty()) options = defaultSortOptions();
    }
  } catch (...) {
    // A failure here is only logged and errorMessage_ is not set, because the items can be shown
    // without the server's sorts.
    appLogger().e(QStringLiteral("Failed to load sorts"), currentFailureText());
    options = defaultSortOptions();
  }
  if (!self) co_return;
  sortOptions_ = std::move(options);
  emit sortChanged();
}

// Works on its own copy, so the caller's list keeps its order. Sort keys other than the numeric
// ones listed below compare titles.
QList<PlexMetadata> HubDetailScreenState::sorted(QList<PlexMetadata> items, const PlexSort& sort, bool descending) {
  const QString key = sort.key;
  auto numeric = [&](const PlexMetadata& item) -> double {
    // A missing value counts as 0, which puts the item first when ascending and last when
    // descending.
    if (key == QLatin1String("addedAt")) return double(item.addedAt.value_or(0));
    if (key == QLatin1String("year") || key == QLatin1String("originallyAvailableAt")) return double(item.year.value_or(0));
    return item.rating.value_or(0);
  };
  const bool byNumber = key == QLatin1String("addedAt") || key == QLatin1String("year") ||
                        key == QLatin1String("originallyAvailableAt") || key == QLatin1String("rating");
  auto compare = [&](const PlexMetadata& a, const PlexMetadata& b) -> int {
    if (byNumber) {
      const double x = numeric(a), y = numeric(b);
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    // UTF-16 code units, no locale rules.
    return QString::compare(a.title, b.title, Qt::CaseSensitive);
  };
  // Descending flips the comparison instead of reversing the result, so ties keep their incoming
  // order both ways. With A 2001, B 2010 and C 2001, ascending gives A, C, B and descending gives
  // B, A, C.
  std::stable_sort(items.begin(), items.end(), [&](const PlexMetadata& a, const PlexMetadata& b) {
    const int c = compare(a, b);
    return descending ? c > 0 : c < 0;
  });
  return items;
}

void HubDetailScreenState::applySort() {
  // Sorting starts from allItems_ each time, so clearing the sort brings back the server's order.
  items_ = selectedSort_ ? sorted(allItems_, *selectedSort_, isDescending_) : allItems_;
  model_->setMetadata(items_);
  emit stateChanged();
}

QVariantList HubDetailScreenState::sortOptionsForView() const {
  QVariantList list;
  for (const PlexSort& sort : sortOptions_)
    list.append(QVariantMap{{QStringLiteral("key"), sort.key},
                            {QStringLiteral("title"), sort.title},
                            {QStringLiteral("selected"), selectedSort_ && selectedSort_->key == sort.key}});
  return list;
}

int HubDetailScreenState::selectedSortIndex() const {
  // -1 stands both for no sort and for a picked sort whose key is not in the present options.
  if (!selectedSort_) return -1;
  for (int i = 0; i < sortOptions_.size(); ++i)
    if (sortOptions_[i].key == selectedSort_->key) return i;
  return -1;
}

void HubDetailScreenState::pickSort(int index) {
  if (index < 0 || index >= sortOptions_.size()) return;
  const PlexSort& sort = sortOptions_[index];
  // Picking the current sort again keeps the direction the user chose; another sort starts with
  // its own default. This has to be worked out before selectedSort_ is overwritten.
  const bool descending = selectedSort_ && selectedSort_->key == sort.key ? isDescending_ : sort.isDefaultDescending();
  selectedSort_ = sort;
  isDescending_ = descending;
  emit sortChanged();
  applySort();
}

void HubDetailScreenState::pickDirection(bool descending) {
  // A direction means nothing without a sort, so it is ignored until one is picked.
  if (!selectedSort_) return;
  isDescending_ = descending;
  emit sortChanged();
  applySort();
}

void HubDetailScreenState::clearSort() {
  selectedSort_.reset();
  isDescending_ = false;
  emit sortChanged();
  applySort();
}

void HubDetailScreenState::handleItemRefresh(const QString& ratingKey) {
  for (const PlexMetadata& item : allItems_) {
    if (item.ratingKey == ratingKey) {
      appLogger().d(QStringLiteral("Item refresh requested for: ") + ratingKey);
      break;
    }
  }
  emit stateChanged();
}

// Call this before setHub, which looks up the client as soon as it starts its jobs.
void HubDetailScreenState::setServers(MultiServerProvider* servers) { servers_ = servers; }
