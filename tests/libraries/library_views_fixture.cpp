/*
 * Runs the libraries screen in a real window against the two fake servers and drives it with key
 * and mouse events. registerRoutes() has to come before openScreen(), which pushes the route into
 * the window that setUp() showed. Navigator, input mode and connections belong to shared objects,
 * so tearDown() puts them back for the next test. The helpers that find items or send input need
 * the live view_.
 */
#include "library_views_fixture.h"

#include "focus/input_mode_tracker.h"
#include "main/app_navigator.h"
#include "main/main_app_state.h"
#include "next_frame.h"
#include "screens/libraries/libraries_screen.h"
#include "signin_test_util.h"
#include "test_time.h"
#include "widgets/image_provider.h"

#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

namespace {
// The test shell with the application window's own last word on arrows: the nearest focus stop
// in their direction.
QByteArray shellQml() {
  QByteArray qml = kShellQml;
  const QByteArray anchor = "        focus: true\n";
  const qsizetype at = qml.indexOf(anchor);
  if (at < 0) qFatal("the test shell has changed: no stack focus line");
  // Inserted right behind the anchor line, the handler lands in the same QML item as the focus
  // line. Without the anchor the run aborts above, as arrows would otherwise silently go nowhere.
  qml.insert(at + anchor.size(), "        Keys.onPressed: (event) => FocusUtils.moveFocus(event)\n");
  return qml;
}
}  // namespace

InputModeTracker& LibraryViewsFixture::input() { return MainAppState::instance().inputModeTracker(); }

void LibraryViewsFixture::registerRoutes() const {
  AppNavigator& nav = AppNavigator::instance();
  nav.registerRoute(AppNavigator::kFirstRoute, QStringLiteral("Rectangle"), QStringLiteral("QtQuick"));
  nav.registerRoute(route_, QStringLiteral("LibrariesScreen"));
}

// A failing check leaves this function at once, with later members still unset; tearDown() copes,
// since resetting an empty pointer does nothing.
void LibraryViewsFixture::setUp() {
  servers_ = std::make_unique<LibraryServers>();
  QVERIFY(servers_->connect());
  view_ = showView(shellQml());
  QVERIFY(view_);
  // The active window, as the user's is: directional moves go by the focus window.
  view_->requestActivate();
  QVERIFY(QTest::qWaitForWindowActive(view_.get()));
  // The engine takes ownership of the provider and dies with the view, so each new view needs a
  // fresh one, added before the screen is opened.
  view_->engine()->addImageProvider(QLatin1String(OrbelImageProvider::kProviderId), new OrbelImageProvider());
  input().setMode(InputMode::keyboard);
}

// Undoes setUp() from the screen down: the navigator is reset while the window exists, the view
// goes next, and the clients are disconnected before their servers are destroyed.
void LibraryViewsFixture::tearDown() {
  AppNavigator::instance().resetTo();
  view_.reset();
  LibraryServers::disconnect();
  servers_.reset();
  input().setMode(InputMode::pointer);
}

LibrariesScreenState* LibraryViewsFixture::openScreen(const QVariantMap& arguments) {
  AppNavigator::instance().pushNamed(route_, arguments);
  QQuickItem* page = nullptr;
  // Bounds wide enough for two busy cores, raised with the suite's factor.
  const int bound = testing_support::scaledWaitMs(20000);
  // The condition also stores the item it finds, so page is set once the wait succeeds. The second
  // wait below has the same bound again, not the remainder.
  if (!QTest::qWaitFor([&] { return (page = find(QStringLiteral("librariesScreen"))) != nullptr; }, bound)) {
    qWarning("the libraries screen did not come");
    return nullptr;
  }
  // A missing or different controller gives null here and ends in the same warning as a selection
  // that never came.
  auto* state = qobject_cast<LibrariesScreenState*>(page->property("controller").value<QObject*>());
  if (!state || !QTest::qWaitFor([&] { return !state->selectedLibraryGlobalKey().isEmpty(); }, bound)) {
    qWarning("no library was selected");
    return nullptr;
  }
  return state;
}

bool LibraryViewsFixture::selectLibrary(LibrariesScreenState* state, const PlexLibrary& library) {
  state->loadLibraryByKey(library.globalKey());
  // Waits for the selected key only; the library's items may still be loading when this returns
  // true.
  return QTest::qWaitFor([&] { return state->selectedLibraryGlobalKey() == library.globalKey(); },
                         testing_support::scaledWaitMs(20000));
}

QQuickItem* LibraryViewsFixture::find(const QString& name) const { return findInWindow(view_.get(), name); }

QString LibraryViewsFixture::focusChain() const {
  QStringList names;
  // Goes from the innermost item outwards and skips unnamed ones; without a focused item the
  // result is empty.
  for (QQuickItem* item = view_->activeFocusItem(); item; item = item->parentItem())
    if (!item->objectName().isEmpty()) names.append(item->objectName());
  return names.join(QLatin1Char('<'));
}

bool LibraryViewsFixture::focused(const QString& name) const {
  for (QQuickItem* item = view_->activeFocusItem(); item; item = item->parentItem())
    if (item->objectName() == name) return true;
  return false;
}

void LibraryViewsFixture::key(int k) {
  for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
    QKeyEvent event(type, k, Qt::NoModifier);
    // sendEvent() delivers at once, so the handlers have run when key() returns and the event can
    // live on the stack.
    QCoreApplication::sendEvent(view_.get(), &event);
  }
}

void LibraryViewsFixture::clickOn(QQuickItem* item) {
  QVERIFY(item);
  // The item's centre in window coordinates, so whatever lies on top at that point gets the click.
  // The item has to be inside the window.
  const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
  QTest::mouseClick(view_.get(), Qt::LeftButton, {}, at);
}

void LibraryViewsFixture::settleFrames() {
  for (int i = 0; i < 2; ++i) QVERIFY(nextFrame(view_.get()));
  // Delivers what the two frames have posted, so that deferred work is done before the test goes
  // on.
  QCoreApplication::sendPostedEvents();
}
