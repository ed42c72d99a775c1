#pragma once
// The search tab's logic (SearchScreen.qml): one field whose text, after a 500 ms pause in
// typing, is searched on every online server, and the merged results. Searches are numbered:
// only the answer of the newest one is shown, so an older answer arriving late, or one for a
// field emptied meanwhile, changes nothing.
#include "focus/back_key.h"
#include "mixins/item_updatable.h"
#include "mixins/screen_capabilities.h"
#include "mixins/watch_state_aware.h"
#include "models/plex_metadata.h"
#include "widgets/media_item_model.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <memory>

class Clock;
class ClockTimer;
class MultiServerProvider;
class PlexClient;

class SearchScreenState : public QObject,
                          public Refreshable,
                          public FullRefreshable,
                          public SearchInputFocusable,
                          public WatchStateAware,
                          public ItemUpdatable {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(Refreshable FullRefreshable SearchInputFocusable WatchStateAware ItemUpdatable)
  Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY viewChanged)
  Q_PROPERTY(MediaItemModel* model READ model CONSTANT)
  Q_PROPERTY(QString text READ text NOTIFY textChanged)
  Q_PROPERTY(bool isSearching READ isSearching NOTIFY stateChanged)
  Q_PROPERTY(bool hasSearched READ hasSearched NOTIFY stateChanged)
  Q_PROPERTY(int resultCount READ resultCount NOTIFY stateChanged)
  // "searching", "noResults", "results" or "prompt".
  Q_PROPERTY(QString contentState READ contentState NOTIFY stateChanged)

 public:
  static constexpr int kDebounceMs = 500;

  explicit SearchScreenState(QObject* parent = nullptr);
  ~SearchScreenState() override;

  void setClock(Clock* clock) { clock_ = clock; }
  void setServers(MultiServerProvider* servers);
  QQuickItem* view() const { return view_; }
  void setView(QQuickItem* view);
  MediaItemModel* model() const { return model_; }
  const QList<PlexMetadata>& searchResults() const { return results_; }
  QString text() const { return text_; }
  bool isSearching() const { return isSearching_; }
  bool hasSearched() const { return hasSearched_; }
  int resultCount() const { return int(results_.size()); }
  QString lastSearchedQuery() const { return lastSearchedQuery_; }
  QString contentState() const;
  bool debouncePending() const { return bool(debounce_); }
  // How many searches have started.
  int searchCount() const { return started_; }

  // The field's value changed (typing, the clear button, the back key).
  Q_INVOKABLE void onSearchChanged(const QString& text);
  QCoro::Task<> performSearch(QString query);
  // Resolves when no search is running.
  QCoro::Task<> searchesSettled();

  void focusSearchInput() override { emit focusSearchInputRequested(); }
  void refresh() override;
  void fullRefresh() override;
  // The cards of an item whose watch state changed (or of its show) are fetched again.
  QSet<QString> watchedRatingKeys() const override;
  void onWatchStateChanged(const WatchStateEvent& event) override;

  // What a key in the field does; the view carries it out.
  enum class InputKeyAction { none, focusFirstResult, sidebar, clearField };
  InputKeyAction searchInputKeyAction(int key, KeyEventKind kind, int cursorPosition) const;
  Q_INVOKABLE bool searchInputKey(QObject* event, bool released, int cursorPosition);

  // Columns of the result grid for focus moves: ceil((width + 8) / (maxCardWidth + 8)) in 1..100.
  Q_INVOKABLE static int calculateColumnCount(double width, double maxCardWidth);

 signals:
  void viewChanged();
  void textChanged();
  void stateChanged();
  void searchesIdle();
  void focusSearchInputRequested();
  void focusFirstResultRequested();
  void sidebarRequested();
  // The view empties its field (which calls onSearchChanged("")).
  void clearFieldRequested();

 private:
  bool backKeyDown_ = false;  // a back press began in the field
  void setResults(QList<PlexMetadata> results);
  MultiServerProvider* servers() const;
  std::shared_ptr<PlexClient> itemUpdateClient(const QString& serverId) override;
  void updateItemInLists(const QString& ratingKey, const PlexMetadata& item) override;
  void startSearch(QString query);

  QPointer<QQuickItem> view_;
  QPointer<MultiServerProvider> servers_;
  Clock* clock_ = nullptr;
  MediaItemModel* model_;
  QString text_;
  QList<PlexMetadata> results_;
  bool isSearching_ = false;
  bool hasSearched_ = false;
  QString lastSearchedQuery_;
  QString pendingQuery_;
  std::unique_ptr<ClockTimer> debounce_;
  int generation_ = 0;
  int started_ = 0;
  int running_ = 0;
};
