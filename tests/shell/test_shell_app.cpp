// The real application module in a window under Xvfb: the screens the application starts on,
// drawn in the light, dark and black (OLED) themes and written as PNG files into the build
// folder (build/screenshots/).
#include "main/app_navigator.h"
#include "main/app_startup.h"
#include "main/main_app_state.h"
#include "providers/theme_provider.h"
#include "services/plex_client.h"
#include "theme/theme_scope.h"

#include "wait_task.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <memory>

Q_DECLARE_METATYPE(ThemeMode)

namespace {
const QString kShots = QStringLiteral(ORBEL_BIN_DIR "/../screenshots");

QQuickItem* findItem(QQuickItem* root, const QString& name) {
  if (!root) return nullptr;
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems())
    if (auto* found = findItem(child, name)) return found;
  return nullptr;
}
}  // namespace

class TestShellApp : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void cleanupTestCase();
  void screensInEachTheme_data();
  void screensInEachTheme();

 private:
  ThemeScope* theme() const;
  void setMode(ThemeMode mode);
  QQuickItem* showRoute(const QString& name, const QVariantMap& arguments);
  void shoot(const QString& name);

  std::unique_ptr<QQuickView> view_;
  QQuickItem* root_ = nullptr;
  std::unique_ptr<PlexClient> client_;
};

void TestShellApp::initTestCase() {
  QDir().mkpath(kShots);
  view_ = std::make_unique<QQuickView>();
  view_->engine()->addImportPath(QStringLiteral(ORBEL_BIN_DIR "/data"));
  QQmlComponent component(view_->engine());
  component.setData("import Orbel\nMain {}\n", QUrl::fromLocalFile(QStringLiteral(ORBEL_BIN_DIR "/data/main.qml")));
  root_ = qobject_cast<QQuickItem*>(component.create());
  QVERIFY2(root_, qPrintable(component.errorString()));
  view_->setContent(QUrl(), &component, root_);
  view_->setResizeMode(QQuickView::SizeRootObjectToView);
  view_->setGeometry(10, 10, 1280, 720);
  view_->show();
  QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
  QTRY_VERIFY(AppStartup::instance().rootStarted());
  QTRY_VERIFY(findItem(root_, QStringLiteral("navigatorStack")));
  PlexConfig config;
  config.baseUrl = QStringLiteral("http://127.0.0.1:9");
  config.token = QStringLiteral("token");
  config.clientIdentifier = QStringLiteral("client");
  client_ = std::make_unique<PlexClient>(config, nullptr, QStringList(), QStringLiteral("server-1"),
                                         QStringLiteral("Living Room"));
}

void TestShellApp::cleanupTestCase() {
  view_.reset();
  client_.reset();
}

ThemeScope* TestShellApp::theme() const {
  return view_->engine()->singletonInstance<ThemeScope*>(qmlTypeId("Orbel", 1, 0, "Theme"));
}

void TestShellApp::setMode(ThemeMode mode) {
  theme()->setAnimated(false);
  wait(MainAppState::instance().themeProvider()->setThemeMode(mode));
}

QQuickItem* TestShellApp::showRoute(const QString& name, const QVariantMap& arguments) {
  AppNavigator::instance().resetTo(name, arguments);
  return AppNavigator::instance().currentPage();
}

void TestShellApp::shoot(const QString& name) {
  // Once the page transition is over (software GL draws slowly: frames, not the clock, drive
  // the animations).
  QQuickItem* stack = findItem(root_, QStringLiteral("navigatorStack"));
  QTRY_VERIFY_WITH_TIMEOUT(!stack->property("busy").toBool(), 10000);
  QTest::qWait(100);
  const QImage image = view_->grabWindow();
  QVERIFY(!image.isNull());
  QVERIFY(image.save(kShots + u'/' + name + QStringLiteral(".png")));
}

void TestShellApp::screensInEachTheme_data() {
  QTest::addColumn<ThemeMode>("mode");
  QTest::addColumn<QRgb>("background");
  QTest::newRow("light") << ThemeMode::light << 0xFFF7F7F8u;
  QTest::newRow("dark") << ThemeMode::dark << 0xFF0E0F12u;
  QTest::newRow("oled") << ThemeMode::oled << 0xFF000000u;
}

void TestShellApp::screensInEachTheme() {
  QFETCH(ThemeMode, mode);
  QFETCH(QRgb, background);
  const QString tag = QString::fromLatin1(QTest::currentDataTag());
  setMode(mode);
  QCOMPARE(theme()->background().rgba(), background);

  QQuickItem* main = showRoute(QStringLiteral("/main"), {{QStringLiteral("isOfflineMode"), true}});
  QVERIFY(main);
  shoot(QStringLiteral("main_offline_") + tag);
  const QImage offline = view_->grabWindow();
  // The page follows the theme: its background is the theme's.
  QCOMPARE(offline.pixel(offline.width() - 5, offline.height() / 2) | 0xFF000000u, background);

  showRoute(QStringLiteral("/main"), {{QStringLiteral("client"), QVariant::fromValue<QObject*>(client_.get())}});
  shoot(QStringLiteral("main_online_") + tag);
  showRoute(QStringLiteral("/auth"), {});
  shoot(QStringLiteral("auth_") + tag);
}

QTEST_MAIN(TestShellApp)
#include "test_shell_app.moc"
