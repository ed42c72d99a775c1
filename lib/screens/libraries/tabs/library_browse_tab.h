#pragma once
// The Browse tab: the whole content of one library, page by page (500 items a page), narrowed
// by the server's filters, ordered by one of its sorts and grouped by item kind; the three
// choices are saved per library and restored. One page request runs at a time: a new one
// cancels the one in flight, and a full load numbers itself so answers of an older one are
// dropped. Also the grid's side: which card moves where, the focus memory of the grid, the
// alphabet bar and its jump (loading pages until the letter's first item is loaded).
#include "mixins/item_updatable.h"
#include "models/plex_filter.h"
#include "models/plex_first_character.h"
#include "models/plex_sort.h"
#include "screens/libraries/tabs/library_tab_base.h"
#include "utils/ordered_map.h"
#include "widgets/alpha_jump_helper.h"
#include "widgets/media_item_model.h"

#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <optional>

class PlexCancelToken;

class LibraryBrowseTabState : public BaseLibraryTabState, public ItemUpdatable {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(Refreshable ItemUpdatable)
  Q_PROPERTY(MediaItemModel* model READ model CONSTANT)
  Q_PROPERTY(QString selectedGrouping READ selectedGrouping NOTIFY viewStateChanged)
  Q_PROPERTY(QString groupingLabel READ groupingLabel NOTIFY viewStateChanged)
  // {value, label} per grouping choice of the library.
  Q_PROPERTY(QVariantList groupingOptions READ groupingOptions NOTIFY viewStateChanged)
  Q_PROPERTY(bool isFiltersChipVisible READ isFiltersChipVisible NOTIFY viewStateChanged)
  Q_PROPERTY(bool isSortChipVisible READ isSortChipVisible NOTIFY viewStateChanged)
  Q_PROPERTY(QString filtersLabel READ filtersLabel NOTIFY viewStateChanged)
  Q_PROPERTY(QString sortLabel READ sortLabel NOTIFY viewStateChanged)
  // For the sheets: the filters ({filter, filterType, key, title, type}), the chosen values,
  // the sort options ({key, title, descKey, defaultDirection}) and the chosen one (-1: none).
  Q_PROPERTY(QVariantList filters READ filtersForView NOTIFY viewStateChanged)
  Q_PROPERTY(QVariantMap selectedFilters READ selectedFiltersForView NOTIFY viewStateChanged)
  Q_PROPERTY(QVariantList sortOptions READ sortOptionsForView NOTIFY viewStateChanged)
  Q_PROPERTY(int selectedSortIndex READ selectedSortIndex NOTIFY viewStateChanged)
  Q_PROPERTY(bool isSortDescending READ isSortDescending NOTIFY viewStateChanged)
  Q_PROPERTY(bool hasMoreItems READ hasMoreItems NOTIFY stateChanged)
  // The grid ends with a progress cell while the next page loads.
  Q_PROPERTY(bool showsProgressCell READ showsProgressCell NOTIFY stateChanged)
  // First-letter buckets as {title, size}.
  Q_PROPERTY(QVariantList firstCharacters READ firstCharactersForView NOTIFY viewStateChanged)
  Q_PROPERTY(bool showAlphaJumpBar READ shouldShowAlphaJumpBar NOTIFY viewStateChanged)
  Q_PROPERTY(int currentVisibleIndex READ currentVisibleIndex NOTIFY currentVisibleIndexChanged)
  Q_PROPERTY(bool useWideCards READ useWideCards NOTIFY viewStateChanged)
  Q_PROPERTY(bool isPhone READ isPhone WRITE setPhone NOTIFY viewStateChanged)

 public:
  static constexpr int kPageSize = 500;
  // Items enough for the first screen of the grid at any window size: the blank rows the grid
  // makes its first cards on, and the most read ahead of the rest of the first page.
  static constexpr int kFirstScreenItems = 60;
  static constexpr double kPosterRatio = 0.6060606060606061;
  static constexpr double kWideRatio = 1.4;

  explicit LibraryBrowseTabState(QObject* parent = nullptr);
  ~LibraryBrowseTabState() override;

  MediaItemModel* model() const { return model_; }
  const QList<PlexMetadata>& items() const { return items_; }
  int itemCount() const override { return int(items_.size()); }
  QString emptyMessage() const override;
  int emptyIcon() const override { return 0xE2C8; }

  // --- View state.
  QString selectedGrouping() const { return selectedGrouping_; }
  QString groupingLabel() const { return getGroupingLabel(selectedGrouping_); }
  QVariantList groupingOptions() const;
  bool isFiltersChipVisible() const;
  bool isSortChipVisible() const;
  QString filtersLabel() const;
  QString sortLabel() const;
  QVariantList filtersForView() const;
  QVariantMap selectedFiltersForView() const;
  QVariantList sortOptionsForView() const;
  int selectedSortIndex() const;
  bool isSortDescending() const { return isSortDescending_; }
  const std::optional<PlexSort>& selectedSort() const { return selectedSort_; }
  const OrderedMap<QString>& selectedFilters() const { return selectedFilters_; }
  const QList<PlexFilter>& libraryFilters() const { return filters_; }
  const QList<PlexSort>& sortOptions() const { return sortOptions_; }
  bool hasMoreItems() const { return hasMoreItems_; }
  int currentPage() const { return currentPage_; }
  bool showsProgressCell() const { return hasMoreItems_ && isLoading_ && !items_.isEmpty(); }
  QVariantList firstCharactersForView() const;
  const QList<PlexFirstCharacter>& firstCharacters() const { return firstCharacters_; }
  bool shouldShowAlphaJumpBar() const;
  int currentVisibleIndex() const { return currentVisibleIndex_; }
  bool useWideCards() const;
  bool isPhone() const { return isPhone_; }
  void setPhone(bool phone);

  // --- Grouping tables.
  static QString getDefaultGrouping(const QString& libraryType);
  static QStringList getGroupingOptions(const QString& libraryType);
  static QString getGroupingLabel(const QString& grouping);
  static std::optional<QString> getGroupingTypeId(const QString& grouping);

  // --- Loads.
  QCoro::Task<> loadItems() override;
  QCoro::Task<> loadContent();
  // `wantedIndex`: the item a jump loads towards; while the pages after this one are needed
  // for it, the next one is asked for as soon as this one's answer is in, and is read while
  // the server answers it.
  QCoro::Task<> loadPage(bool loadMore, int wantedIndex = -1);
  QCoro::Task<> loadFirstCharacters();
  Q_INVOKABLE void retryContent();
  // Every scroll change of the content: near the end (300 px, or two view heights when more)
  // the next page loads.
  Q_INVOKABLE void handleScroll(double position, double maxExtent, double viewportHeight = 0);
  // The first page again (a page opened from a card asked for the list to reload).
  Q_INVOKABLE void reloadFirstPage();

  // --- Sheet outcomes.
  Q_INVOKABLE void applyGrouping(const QString& grouping);
  Q_INVOKABLE void applyFilters(const QVariantMap& filters);
  QCoro::Task<> setFilters(OrderedMap<QString> filters);
  // The sort sheet reports as it goes; its outcome is applied when it closes.
  Q_INVOKABLE void beginSortSheet();
  Q_INVOKABLE void sortSheetChanged(int optionIndex, bool descending);
  Q_INVOKABLE void sortSheetCleared();
  Q_INVOKABLE void endSortSheet();

  // --- Grid, focus and the alphabet jump.
  // The grid's last layout: its usable width and column count (list mode: 1 column).
  // `viewHeight`: the tab's height, for the items its first screen shows.
  Q_INVOKABLE void setGridLayout(double width, int columns, bool listMode, double viewHeight = 0);
  int columnCount() const { return columnCount_; }
  // Where an arrow from card `index` goes when the card has no move of its own: "chips",
  // "sidebar", "alpha" or "" (the focus system's default).
  Q_INVOKABLE QString cardMove(int index, const QString& direction) const;
  Q_INVOKABLE void trackGridItemFocus(int index);
  // The card to focus when the focus comes into the grid from the chips or the alphabet bar: the
  // one focused last, or the one a jump scrolled to since (-1: no items).
  Q_INVOKABLE int gridEntryIndex() const;
  int gridGeneration() const { return gridGeneration_; }
  Q_INVOKABLE void jumpToIndex(int index);
  QCoro::Task<> runJump(int index);
  Q_INVOKABLE double scrollOffsetFor(int index, double maxOffset) const;
  Q_INVOKABLE void scrollFinished(int jumpGeneration);
  Q_INVOKABLE void updateVisibleIndex(double offset);
  int itemIndexFromScrollOffset(double offset) const;
  std::optional<int> findFirstItemForLetter(const QString& letter) const;
  bool isJumping() const { return isJumping_; }
  Q_INVOKABLE void handleItemRefresh(const QString& ratingKey) { startDetached_(updateItem(ratingKey, serverId())); }

 signals:
  void viewStateChanged();
  void currentVisibleIndexChanged();
  // The grid scrolls card `index` into place (when `scroll`), the focus staying where it is; it
  // reports the scroll's end with scrollFinished(jumpGeneration). A list view is not told.
  void jumpedTo(int index, bool scroll, int jumpGeneration);
  // A first page replaced the list: grid focus nodes are forgotten.
  void gridReset();
  // A frame has shown the first screen of a first page (see loadPage).
  void firstScreenDrawn();

 protected:
  QString tabName() const override;
  QCoro::Task<> loadData() override { co_return; }
  void commitLoaded() override {}
  // The rows the grid makes its first cards on while the first page is on its way.
  static MediaItemModel::PackedRows blankRows();
  // The model holds rows without items: the blank rows.
  bool blankRowsShown() const;
  void clearItems() override;
  void libraryReplaced() override;
  std::shared_ptr<PlexClient> itemUpdateClient(const QString& serverId) override;
  void updateItemInLists(const QString& ratingKey, const PlexMetadata& item) override;

 private:
  void startDetached_(QCoro::Task<> task);
  void handleLoadError(std::exception_ptr failure, int generation);
  QString getErrorMessage(std::exception_ptr failure) const;
  void resetViewState();
  void reloadAfterChange();
  // The grid's row height: a card's width by its aspect ratio, in whole pixels.
  double rowHeight() const;
  int firstScreenItems() const;
  double chipsBarHeight() const { return isPhone_ ? 48 : 60; }
  void cancelPageRequest();
  // The end of a jump at a loaded item: the grid scrolls there, and that card becomes the way
  // back into the grid.
  void landJump(int index, int jump);
  // Cancels and forgets the page a jump asked for ahead.
  void dropPrefetched();
  struct PageFetch;
  // Puts the request for page `page` of the current view on its way (throws without a client).
  std::unique_ptr<PageFetch> sendPageRequest(int page);

  MediaItemModel* model_;
  QList<PlexMetadata> items_;
  QList<PlexFilter> filters_;
  QList<PlexSort> sortOptions_;
  OrderedMap<QString> selectedFilters_;
  std::optional<PlexSort> selectedSort_;
  bool isSortDescending_ = false;
  QString selectedGrouping_ = QStringLiteral("all");
  QList<PlexFirstCharacter> firstCharacters_;
  AlphaJumpHelper alphaJumpHelper_;
  int currentPage_ = 0;
  bool hasMoreItems_ = true;
  std::shared_ptr<PlexCancelToken> cancelToken_;
  // The next page, asked for ahead by a jump; cancelled with the page request.
  std::unique_ptr<PageFetch> prefetched_;
  // The server's item count of the view, from its last page (when it gives one).
  std::optional<int> totalSize_;
  int loadGeneration_ = 0;
  int firstCharactersGeneration_ = 0;
  // The sort sheet's pending outcome.
  std::optional<PlexSort> pendingSort_;
  bool pendingDescending_ = false;
  bool pendingCleared_ = false;
  // Grid and jump.
  int currentVisibleIndex_ = 0;
  int columnCount_ = 1;
  double viewHeight_ = 0;
  double gridWidth_ = 0;
  bool listMode_ = false;
  bool isJumping_ = false;
  int jumpGeneration_ = 0;
  bool isPhone_ = false;
  int lastFocusedIndex_ = -1;
  int gridGeneration_ = 0;
  int lastFocusGeneration_ = -1;
};
