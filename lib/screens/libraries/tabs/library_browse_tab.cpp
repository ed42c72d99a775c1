#include "screens/libraries/tabs/library_browse_tab.h"

#include "focus/post_frame.h"
#include "i18n/translations.h"
#include "main/main_app_state.h"
#include "providers/settings_provider.h"
#include "screens/lists/list_detail_base.h"
#include "services/error_message_mapper.h"
#include "services/plex_client.h"
#include "services/storage_service.h"
#include "utils/app_logger.h"
#include "utils/failure_text.h"
#include "utils/signal_or_end.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

// A page request on its way: the page, its cancel handle, the client it went through (the
// page is stamped with its server) and the answer, unread.
struct LibraryBrowseTabState::PageFetch {
  int page = 0;
  std::shared_ptr<PlexCancelToken> token;
  std::shared_ptr<PlexClient> client;
  QCoro::Task<PlexHttpResponse> answer;
};

LibraryBrowseTabState::LibraryBrowseTabState(QObject* parent)
    : BaseLibraryTabState(parent), model_(new MediaItemModel(this)) {}

LibraryBrowseTabState::~LibraryBrowseTabState() { cancelPageRequest(); }

void LibraryBrowseTabState::startDetached_(QCoro::Task<> task) {
  startDetached(std::move(task), QStringLiteral("Browse tab work failed"));
}

QString LibraryBrowseTabState::tabName() const { return t().libraries().content(); }
QString LibraryBrowseTabState::emptyMessage() const { return t().libraries().thisLibraryIsEmpty(); }

// ---------------------------------------------------------------- grouping tables

QString LibraryBrowseTabState::getDefaultGrouping(const QString& libraryType) {
  const QString type = libraryType.toLower();
  if (type == QLatin1String("show")) return QStringLiteral("shows");
  if (type == QLatin1String("movie")) return QStringLiteral("movies");
  return QStringLiteral("all");
}

QStringList LibraryBrowseTabState::getGroupingOptions(const QString& libraryType) {
  const QString type = libraryType.toLower();
  if (type == QLatin1String("show"))
    return {QStringLiteral("shows"), QStringLiteral("seasons"), QStringLiteral("episodes"), QStringLiteral("folders")};
  if (type == QLatin1String("movie")) return {QStringLiteral("movies"), QStringLiteral("folders")};
  return {QStringLiteral("all"), QStringLiteral("folders")};
}

QString LibraryBrowseTabState::getGroupingLabel(const QString& grouping) {
  const auto& g = t().libraries().groupings();
  if (grouping == QLatin1String("movies")) return g.movies();
  if (grouping == QLatin1String("shows")) return g.shows();
  if (grouping == QLatin1String("seasons")) return g.seasons();
  if (grouping == QLatin1String("episodes")) return g.episodes();
  if (grouping == QLatin1String("folders")) return g.folders();
  return g.all();
}

std::optional<QString> LibraryBrowseTabState::getGroupingTypeId(const QString& grouping) {
  if (grouping == QLatin1String("movies")) return QStringLiteral("1");
  if (grouping == QLatin1String("shows")) return QStringLiteral("2");
  if (grouping == QLatin1String("seasons")) return QStringLiteral("3");
  if (grouping == QLatin1String("episodes")) return QStringLiteral("4");
  return std::nullopt;
}

// ---------------------------------------------------------------- view state for the view

QVariantList LibraryBrowseTabState::groupingOptions() const {
  QVariantList options;
  for (const QString& value : getGroupingOptions(library_.type))
    options.append(QVariantMap{{QStringLiteral("value"), value}, {QStringLiteral("label"), getGroupingLabel(value)}});
  return options;
}

bool LibraryBrowseTabState::isFiltersChipVisible() const {
  return !filters_.isEmpty() && selectedGrouping_ != QLatin1String("folders");
}

bool LibraryBrowseTabState::isSortChipVisible() const {
  return !sortOptions_.isEmpty() && selectedGrouping_ != QLatin1String("folders");
}

QString LibraryBrowseTabState::filtersLabel() const {
  if (selectedFilters_.isEmpty()) return t().libraries().filters();
  return t().libraries().filtersWithCount(QString::number(selectedFilters_.size()));
}

QString LibraryBrowseTabState::sortLabel() const {
  return selectedSort_ ? selectedSort_->title : t().libraries().sort();
}

QVariantList LibraryBrowseTabState::filtersForView() const {
  QVariantList list;
  for (const PlexFilter& f : filters_)
    list.append(QVariantMap{{QStringLiteral("filter"), f.filter},
                            {QStringLiteral("filterType"), f.filterType},
                            {QStringLiteral("key"), f.key},
                            {QStringLiteral("title"), f.title},
                            {QStringLiteral("type"), f.type}});
  return list;
}

QVariantMap LibraryBrowseTabState::selectedFiltersForView() const {
  QVariantMap map;
  for (const auto& [key, value] : selectedFilters_) map.insert(key, value);
  return map;
}

QVariantList LibraryBrowseTabState::sortOptionsForView() const {
  QVariantList list;
  for (const PlexSort& s : sortOptions_)
    list.append(QVariantMap{{QStringLiteral("key"), s.key},
                            {QStringLiteral("title"), s.title},
                            {QStringLiteral("descKey"), s.descKey.value_or(QString())},
                            {QStringLiteral("defaultDescending"), s.isDefaultDescending()}});
  return list;
}

int LibraryBrowseTabState::selectedSortIndex() const {
  if (!selectedSort_) return -1;
  for (int i = 0; i < sortOptions_.size(); ++i)
    if (sortOptions_[i].key == selectedSort_->key) return i;
  return -1;
}

QVariantList LibraryBrowseTabState::firstCharactersForView() const {
  QVariantList list;
  for (const PlexFirstCharacter& c : firstCharacters_)
    list.append(QVariantMap{{QStringLiteral("title"), c.title}, {QStringLiteral("size"), c.size}});
  return list;
}

bool LibraryBrowseTabState::shouldShowAlphaJumpBar() const {
  if (selectedGrouping_ == QLatin1String("folders")) return false;
  if (firstCharacters_.size() < 6) return false;
  if (alphaJumpHelper_.totalCount() < 80) return false;
  return !selectedSort_ || selectedSort_->key.isEmpty() || selectedSort_->key.startsWith(QLatin1String("titleSort"));
}

bool LibraryBrowseTabState::useWideCards() const {
  if (selectedGrouping_ != QLatin1String("episodes")) return false;
  return MainAppState::instance().settingsProvider()->episodePosterMode() == EpisodePosterMode::episodeThumbnail;
}

void LibraryBrowseTabState::setPhone(bool phone) {
  if (phone == isPhone_) return;
  isPhone_ = phone;
  emit viewStateChanged();
}

// ---------------------------------------------------------------- loads

MediaItemModel::PackedRows LibraryBrowseTabState::blankRows() {
  static const MediaItemModel::PackedRows rows = MediaItemModel::packMetadata(QList<PlexMetadata>(kFirstScreenItems));
  return rows;
}

bool LibraryBrowseTabState::blankRowsShown() const { return items_.isEmpty() && model_->count() > 0; }

void LibraryBrowseTabState::clearItems() {
  // Blank rows stay for the next first page to fill (remade, their cards would be made again).
  if (!blankRowsShown()) model_->setItems({});
  items_.clear();
}

void LibraryBrowseTabState::libraryReplaced() {
  cancelPageRequest();
  // The view hears of it from the load, once the first page is asked for (its bindings cost
  // as long as the request takes to go out).
  resetViewState();
}

void LibraryBrowseTabState::cancelPageRequest() {
  if (cancelToken_) cancelToken_->cancel();
  cancelToken_.reset();
  dropPrefetched();
}

void LibraryBrowseTabState::dropPrefetched() {
  if (prefetched_) prefetched_->token->cancel();
  prefetched_.reset();
}

std::unique_ptr<LibraryBrowseTabState::PageFetch> LibraryBrowseTabState::sendPageRequest(int page) {
  PlexFilterMap query = selectedFilters_;
  if (selectedGrouping_ != QLatin1String("all") && selectedGrouping_ != QLatin1String("folders")) {
    if (const auto type = getGroupingTypeId(selectedGrouping_)) query.insert(QStringLiteral("type"), *type);
  }
  if (selectedSort_) query.insert(QStringLiteral("sort"), selectedSort_->getSortKey(isSortDescending_));
  query.insert(QStringLiteral("includeCollections"), QStringLiteral("1"));
  auto fetch = std::make_unique<PageFetch>();
  fetch->page = page;
  fetch->token = std::make_shared<PlexCancelToken>();
  fetch->client = getClientForLibrary();
  fetch->answer = fetch->client->sendLibraryContent(library_.key, query, page * kPageSize, kPageSize, fetch->token.get());
  return fetch;
}

void LibraryBrowseTabState::resetViewState() {
  currentPage_ = 0;
  hasMoreItems_ = true;
  filters_.clear();
  sortOptions_.clear();
  selectedFilters_.clear();
  selectedSort_.reset();
  isSortDescending_ = false;
  selectedGrouping_ = getDefaultGrouping(library_.type);
  firstCharacters_.clear();
  alphaJumpHelper_ = AlphaJumpHelper();
  currentVisibleIndex_ = 0;
}

QCoro::Task<> LibraryBrowseTabState::loadItems() { co_await loadContent(); }

void LibraryBrowseTabState::retryContent() { startDetached_(loadContent()); }

QCoro::Task<> LibraryBrowseTabState::loadContent() {
  cancelPageRequest();
  const int generation = ++loadGeneration_;
  const auto notifyReset = [this] {
    emit viewStateChanged();
    emit currentVisibleIndexChanged();
    emit stateChanged();
  };
  std::shared_ptr<PlexClient> client;
  try {
    client = getClientForLibrary();
  } catch (...) {
    // no server at all
  }
  if (!client) {
    notifyReset();  // the tab keeps what it shows
    co_return;
  }

  clearItems();
  isLoading_ = true;
  errorMessage_.clear();
  resetViewState();

  QPointer<LibraryBrowseTabState> self(this);
  const PlexLibrary library = library_;
  // The saved choices come from storage; the filters and sorts the server offers are asked for
  // after the first page. The page needs neither list unless a saved sort must be found among
  // the sorts, so its request goes out first, before the view redraws for the new state, and
  // its cards wait for no other answer.
  QCoro::Task<StorageService*> opening = StorageService::getInstance();
  bool notified = false;
  if (!opening.isReady()) {
    notifyReset();
    notified = true;
  }
  StorageService* storage = co_await opening;
  if (!self || loadGeneration_ != generation) co_return;
  const QString globalKey = library.globalKey();
  const std::optional<nlohmann::ordered_json> savedSort = storage->getLibrarySort(globalKey);
  const std::optional<QString> savedGrouping = storage->getLibraryGrouping(globalKey);
  std::optional<QString> savedSortKey;
  if (savedSort && savedSort->contains("key") && (*savedSort)["key"].is_string())
    savedSortKey = QString::fromStdString((*savedSort)["key"].get<std::string>());
  selectedFilters_ = storage->getLibraryFilters(globalKey);
  selectedGrouping_ = savedGrouping.value_or(getDefaultGrouping(library.type));

  std::optional<QCoro::Task<>> page, letters;
  if (!savedSortKey) page.emplace(loadPage(false));
  if (!self) co_return;
  auto filtersAsked = client->getLibraryFilters(library.key);
  auto sortsAsked = client->getLibrarySorts(library.key);
  if (!savedSortKey) letters.emplace(loadFirstCharacters());
  if (notified) emit viewStateChanged();
  else notifyReset();
  std::exception_ptr failure;
  try {
    const QList<PlexSort> sorts = co_await sortsAsked;
    if (!self) co_return;
    if (loadGeneration_ == generation) {
      sortOptions_ = sorts;
      if (savedSortKey) {
        const auto found =
            std::find_if(sorts.begin(), sorts.end(), [&](const PlexSort& s) { return s.key == *savedSortKey; });
        if (found != sorts.end()) {
          selectedSort_ = *found;
          const auto descending = savedSort->find("descending");
          isSortDescending_ = descending != savedSort->end() && descending->is_boolean() && descending->get<bool>();
        }
        page.emplace(loadPage(false));
        letters.emplace(loadFirstCharacters());
      }
    }
    const QList<PlexFilter> filters = co_await filtersAsked;
    if (!self) co_return;
    if (loadGeneration_ == generation) filters_ = filters;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (loadGeneration_ == generation) emit viewStateChanged();
  // The filters failed: the load failed as a whole, and the page asked for meanwhile goes.
  if (failure && loadGeneration_ == generation) {
    cancelPageRequest();
    clearItems();
  }
  if (page) co_await *page;
  if (letters) co_await *letters;
  if (failure && self) handleLoadError(failure, generation);
}

QCoro::Task<> LibraryBrowseTabState::loadPage(bool loadMore, int wantedIndex) {
  if (loadMore && isLoading_) co_return;
  if (!loadMore) {
    currentPage_ = 0;
    hasMoreItems_ = true;
    totalSize_.reset();
  }
  if (!hasMoreItems_) co_return;
  const int generation = loadGeneration_;
  const int pageNumber = currentPage_;
  // The page may have been asked for ahead (a jump's next page): its request is this one's.
  std::unique_ptr<PageFetch> fetch;
  if (loadMore && prefetched_ && prefetched_->page == pageNumber) fetch = std::move(prefetched_);
  cancelPageRequest();
  QPointer<LibraryBrowseTabState> self(this);
  // The request goes out before the view hears of the load: what it redraws for the load is
  // done while the server answers.
  std::exception_ptr sendFailure;
  try {
    if (!fetch) fetch = sendPageRequest(pageNumber);
  } catch (...) {
    sendFailure = std::current_exception();
  }
  const std::shared_ptr<PlexCancelToken> token = fetch ? fetch->token : std::make_shared<PlexCancelToken>();
  cancelToken_ = token;
  isLoading_ = true;
  if (!loadMore) {
    // The grid stays hidden until items come (the loading state shows meanwhile), but makes its
    // first cards now, on blank rows: the answer then only fills them in.
    if (selectedGrouping_ == QLatin1String("folders")) model_->setItems({});
    else if (!blankRowsShown()) model_->setPacked(blankRows());
    items_.clear();
    ++gridGeneration_;
    lastFocusedIndex_ = -1;
    emit gridReset();
  }
  emit stateChanged();

  try {
    if (sendFailure) std::rethrow_exception(sendFailure);
    PlexHttpResponse response = co_await std::move(fetch->answer);
    if (!self || token->isCancelled() || loadGeneration_ != generation) co_return;
    // A jump that needs the page after this one asks for it now, so the server answers it
    // while this one is read; only when the server's count says there is one.
    const int nextStart = (pageNumber + 1) * kPageSize;
    if (wantedIndex >= nextStart && totalSize_ && nextStart < *totalSize_) {
      try {
        prefetched_ = sendPageRequest(pageNumber + 1);
      } catch (...) {
        prefetched_.reset();  // the page is asked for in its turn, and fails there
      }
    }
    // Read and packed for the grid on a worker in one go: the GUI thread only takes the rows
    // in. The records go there and back, so the list is not shared (and copied) when it moves.
    struct Packed {
      PlexClient::LibraryPage page;
      MediaItemModel::PackedRows rows;
      std::exception_ptr failure;
    };
    const QString serverId = fetch->client->serverId();
    const QString serverName = fetch->client->serverName();
    // A first page's first screen is read here, found in the text without reading the rest,
    // and its cards are filled in at once (a worker's start and its answer's way back cost as
    // long as the reading); the worker reads the whole page after. A failure there is the whole
    // page's to tell.
    bool leadShown = false;
    if (!loadMore) {
      try {
        QList<PlexMetadata> lead = PlexClient::readLibraryContentHead(response, firstScreenItems(), serverId, serverName);
        if (!lead.isEmpty()) {
          MediaItemModel::PackedRows rows = MediaItemModel::packMetadata(lead);
          items_ = std::move(lead);
          model_->fillPacked(std::move(rows));
          leadShown = true;
          emit stateChanged();
        }
      } catch (...) {
        // told by the whole page's read
      }
    }
    // The rest of the page is read once a frame has shown the first screen: with a renderer
    // that draws on the processor's cores, reading 500 records beside that frame makes it late.
    if (leadShown) {
      afterFrameShowingItems(this, [this] { emit firstScreenDrawn(); });
      co_await SignalOrEnd(this, &LibraryBrowseTabState::firstScreenDrawn);
      if (!self || token->isCancelled() || loadGeneration_ != generation) co_return;
    }
    QFuture<Packed> packing = QtConcurrent::run([response = std::move(response), serverId, serverName]() mutable {
      Packed packed;
      try {
        packed.page = PlexClient::readLibraryContent(std::move(response), serverId, serverName);
        packed.rows = MediaItemModel::packMetadata(packed.page.items);
      } catch (...) {
        packed.failure = std::current_exception();
      }
      return packed;
    });
    co_await packing;
    Packed packed = packing.takeResult();
    if (!self || token->isCancelled() || loadGeneration_ != generation) co_return;
    if (packed.failure) {
      // The first screen shown ahead goes with the page that did not read.
      if (leadShown) clearItems();
      std::rethrow_exception(packed.failure);
    }
    QList<PlexMetadata> page = std::move(packed.page.items);
    if (cancelToken_ == token) cancelToken_.reset();
    const qsizetype received = page.size();
    if (loadMore) {
      // The page's records move to the end of the list: a copy of 500 records costs the GUI
      // thread as much as packing them for the grid.
      model_->appendPacked(std::move(packed.rows));
      items_.append(std::move(page));
    } else {
      items_ = std::move(page);
      if (leadShown) model_->completePacked(std::move(packed.rows));
      else model_->fillPacked(std::move(packed.rows));
    }
    if (packed.page.totalSize) totalSize_ = packed.page.totalSize;
    hasMoreItems_ = received >= kPageSize;
    if (!hasMoreItems_) dropPrefetched();
    ++currentPage_;
    isLoading_ = false;
    emit stateChanged();
    if (!loadMore) markLoaded();
  } catch (const PlexHttpException& failure) {
    if (!self || failure.kind() == PlexHttpFailureKind::cancel || token->isCancelled()) co_return;
    if (cancelToken_ == token) cancelToken_.reset();
    dropPrefetched();
    handleLoadError(std::current_exception(), generation);
  } catch (...) {
    if (!self || token->isCancelled()) co_return;
    if (cancelToken_ == token) cancelToken_.reset();
    dropPrefetched();
    handleLoadError(std::current_exception(), generation);
  }
}

QCoro::Task<> LibraryBrowseTabState::loadFirstCharacters() {
  // Numbered like the pages, so an answer for an older view is dropped.
  const int generation = ++firstCharactersGeneration_;
  PlexFilterMap query = selectedFilters_;
  query.insert(QStringLiteral("includeCollections"), QStringLiteral("1"));
  std::optional<int> type;
  if (const auto id = getGroupingTypeId(selectedGrouping_)) type = id->toInt();
  QPointer<LibraryBrowseTabState> self(this);
  QList<PlexFirstCharacter> answer;
  try {
    std::shared_ptr<PlexClient> client = getClientForLibrary();
    answer = co_await client->getFirstCharacters(library_.key, query, type);
  } catch (...) {
    answer.clear();
  }
  if (!self || generation != firstCharactersGeneration_) co_return;
  firstCharacters_ = answer;
  alphaJumpHelper_ = AlphaJumpHelper(answer);
  emit viewStateChanged();
}

void LibraryBrowseTabState::handleLoadError(std::exception_ptr failure, int generation) {
  if (generation != loadGeneration_) return;
  isLoading_ = false;
  errorMessage_ = getErrorMessage(failure);
  emit stateChanged();
}

QString LibraryBrowseTabState::getErrorMessage(std::exception_ptr failure) const {
  // Read as the other tabs' failures are: a sentence by the failure's kind, no context phrase
  // inside it and no exception's text; the failure itself goes to the log.
  appLogger().e(QStringLiteral("Error loading library content"), failureText(failure));
  return describeLoadFailure(std::move(failure), tabName());
}

void LibraryBrowseTabState::handleScroll(double position, double maxExtent, double viewportHeight) {
  // Within 300 px of the end at the latest; a tall view asks two of its heights ahead, so the
  // next page is there before the scroll reaches the end and its cards are built off-screen.
  const double lead = std::max(300.0, 2 * viewportHeight);
  if (position >= maxExtent - lead && hasMoreItems_ && !isLoading_) startDetached_(loadPage(true));
}

void LibraryBrowseTabState::reloadFirstPage() { startDetached_(loadPage(false)); }

void LibraryBrowseTabState::reloadAfterChange() {
  startDetached_(loadPage(false));
  startDetached_(loadFirstCharacters());
}

// ---------------------------------------------------------------- sheet outcomes

void LibraryBrowseTabState::applyGrouping(const QString& grouping) {
  if (grouping == selectedGrouping_) return;
  selectedGrouping_ = grouping;
  emit viewStateChanged();
  startDetached_([](QString key, QString value) -> QCoro::Task<> {
    StorageService* storage = co_await StorageService::getInstance();
    co_await storage->saveLibraryGrouping(key, value);
  }(library_.globalKey(), grouping));
  reloadAfterChange();
}

void LibraryBrowseTabState::applyFilters(const QVariantMap& filters) {
  OrderedMap<QString> map;
  for (auto it = filters.begin(); it != filters.end(); ++it) map.insert(it.key(), it.value().toString());
  startDetached_(setFilters(map));
}

QCoro::Task<> LibraryBrowseTabState::setFilters(OrderedMap<QString> filters) {
  selectedFilters_ = filters;
  emit viewStateChanged();
  QPointer<LibraryBrowseTabState> self(this);
  const QString key = library_.globalKey();
  StorageService* storage = co_await StorageService::getInstance();
  co_await storage->saveLibraryFilters(filters, key);
  if (!self) co_return;
  auto page = loadPage(false);
  auto letters = loadFirstCharacters();
  co_await page;
  co_await letters;
}

void LibraryBrowseTabState::beginSortSheet() {
  pendingSort_ = selectedSort_;
  pendingDescending_ = isSortDescending_;
  pendingCleared_ = false;
}

void LibraryBrowseTabState::sortSheetChanged(int optionIndex, bool descending) {
  if (optionIndex < 0 || optionIndex >= sortOptions_.size()) return;
  pendingSort_ = sortOptions_[optionIndex];
  pendingDescending_ = descending;
  pendingCleared_ = false;
}

void LibraryBrowseTabState::sortSheetCleared() {
  pendingSort_.reset();
  pendingDescending_ = false;
  pendingCleared_ = true;
}

void LibraryBrowseTabState::endSortSheet() {
  if (pendingCleared_) {
    selectedSort_.reset();
    isSortDescending_ = false;
    emit viewStateChanged();
    reloadAfterChange();
    return;
  }
  if (!pendingSort_) return;
  if (selectedSort_ && selectedSort_->key == pendingSort_->key && isSortDescending_ == pendingDescending_) return;
  selectedSort_ = pendingSort_;
  isSortDescending_ = pendingDescending_;
  emit viewStateChanged();
  startDetached_([](QString key, QString sortKey, bool descending) -> QCoro::Task<> {
    StorageService* storage = co_await StorageService::getInstance();
    co_await storage->saveLibrarySort(key, sortKey, descending);
  }(library_.globalKey(), selectedSort_->key, isSortDescending_));
  reloadAfterChange();
}

// ---------------------------------------------------------------- items

std::shared_ptr<PlexClient> LibraryBrowseTabState::itemUpdateClient(const QString&) { return getClientForLibrary(); }

void LibraryBrowseTabState::updateItemInLists(const QString& ratingKey, const PlexMetadata& item) {
  for (int i = 0; i < items_.size(); ++i) {
    if (items_[i].ratingKey == ratingKey) {
      items_[i] = item;
      model_->replaceAt(i, item);
      return;
    }
  }
}

// ---------------------------------------------------------------- grid, focus, jump

void LibraryBrowseTabState::setGridLayout(double width, int columns, bool listMode, double viewHeight) {
  listMode_ = listMode;
  viewHeight_ = viewHeight;
  if (listMode) {
    columnCount_ = 1;
    return;  // the grid's measures stay those of the last grid layout
  }
  gridWidth_ = width;
  columnCount_ = std::max(1, columns);
}

QString LibraryBrowseTabState::cardMove(int index, const QString& direction) const {
  const int columns = listMode_ ? 1 : std::max(1, columnCount_);
  if (direction == QLatin1String("up")) return index < columns ? QStringLiteral("chips") : QString();
  if (direction == QLatin1String("left")) return index % columns == 0 ? QStringLiteral("sidebar") : QString();
  if (direction == QLatin1String("right")) {
    // A list has no last column: Right from its cards is the focus system's own move.
    const bool lastColumn = !listMode_ && index % columns == columns - 1;
    if (lastColumn && shouldShowAlphaJumpBar() && !isPhone_) return QStringLiteral("alpha");
  }
  return QString();
}

void LibraryBrowseTabState::trackGridItemFocus(int index) {
  lastFocusedIndex_ = index;
  lastFocusGeneration_ = gridGeneration_;
}

int LibraryBrowseTabState::gridEntryIndex() const {
  if (items_.isEmpty()) return -1;
  if (lastFocusedIndex_ >= 0 && lastFocusGeneration_ == gridGeneration_ && lastFocusedIndex_ < items_.size())
    return lastFocusedIndex_;
  return 0;
}

std::optional<int> LibraryBrowseTabState::findFirstItemForLetter(const QString& letter) const {
  for (int i = 0; i < items_.size(); ++i) {
    const QString sortTitle = items_[i].titleSort.value_or(QString()).isEmpty() ? items_[i].title
                                                                                 : *items_[i].titleSort;
    QString itemLetter = QStringLiteral("#");
    if (!sortTitle.isEmpty()) {
      const QChar first = sortTitle.at(0).toUpper();
      if (first >= QLatin1Char('A') && first <= QLatin1Char('Z')) itemLetter = first;
    }
    if (itemLetter == letter) return i;
  }
  return std::nullopt;
}

void LibraryBrowseTabState::jumpToIndex(int index) { startDetached_(runJump(index)); }

QCoro::Task<> LibraryBrowseTabState::runJump(int index) {
  const int jump = ++jumpGeneration_;
  isJumping_ = true;
  const QString letter = alphaJumpHelper_.currentLetter(index);
  if (const auto loaded = findFirstItemForLetter(letter)) index = *loaded;
  if (currentVisibleIndex_ != index) {
    currentVisibleIndex_ = index;
    emit currentVisibleIndexChanged();
  }
  if (index < items_.size()) {
    landJump(index, jump);
    co_return;
  }
  // Load page after page until the index is loaded. A pass that adds nothing (a failed or
  // refused page, or a server that has fewer items than its letter counts say) ends the
  // loop; the grid then goes to the last item loaded. A page already on its way (the rest of
  // the first page, the next one asked for by a scroll) is waited for: its items count. A new
  // list (another sort or filter, a reload) ends the jump.
  QPointer<LibraryBrowseTabState> self(this);
  const int list = gridGeneration_;
  while (index >= items_.size() && hasMoreItems_) {
    if (isLoading_) {
      co_await SignalOrEnd(static_cast<BaseLibraryTabState*>(this), &BaseLibraryTabState::stateChanged);
      if (!self || jump != jumpGeneration_) co_return;
    } else {
      const qsizetype before = items_.size();
      co_await loadPage(true, index);
      if (!self || jump != jumpGeneration_) co_return;
      if (gridGeneration_ == list && items_.size() == before) break;
    }
    if (gridGeneration_ != list) {
      isJumping_ = false;
      co_return;
    }
  }
  if (items_.isEmpty()) {
    isJumping_ = false;
    co_return;
  }
  landJump(std::min<int>(index, int(items_.size()) - 1), jump);
}

void LibraryBrowseTabState::landJump(int index, int jump) {
  // A list does not follow the jump: the bar's marker moves, the list and the focus stay.
  if (listMode_) {
    isJumping_ = false;
    return;
  }
  // The focus stays where it is (on the bar, by keys). The card it last left is scrolled out of
  // view now: going back to it would undo the jump, so the way back in is the jump's card.
  trackGridItemFocus(index);
  emit jumpedTo(index, gridWidth_ > 0, jump);
  if (gridWidth_ <= 0) isJumping_ = false;
}

double LibraryBrowseTabState::rowHeight() const {
  if (columnCount_ <= 0 || gridWidth_ <= 0) return 0;
  // Whole pixels, as the grid lays its rows: a list places rows far from those it has made by
  // their whole-pixel average height, so a fraction would add up to rows off on a long scroll.
  return std::round(gridWidth_ / columnCount_ / (useWideCards() ? kWideRatio : kPosterRatio));
}

int LibraryBrowseTabState::firstScreenItems() const {
  const double row = rowHeight();
  if (listMode_ || row <= 0 || viewHeight_ <= 0) return kFirstScreenItems;
  // The rows in view (the chips bar above them takes more room than a part row below).
  const int rows = int(std::ceil(viewHeight_ / row));
  return std::clamp(columnCount_ * rows, 1, kFirstScreenItems);
}

double LibraryBrowseTabState::scrollOffsetFor(int index, double maxOffset) const {
  const double height = rowHeight();
  if (height <= 0) return 0;
  const int row = index / std::max(1, columnCount_);
  return std::clamp(chipsBarHeight() + row * height - 48, 0.0, std::max(0.0, maxOffset));
}

void LibraryBrowseTabState::scrollFinished(int jumpGeneration) {
  if (jumpGeneration == jumpGeneration_) isJumping_ = false;
}

int LibraryBrowseTabState::itemIndexFromScrollOffset(double offset) const {
  const double height = rowHeight();
  if (height <= 0 || items_.isEmpty()) return 0;
  const int row = int(std::floor(std::max(0.0, offset + 48 - chipsBarHeight()) / height));
  return std::clamp(columnCount_ * row, 0, int(items_.size()) - 1);
}

void LibraryBrowseTabState::updateVisibleIndex(double offset) {
  if (!shouldShowAlphaJumpBar() || columnCount_ <= 0 || isJumping_ || items_.isEmpty()) return;
  const int index = std::clamp(itemIndexFromScrollOffset(offset) + columnCount_ - 1, 0, int(items_.size()) - 1);
  if (index == currentVisibleIndex_) return;
  currentVisibleIndex_ = index;
  emit currentVisibleIndexChanged();
}
