/*
 * Maps a pressed key to the name of an action, without touching focus or pages itself. The checks
 * run from top to bottom and the first match answers; a key that matches none gives an empty
 * string.
 */
#include "screens/home/home_keys.h"

#include "focus/back_key.h"

namespace home_keys {

QString heroAction(int key, int page, int count) {
  if (DpadKeyExtension::isDownKey(key)) return QStringLiteral("firstRow");
  if (DpadKeyExtension::isUpKey(key)) return QStringLiteral("appBar");
  // The ends do not wrap: left on page 0 leaves for the sidebar, and right on the last page is
  // swallowed.
  if (DpadKeyExtension::isLeftKey(key)) return page < 1 ? QStringLiteral("sidebar") : QStringLiteral("previous");
  if (DpadKeyExtension::isRightKey(key)) return page < count - 1 ? QStringLiteral("next") : QStringLiteral("none");
  if (DpadKeyExtension::isSelectKey(key))
    return count > 0 && page >= 0 && page < count ? QStringLiteral("play") : QStringLiteral("none");
  if (DpadKeyExtension::isContextMenuKey(key))
    return count > 0 && page >= 0 && page < count ? QStringLiteral("menu") : QStringLiteral("none");
  return {};
}

QString appBarAction(const QString& button, int key) {
  const bool refresh = button == QLatin1String("refresh");
  const bool together = button == QLatin1String("watchTogether");
  if (DpadKeyExtension::isDownKey(key)) return QStringLiteral("hero");
  if (DpadKeyExtension::isUpKey(key)) return QStringLiteral("none");
  // The buttons stand in the order refresh, watchTogether, user; a name that is neither of the
  // first two is treated as user.
  if (DpadKeyExtension::isLeftKey(key))
    return refresh ? QStringLiteral("sidebar") : together ? QStringLiteral("refresh") : QStringLiteral("watchTogether");
  if (DpadKeyExtension::isRightKey(key))
    return refresh ? QStringLiteral("watchTogether") : together ? QStringLiteral("user") : QStringLiteral("none");
  if (DpadKeyExtension::isSelectKey(key)) return QStringLiteral("activate");
  return {};
}

}  // namespace home_keys
