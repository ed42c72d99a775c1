#pragma once
// What every window test of the libraries screen sets up: the two fake servers connected, the
// screen's route on the navigator, a window shown and active (arrows no view takes move the
// focus by direction, as in the application's own window), keyboard mode; and the moves these
// tests share.
#include <QQuickView>
#include <QVariantMap>
#include <memory>

#include "library_fixture.h"

class InputModeTracker;
class LibrariesScreenState;
class QQuickItem;

class LibraryViewsFixture {
 protected:
  explicit LibraryViewsFixture(QString route) : route_(std::move(route)) {}

  static InputModeTracker& input();
  // initTestCase: the navigator's first page and the screen's route.
  void registerRoutes() const;
  // init and cleanup.
  void setUp();
  void tearDown();

  // The screen pushed, once it has chosen a library; null (with a warning) when it did not come.
  LibrariesScreenState* openScreen(const QVariantMap& arguments = {});
  // The screen showing `library`; false when it did not within the bound.
  static bool selectLibrary(LibrariesScreenState* state, const PlexLibrary& library);

  QQuickItem* find(const QString& name) const;
  // Whether the named item holds the focus (itself or inside it): a walk up from the focused
  // item, which stays cheap while the grid holds hundreds of cards.
  bool focused(const QString& name) const;
  // The named items from the focused one up, "<" between: what a failed focus check shows.
  QString focusChain() const;
  // A press and release as the window gets them (gamepad buttons too, which QTest cannot send).
  void key(int k);
  void clickOn(QQuickItem* item);
  void settleFrames();

  std::unique_ptr<LibraryServers> servers_;
  std::unique_ptr<QQuickView> view_;

 private:
  QString route_;
};
