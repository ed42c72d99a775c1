#pragma once
// The Recommended tab: the library's continue-watching items as a first row, then the
// server's recommendation rows for the section (its own continue-watching or on-deck rows
// left out), each a hub row; Up and Down move between rows.
#include "mixins/item_updatable.h"
#include "models/plex_hub.h"
#include "screens/libraries/tabs/library_tab_base.h"

class HomeRowsModel;

class LibraryRecommendedTabState : public BaseLibraryTabState, public ItemUpdatable {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(Refreshable ItemUpdatable)
  Q_PROPERTY(HomeRowsModel* rows READ rows CONSTANT)
 public:
  static inline const QString kContinueWatchingId = QStringLiteral("_library_continue_watching_");

  explicit LibraryRecommendedTabState(QObject* parent = nullptr);
  HomeRowsModel* rows() const { return rows_; }
  int itemCount() const override;
  QString emptyMessage() const override;
  int emptyIcon() const override { return 0xE9D2; }
  const QList<PlexHub>& hubs() const { return hubs_; }

  // The row to focus for a vertical move from `row`: -1 not handled (up from the first row:
  // the row runs its up callback), the same row when nothing moves (down from the last).
  Q_INVOKABLE int verticalTarget(int row, bool up) const;
  Q_INVOKABLE void handleItemRefresh(const QString& ratingKey) { updateItem(ratingKey, serverId()); }
  static int getHubIcon(const PlexHub& hub);
  // The server's hubs without its own continue-watching and on-deck rows.
  static QList<PlexHub> keepRecommendationHubs(const QList<PlexHub>& hubs);

 protected:
  QString tabName() const override;
  QCoro::Task<> loadData() override;
  void commitLoaded() override;
  void clearItems() override;
  std::shared_ptr<PlexClient> itemUpdateClient(const QString& serverId) override;
  void updateItemInLists(const QString& ratingKey, const PlexMetadata& item) override;

 private:
  void publish();
  HomeRowsModel* rows_;
  QList<PlexHub> hubs_;
  QList<PlexHub> pending_;
  int nextHandle_ = 1;
};
