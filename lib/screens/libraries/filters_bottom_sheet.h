#pragma once
// The filter sheet's logic: the section's filters (yes/no filters first), a working copy of
// the chosen values, and a second page with one filter's values fetched from the server on
// demand. Every change reports the whole new map at once and closes the sheet.
#include "models/plex_filter.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QCoro/QCoroTask>
#include <QtQml/qqmlregistration.h>

class MultiServerProvider;
class PlexClient;

class FiltersBottomSheetState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // Set by the opener: filters as {filter, filterType, key, title, type}, the chosen values
  // and the server that lists the values.
  Q_PROPERTY(QVariantList filters READ filtersInput WRITE setFilters NOTIFY changed)
  Q_PROPERTY(QVariantMap selectedFilters READ selectedFilters WRITE setSelectedFilters NOTIFY changed)
  Q_PROPERTY(QString serverId MEMBER serverId_ NOTIFY changed)
  // The list shown: {title, isBoolean, isOn, value} per filter, yes/no filters first.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
  Q_PROPERTY(bool hasWorkingFilters READ hasWorkingFilters NOTIFY changed)
  // The value page: its filter's title ("" on the filter list), its values {title, selected}
  // and whether "All" is selected.
  Q_PROPERTY(QString currentFilterTitle READ currentFilterTitle NOTIFY changed)
  Q_PROPERTY(bool showingValues READ showingValues NOTIFY changed)
  Q_PROPERTY(bool isLoadingValues READ isLoadingValues NOTIFY changed)
  Q_PROPERTY(QVariantList values READ values NOTIFY changed)
  Q_PROPERTY(bool allSelected READ allSelected NOTIFY changed)

 public:
  explicit FiltersBottomSheetState(QObject* parent = nullptr);
  void setServers(MultiServerProvider* servers);

  QVariantList filtersInput() const { return filtersInput_; }
  void setFilters(const QVariantList& filters);
  QVariantMap selectedFilters() const { return working_; }
  void setSelectedFilters(const QVariantMap& filters);
  QVariantList rows() const;
  bool hasWorkingFilters() const { return !working_.isEmpty(); }
  QString currentFilterTitle() const { return current_ >= 0 ? sorted_[current_].title : QString(); }
  bool showingValues() const { return current_ >= 0; }
  bool isLoadingValues() const { return isLoadingValues_; }
  QVariantList values() const;
  bool allSelected() const;
  const QList<PlexFilter>& sortedFilters() const { return sorted_; }

  // A row of the filter list: a yes/no filter switches, any other opens its values.
  Q_INVOKABLE void selectRow(int row);
  Q_INVOKABLE void clearAll();
  Q_INVOKABLE void goBack();
  // -1 is "All".
  Q_INVOKABLE void selectValue(int index);
  QCoro::Task<> loadFilterValues(int row);

  static bool isBooleanFilter(const PlexFilter& filter) { return filter.filterType == QLatin1String("boolean"); }
  // The value a filter value's key carries for the filter named `filterName`.
  static QString extractFilterValue(const QString& key, const QString& filterName);
  // Yes/no filters first, each group in the server's order.
  static QList<PlexFilter> sortFilters(const QList<PlexFilter>& filters);

 signals:
  void changed();
  // The whole new map; the sheet closes after it.
  void filtersChanged(const QVariantMap& filters);
  void closeRequested();

 private:
  void applyFilters();
  QVariantList filtersInput_;
  QList<PlexFilter> sorted_;
  QVariantMap working_;
  QString serverId_;
  int current_ = -1;
  QList<PlexFilterValue> values_;
  bool isLoadingValues_ = false;
  int valuesRequest_ = 0;
  QPointer<MultiServerProvider> servers_;
};

// The sort sheet's logic: the options, the chosen one and its direction. Picking an option
// reports it (its default direction unless it is the current one) and keeps the sheet open;
// picking a direction reports and closes; clear reports and keeps it open.
class SortBottomSheetState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // {key, title, ...} per option, the option in effect (-1: none) and its direction.
  Q_PROPERTY(QVariantList sortOptions MEMBER options_ NOTIFY changed)
  Q_PROPERTY(int selectedIndex READ selectedIndex WRITE setSelectedIndex NOTIFY changed)
  Q_PROPERTY(bool isDescending READ isDescending WRITE setDescending NOTIFY changed)
  // The row that takes the first focus: the one in effect at opening, else the first.
  Q_PROPERTY(int initialFocusIndex READ initialFocusIndex NOTIFY changed)

 public:
  explicit SortBottomSheetState(QObject* parent = nullptr) : QObject(parent) {}
  int selectedIndex() const { return current_; }
  void setSelectedIndex(int index);
  bool isDescending() const { return descending_; }
  void setDescending(bool descending);
  int initialFocusIndex() const { return initial_ >= 0 ? initial_ : 0; }

  Q_INVOKABLE void selectOption(int index);
  // Left/right on the selected row, or a direction button.
  Q_INVOKABLE void changeDirection(int index, bool descending);
  Q_INVOKABLE void clear();

 signals:
  void changed();
  void sortChanged(int index, bool descending);
  void cleared();
  void closeRequested();

 private:
  QVariantList options_;
  int current_ = -1;
  int initial_ = -1;
  bool initialSet_ = false;
  bool descending_ = false;
};
