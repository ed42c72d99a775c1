/*
 * Gives each sign-in test storage of its own and a fake account, and drives QML views in a real
 * window. SigninEnv opens a StorageService over a temporary preferences file and a randomly named
 * credential store, then starts the account service. showView turns QML text into an exposed
 * window, in which items are found by object name and clicked at their centre. Pictures are taken
 * from that window, whole or cut to one item, and decodeQr hands one to an outside program. The
 * theme belongs to the application's shared state, so a mode set for one view outlasts it.
 */
#include "signin_test_util.h"

#include "main/main_app_state.h"
#include "main/theme_scope.h"
#include "providers/theme_provider.h"
#include "services/credential_store.h"
#include "services/preferences_store.h"
#include "wait_task.h"

#include <QDir>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QUuid>

// Pages change with PageStack.Immediate, so a test has no transition to wait out. The stack
// attaches itself to Navigator once completed, so routes can be opened only after the view has
// loaded.
const QByteArray kShellQml = R"(
import QtQuick
import Orbel
Item {
    PageStack {
        id: stack
        objectName: "navigatorStack"
        anchors.fill: parent
        focus: true
        function pushPage(component, properties) { return stack.push(component, properties, PageStack.Immediate) }
        function replacePage(component, properties) { return stack.replace(component, properties, PageStack.Immediate) }
        function resetPages(component, properties) {
            return stack.reset(component, properties, PageStack.Immediate)
        }
        function popPage() { stack.pop(PageStack.Immediate); return null }
        Component.onCompleted: Navigator.attach(stack)
    }
    NoticeHost { objectName: "noticeHost"; anchors.fill: parent }
}
)";

SigninEnv::SigninEnv() {
  prefs = std::make_unique<PreferencesStore>(dir.filePath("preferences.ini"));
  // The random suffix keeps one environment's credentials apart from those of another test or a
  // parallel run.
  storage = std::make_unique<StorageService>(std::make_unique<CredentialStore>(
      QStringLiteral("orbel-signin-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces)));
  wait(storage->initializeWith(prefs.get()));
  account.start();
  account.setHomeUsers(threeUserHome());
}

SigninEnv::~SigninEnv() {
  // Cleared while the storage still exists: the store's name is random, so no later run would find
  // these entries to remove them. The reset then ends the storage before the account, which as the
  // last member is destroyed first.
  wait(storage->clearCredentials());
  storage.reset();
}

nlohmann::json threeUserHome() {
  return {{"id", 7},
          {"name", "Home"},
          {"users",
           {{{"id", 1}, {"uuid", "admin-uuid"}, {"title", "Alice"}, {"admin", true}, {"restricted", true}},
            {{"id", 2}, {"uuid", "kid-uuid"}, {"title", "Kid"}, {"protected", true}, {"restricted", true}},
            {{"id", 3},
             {"uuid", "guest-uuid"},
             {"title", "Guest"},
             {"friendlyName", "Visitor"},
             {"restricted", true}}}}};
}

nlohmann::json oneServerResources(const QString& name) {
  using testing_support::FakeAccountService;
  return nlohmann::json::array(
      {FakeAccountService::serverResource(name, QStringLiteral("server-1"), QStringLiteral("server-token"),
                                          nlohmann::json::array({FakeAccountService::connection(
                                              "http", "127.0.0.1", 32400, "http://127.0.0.1:32400", true)}))});
}

// Searches depth first and returns the first match, or null. Visual children and QObject children
// are both walked, because an item's visual parent and its owner can differ. A matching object
// that is no item is passed over, but its children are still searched.
QQuickItem* findItem(QObject* root, const QString& name) {
  if (!root) return nullptr;
  if (root->objectName() == name) {
    if (auto* item = qobject_cast<QQuickItem*>(root)) return item;
  }
  if (auto* item = qobject_cast<QQuickItem*>(root))
    for (QQuickItem* child : item->childItems())
      if (auto* found = findItem(child, name)) return found;
  for (QObject* child : root->children())
    if (auto* found = findItem(child, name)) return found;
  return nullptr;
}

QQuickItem* findInWindow(QQuickWindow* window, const QString& name) { return findItem(window->contentItem(), name); }

// The item must exist and have its final place and size, since the click goes to its centre as
// laid out now.
void click(QQuickWindow* window, QQuickItem* item) {
  const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
}

void addThemeAndSizeRows() {
  QTest::addColumn<QString>("theme");
  QTest::addColumn<QSize>("size");
  QTest::newRow("light 1280") << "light" << QSize(1280, 720);
  QTest::newRow("dark 1280") << "dark" << QSize(1280, 720);
  QTest::newRow("light 1920") << "light" << QSize(1920, 1080);
  QTest::newRow("dark 1920") << "dark" << QSize(1920, 1080);
}

void setThemeMode(QQuickView* view, const QString& mode) {
  auto* scope = view->engine()->singletonInstance<ThemeScope*>(qmlTypeId("Orbel", 1, 0, "Theme"));
  // Animation goes off before the mode changes; the other way round, the change could start a
  // colour transition and a picture could catch mixed colours.
  if (scope) scope->setAnimated(false);
  ThemeProvider* provider = MainAppState::instance().themeProvider();
  provider->setThemeModeByName(mode);
  // Drawn in the new colours (nothing animates them).
  if (view->isExposed()) (void)nextFrame(view);
}

// For Latin-1 text: toLatin1 turns other characters into 0.
void typeText(QWindow* window, const QString& text) {
  for (QChar c : text) QTest::keyClick(window, c.toLatin1());
}

std::unique_ptr<QQuickView> showView(const QByteArray& qml, QSize size) {
  auto view = std::make_unique<QQuickView>();
  view->engine()->addImportPath(QStringLiteral(ORBEL_BIN_DIR "/data"));
  // The root follows the window, so the requested size is also the width the page's layout sees.
  view->setResizeMode(QQuickView::SizeRootObjectToView);
  QQmlComponent component(view->engine());
  component.setData(qml, QUrl(QStringLiteral("file:///signin_test.qml")));
  if (component.isError()) qWarning() << component.errors();
  auto* root = qobject_cast<QQuickItem*>(component.create());
  if (!root) return nullptr;
  view->setContent(QUrl(), &component, root);
  view->resize(size);
  view->show();
  if (!QTest::qWaitForWindowExposed(view.get())) return nullptr;
  return view;
}

QString saveArtifact(QQuickWindow* window, const QString& name) {
  QDir().mkpath(QStringLiteral(ORBEL_ARTIFACT_DIR));
  const QString path = QDir(QStringLiteral(ORBEL_ARTIFACT_DIR)).filePath(name + QStringLiteral(".png"));
  window->grabWindow().save(path);
  return path;
}

QImage grabItem(QQuickWindow* window, QQuickItem* item) {
  const QImage whole = window->grabWindow();
  // Scene coordinates are logical and the picture's are device pixels: at ratio 2, an item 200
  // wide at x 10 is cut from pixel 20, 400 wide.
  const qreal ratio = whole.devicePixelRatio();
  const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  return whole.copy(QRect((rect.topLeft() * ratio).toPoint(), (rect.size() * ratio).toSize()));
}

QString decodeQr(const QImage& image) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("qr.png"));
  image.save(path);
  QProcess zbar;
  zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), path});
  // Also false when zbarimg cannot be started, so a machine without it yields an empty text.
  if (!zbar.waitForFinished(30000)) return QString();
  return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}
