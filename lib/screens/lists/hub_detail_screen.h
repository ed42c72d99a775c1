#pragma once
// The hub page's logic (HubDetailScreen.qml): all items of one hub as a grid, fetched in full
// when the hub has more than it carries, sorted on the device by the options of the hub's
// library section. A failed fetch shows the error and keeps the items shown before.
#include "mixins/screen_capabilities.h"
#include "models/plex_hub.h"
#include "models/plex_sort.h"
#include "widgets/media_item_model.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

class MultiServerProvider;
class PlexClient;

class HubDetailScreenState : public QObject, public Refreshable {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(Refreshable)
  // The hub (PlexHub), as the route hands it over.
  Q_PROPERTY(QVariant hub READ hubValue WRITE setHubValue NOTIFY hubChanged)
  Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY viewChanged)
  Q_PROPERTY(QString title READ title NOTIFY hubChanged)
  Q_PROPERTY(MediaItemModel* model READ model CONSTANT)
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
  Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
  Q_PROPERTY(int itemCount READ itemCount NOTIFY stateChanged)
  // "error", "loading", "empty" or "" (the grid alone); the grid shows whenever there are items.
  Q_PROPERTY(QString contentState READ contentState NOTIFY stateChanged)
  // {key, title, selected} per option.
  Q_PROPERTY(QVariantList sortOptions READ sortOptionsForView NOTIFY sortChanged)
  Q_PROPERTY(int selectedSortIndex READ selectedSortIndex NOTIFY sortChanged)
  Q_PROPERTY(bool isDescending READ isDescending NOTIFY sortChanged)

 public:
  explicit HubDetailScreenState(QObject* parent = nullptr);

  void setServers(MultiServerProvider* servers);
  QQuickItem* view() const { return view_; }
  void setView(QQuickItem* view);
  const PlexHub& hub() const { return hub_; }
  // Takes the hub and starts: its items at once, the full list when it has more, the sorts.
  void setHub(const PlexHub& hub);
  QVariant hubValue() const { return QVariant::fromValue(hub_); }
  void setHubValue(const QVariant& value);
  QString title() const { return hub_.title; }
  MediaItemModel* model() const { return model_; }
  bool isLoading() const { return isLoading_; }
  QString errorMessage() const { return errorMessage_.value_or(QString()); }
  int itemCount() const { return int(items_.size()); }
  QString contentState() const;
  const QList<PlexMetadata>& items() const { return items_; }
  const QList<PlexMetadata>& allItems() const { return allItems_; }
  const QList<PlexSort>& sortOptions() const { return sortOptions_; }
  QVariantList sortOptionsForView() const;
  int selectedSortIndex() const;
  std::optional<PlexSort> selectedSort() const { return selectedSort_; }
  bool isDescending() const { return isDescending_; }

  void refresh() override { startLoadMore(); }
  Q_INVOKABLE void retry() { startLoadMore(); }
  QCoro::Task<> loadMoreItems();
  QCoro::Task<> loadSorts();
  // Resolves once the start's fetches (items and sorts) have finished.
  QCoro::Task<> settled();

  // The sort picker: a picked sort (its default direction, or the current one when it is the
  // current sort), a picked direction, or clear (server order).
  Q_INVOKABLE void pickSort(int index);
  Q_INVOKABLE void pickDirection(bool descending);
  Q_INVOKABLE void clearSort();
  Q_INVOKABLE void handleItemRefresh(const QString& ratingKey);

  static QList<PlexSort> defaultSortOptions();
  // The library section id inside a hub key, or nothing.
  static std::optional<QString> sectionIdOf(const QString& hubKey);
  // `items` ordered by the sort's key (title for keys outside the table), reversed when descending.
  static QList<PlexMetadata> sorted(QList<PlexMetadata> items, const PlexSort& sort, bool descending);

 signals:
  void hubChanged();
  void viewChanged();
  void stateChanged();
  void sortChanged();
  void idle();

 private:
  std::shared_ptr<PlexClient> getClientForHub() const;
  void applySort();
  void startLoadMore();
  void setState(bool loading, std::optional<QString> error);
  void finishWork();

  PlexHub hub_;
  QList<PlexMetadata> allItems_;
  QList<PlexMetadata> items_;
  QList<PlexSort> sortOptions_;
  std::optional<PlexSort> selectedSort_;
  bool isDescending_ = false;
  bool isLoading_ = false;
  std::optional<QString> errorMessage_;
  int running_ = 0;
  MediaItemModel* model_;
  QPointer<QQuickItem> view_;
  QPointer<MultiServerProvider> servers_;
};
