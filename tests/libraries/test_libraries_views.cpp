// The libraries screen in a real window against the two fake servers: each tab, the filter,
// sort and management sheets and the folder tree, in light and dark at two sizes.
#include "focus/input_mode_tracker.h"
#include "library_fixture.h"
#include "main/app_navigator.h"
#include "main/main_app_state.h"
#include "screens/libraries/libraries_screen.h"
#include "screens/libraries/tabs/library_browse_tab.h"
#include "signin_test_util.h"
#include "utils/image_provider.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

namespace {

InputModeTracker& input() { return MainAppState::instance().inputModeTracker(); }
const QString kRoute = QStringLiteral("/libraries_under_test");

}  // namespace

class TestLibrariesViews : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void screenshots_data();
  void screenshots();

 private:
  LibrariesScreenState* open();
  QQuickItem* find(const QString& name) { return findInWindow(view_.get(), name); }
  bool focused(const QString& name) {
    QQuickItem* item = find(name);
    return item && item->hasActiveFocus();
  }
  void key(int key) { QTest::keyClick(view_.get(), Qt::Key(key)); }
  void settleFrames() {
    QSignalSpy frames(view_.get(), &QQuickWindow::frameSwapped);
    view_->update();
    QTRY_VERIFY(frames.size() >= 2 || (view_->update(), false));
    QCoreApplication::sendPostedEvents();
  }
  std::unique_ptr<LibraryServers> servers_;
  std::unique_ptr<QQuickView> view_;
};

void TestLibrariesViews::initTestCase() {
  AppNavigator& nav = AppNavigator::instance();
  nav.registerRoute(AppNavigator::kFirstRoute, QStringLiteral("Rectangle"), QStringLiteral("QtQuick"));
  nav.registerRoute(kRoute, QStringLiteral("LibrariesScreen"));
}

void TestLibrariesViews::init() {
  servers_ = std::make_unique<LibraryServers>();
  QVERIFY(servers_->connect());
  view_ = showView(kShellQml);
  QVERIFY(view_);
  view_->engine()->addImageProvider(QLatin1String(OrbelImageProvider::kProviderId), new OrbelImageProvider());
  input().setMode(InputMode::keyboard);
}

void TestLibrariesViews::cleanup() {
  AppNavigator::instance().resetTo();
  view_.reset();
  LibraryServers::disconnect();
  servers_.reset();
  input().setMode(InputMode::pointer);
}

LibrariesScreenState* TestLibrariesViews::open() {
  AppNavigator::instance().pushNamed(kRoute, {});
  QQuickItem* page = nullptr;
  if (!QTest::qWaitFor([&] { return (page = find(QStringLiteral("librariesScreen"))) != nullptr; })) return nullptr;
  auto* state = qobject_cast<LibrariesScreenState*>(page->property("controller").value<QObject*>());
  if (!state || !QTest::qWaitFor([&] { return !state->selectedLibraryGlobalKey().isEmpty(); })) return nullptr;
  return state;
}

void TestLibrariesViews::screenshots_data() {
  addThemeAndSizeRows();
}

void TestLibrariesViews::screenshots() {
  QFETCH(QString, theme);
  QFETCH(QSize, size);
  view_->resize(size);
  setThemeMode(view_.get(), theme);
  const QString suffix = theme + QLatin1Char('_') + QString::number(size.width());
  // Long German titles.
  QStringList titles;
  for (int i = 0; i < 120; ++i)
    titles.append(QStringLiteral("%1 Donaudampfschifffahrtsgesellschaftskapitänswitwe Folge %2").arg(QChar('A' + i * 26 / 120)).arg(i));
  servers_->setMovieTitles(titles);
  LibrariesScreenState* state = open();
  QVERIFY(state);
  state->loadLibraryByKey(servers_->movieLibrary().globalKey());
  QTRY_COMPARE(state->selectedLibraryGlobalKey(), servers_->movieLibrary().globalKey());
  const QStringList tabs{"recommended", "browse", "collections", "playlists"};
  for (int i = 0; i < 4; ++i) {
    state->tabs()->setCurrentIndex(i);
    QTest::qWait(600);
    saveArtifact(view_.get(), QStringLiteral("tab_%1_").arg(tabs[i]) + suffix);
  }
  state->tabs()->setCurrentIndex(1);
  QTest::qWait(300);
  find(QStringLiteral("filtersChip"))->forceActiveFocus();
  key(Qt::Key_Return);
  QTest::qWait(500);
  saveArtifact(view_.get(), QStringLiteral("sheet_filters_") + suffix);
  key(Qt::Key_Escape);
  QTest::qWait(300);
  find(QStringLiteral("sortChip"))->forceActiveFocus();
  key(Qt::Key_Return);
  QTest::qWait(500);
  saveArtifact(view_.get(), QStringLiteral("sheet_sort_") + suffix);
  key(Qt::Key_Escape);
  QTest::qWait(300);
  find(QStringLiteral("manageLibrariesButton"))->forceActiveFocus();
  key(Qt::Key_Return);
  QTest::qWait(500);
  saveArtifact(view_.get(), QStringLiteral("sheet_manage_") + suffix);
  key(Qt::Key_Escape);
  QTest::qWait(300);
  // The folder tree of the show library, one folder open.
  state->loadLibraryByKey(servers_->showLibrary().globalKey());
  QTRY_COMPARE(state->selectedLibraryGlobalKey(), servers_->showLibrary().globalKey());
  state->tabs()->setCurrentIndex(1);
  QQuickItem* browse = nullptr;
  QTRY_VERIFY((browse = find(QStringLiteral("libraryBrowseTab"))) && browse->isVisible());
  auto* ctl = qobject_cast<LibraryBrowseTabState*>(browse->property("controller").value<QObject*>());
  QVERIFY(ctl);
  QTRY_VERIFY(!ctl->isLoading());
  ctl->applyGrouping(QStringLiteral("folders"));
  QTRY_VERIFY(find(QStringLiteral("folderRow_0")));
  find(QStringLiteral("folderList"))->forceActiveFocus();
  key(Qt::Key_Return);
  QTRY_VERIFY(find(QStringLiteral("folderRow_0-0")));
  QTest::qWait(300);
  saveArtifact(view_.get(), QStringLiteral("folders_") + suffix);
  ctl->applyGrouping(QStringLiteral("shows"));
  setThemeMode(view_.get(), QStringLiteral("light"));
}

int runLibrariesViewTests(int argc, char** argv) {
  TestLibrariesViews test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_libraries_views.moc"
