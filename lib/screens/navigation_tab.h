#pragma once
// The one table of the shell's five tabs, shared by the main screen and the side rail, and the
// tab indices of the online and offline tab sets. A tab index is always a position in the
// visible list of the current mode (online five tabs, offline Downloads and Settings).
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <optional>

enum class NavigationTabId { discover, libraries, search, downloads, settings };
inline size_t qHash(NavigationTabId id, size_t seed = 0) { return ::qHash(int(id), seed); }

struct NavigationTab {
  NavigationTabId id;
  bool onlineOnly;  // hidden offline
  char16_t icon;    // glyph of the rounded symbol font
  QString (*getLabel)();  // read from the current translations at every use

  static const QList<NavigationTab>& all();
  static QList<NavigationTab> getVisibleTabs(bool isOffline);
  // The index of `id` among the visible tabs of that mode; -1 when it is not visible.
  static int indexFor(NavigationTabId id, bool isOffline);
};

// "discover", "libraries", "search", "downloads", "settings".
QString navigationTabIdName(NavigationTabId id);
std::optional<NavigationTabId> navigationTabIdFromName(const QString& name);
