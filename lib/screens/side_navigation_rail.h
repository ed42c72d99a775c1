#pragma once
// The side rail's state: expanded (220 wide) while always-open is set, the pointer is over it or
// focus was sent to it, else collapsed (80 wide); leaving with the pointer collapses it only
// after 150 ms, so a quick return keeps it open. It lists the visible libraries of all servers
// (hidden ones left out; server names shown under titles that repeat) and remembers, in its
// focus memory (a node per entry key), the entry that held focus last.
#include "focus/focus_memory.h"
#include "models/plex_library.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>

class LibrariesProvider;
class HiddenLibrariesProvider;

class SideNavigationRailState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool alwaysExpanded READ alwaysExpanded WRITE setAlwaysExpanded NOTIFY changed)
  Q_PROPERTY(bool isSidebarFocused READ isSidebarFocused WRITE setSidebarFocused NOTIFY changed)
  Q_PROPERTY(bool isHovered READ isHovered NOTIFY changed)
  Q_PROPERTY(bool shouldExpand READ shouldExpand NOTIFY changed)
  Q_PROPERTY(int railWidth READ railWidth NOTIFY changed)
  Q_PROPERTY(bool librariesExpanded READ librariesExpanded WRITE setLibrariesExpanded NOTIFY changed)
  // [{key, title, serverName (shown only for repeated titles), icon}]
  Q_PROPERTY(QVariantList libraries READ libraries NOTIFY librariesChanged)
  Q_PROPERTY(bool librariesLoading READ librariesLoading NOTIFY librariesChanged)
  Q_PROPERTY(QString lastFocusedKey READ lastFocusedKey NOTIFY lastFocusedKeyChanged)
  // Nodes by entry key: "home", "libraries", "search", "downloads", "settings" and each
  // library's global key.
  Q_PROPERTY(FocusMemoryTracker* focusMemory READ focusMemory CONSTANT)

 public:
  static constexpr int kCollapsedWidth = 80;
  static constexpr int kExpandedWidth = 220;
  static constexpr int kCollapseDelayMs = 150;

  explicit SideNavigationRailState(QObject* parent = nullptr);
  // Over given holders (tests); the default follows the application root's.
  SideNavigationRailState(LibrariesProvider* libraries, HiddenLibrariesProvider* hidden, QObject* parent = nullptr);

  bool alwaysExpanded() const { return alwaysExpanded_; }
  void setAlwaysExpanded(bool value);
  bool isSidebarFocused() const { return sidebarFocused_; }
  void setSidebarFocused(bool value);
  bool isHovered() const { return hovered_; }
  bool shouldExpand() const { return alwaysExpanded_ || hovered_ || sidebarFocused_; }
  int railWidth() const { return shouldExpand() ? kExpandedWidth : kCollapsedWidth; }
  bool librariesExpanded() const { return librariesExpanded_; }
  void setLibrariesExpanded(bool value);
  QVariantList libraries() const { return libraries_; }
  bool librariesLoading() const;
  QString lastFocusedKey() const { return focusMemory_.lastFocusedKeyText(); }
  FocusMemoryTracker* focusMemory() { return &focusMemory_; }
  // Focuses the entry of `targetKey` when it can take focus, else the entry focused last, else
  // Home; answers whether one of them took it.
  Q_INVOKABLE bool focusActiveItem(const QString& targetKey = QString());

  Q_INVOKABLE void hoverEnter();
  Q_INVOKABLE void hoverExit();
  // Follows the pointer entering and leaving `window`: a pointer that left the window ends the
  // rail's hover, and a hover reported while the pointer is outside (the scene redelivers the
  // last position when it changes under it) opens nothing.
  Q_INVOKABLE void watchWindow(QObject* window);
  // A choice made or a press beside the rail: it collapses now, though the pointer may still be
  // over it, until the pointer enters again.
  Q_INVOKABLE void dismiss();
  // Asks the libraries holder to load again (after a new library order).
  Q_INVOKABLE void reloadLibraries();

  // Milliseconds now; the collapse is timed on it (tests set their own).
  std::function<qint64()> now;
  // The collapse check that the timer runs; collapses once the delay has passed.
  void checkCollapse();

  static int libraryIcon(const QString& type);
  // The rail's entries for these libraries: hidden ones left out, server names under repeated titles.
  static QVariantList libraryItems(const QList<PlexLibrary>& libraries, const QStringList& hidden);

 signals:
  void changed();
  void librariesChanged();
  void lastFocusedKeyChanged();

 private:
  void rebuildLibraries();
  bool eventFilter(QObject* watched, QEvent* event) override;

  FocusMemoryTracker focusMemory_{QStringLiteral("nav"), {}};
  LibrariesProvider* librariesProvider_ = nullptr;
  HiddenLibrariesProvider* hiddenProvider_ = nullptr;
  bool alwaysExpanded_ = false;
  bool sidebarFocused_ = false;
  bool hovered_ = false;
  bool pointerInWindow_ = true;
  QPointer<QObject> window_;
  bool librariesExpanded_ = true;
  QVariantList libraries_;
  bool shownLoading_ = false;
  QTimer collapseTimer_;
  qint64 collapseAt_ = -1;
};
