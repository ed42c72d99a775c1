/*
 * Derives tab positions and tab names from one static table. The list for a mode is a filtered
 * copy that keeps the table's order, indexFor searches that copy, and the lookup by name walks the
 * full table, so a tab needs a row there to be found either way.
 */
#include "screens/navigation_tab.h"

#include "i18n/translations.h"

const QList<NavigationTab>& NavigationTab::all() {
  static const QList<NavigationTab> table{
      {NavigationTabId::discover, true, u'\uE9B2', [] { return t().navigation().home(); }},
      {NavigationTabId::libraries, true, u'\uE04A', [] { return t().navigation().libraries(); }},
      {NavigationTabId::search, true, u'\uE8B6', [] { return t().navigation().search(); }},
      {NavigationTabId::downloads, false, u'\uF090', [] { return t().navigation().downloads(); }},
      {NavigationTabId::settings, false, u'\uE8B8', [] { return t().navigation().settings(); }},
  };
  return table;
}

QList<NavigationTab> NavigationTab::getVisibleTabs(bool isOffline) {
  QList<NavigationTab> visible;
  for (const NavigationTab& tab : all())
    if (!isOffline || !tab.onlineOnly) visible.append(tab);
  return visible;
}

// Downloads gives 3 online but 0 offline, where the three online-only rows are gone; search gives
// -1 offline, so check the result before using it as a list position.
int NavigationTab::indexFor(NavigationTabId id, bool isOffline) {
  const QList<NavigationTab> visible = getVisibleTabs(isOffline);
  for (int i = 0; i < visible.size(); ++i)
    if (visible[i].id == id) return i;
  return -1;
}

QString navigationTabIdName(NavigationTabId id) {
  switch (id) {
    case NavigationTabId::discover: return QStringLiteral("discover");
    case NavigationTabId::libraries: return QStringLiteral("libraries");
    case NavigationTabId::search: return QStringLiteral("search");
    case NavigationTabId::downloads: return QStringLiteral("downloads");
    case NavigationTabId::settings: return QStringLiteral("settings");
  }
  return {};
}

// The match is exact, case included; an unknown or empty name gives nullopt.
std::optional<NavigationTabId> navigationTabIdFromName(const QString& name) {
  for (const NavigationTab& tab : NavigationTab::all())
    if (navigationTabIdName(tab.id) == name) return tab.id;
  return std::nullopt;
}
