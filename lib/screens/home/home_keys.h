#pragma once
// Where the keys lead from the carousel and from the app bar's three buttons (key-down and
// key-repeat only). The view carries the answer out; every key named here counts as handled.
#include <QString>

namespace home_keys {

// The carousel with `page` of `count` shown: "firstRow", "appBar", "sidebar", "previous",
// "next", "play", "menu" (the page's item menu), "none" (handled, nothing moves) or "" (not
// handled).
QString heroAction(int key, int page, int count);

// An app-bar button ("refresh", "watchTogether", "user"): "hero", "sidebar", "refresh",
// "watchTogether", "user" (focus that button), "activate", "none" or "".
QString appBarAction(const QString& button, int key);

}  // namespace home_keys
