// The application shell's parts, each over real components: the theme and its holder, the
// display-settings holder over the real settings store, the notices and dialogs in a window,
// the navigator over the real page stack with the route observer, the pointer guard, the image
// cache and the licence registry.
#include "database/app_database.h"
#include "focus/input_mode_tracker.h"
#include "main/main_app_state.h"
#include "main/page_stack.h"
#include "i18n/locale_settings.h"
#include "providers/download_provider.h"
#include "providers/offline_mode_provider.h"
#include "services/connectivity_monitor.h"
#include "services/multi_server_manager.h"
#include "services/offline_watch_sync_service.h"
#include "providers/playback_state_provider.h"
#include "providers/shader_provider.h"
#include "services/download_manager_service.h"
#include "services/download_storage_service.h"
#include "services/gamepad_service.h"
#include "services/plex_api_cache.h"
#include "watch_together/watch_together_provider.h"
#include "i18n/translations.h"
#include "main/app_navigator.h"
#include "main/app_startup.h"
#include "main/route_observer.h"
#include "providers/settings_provider.h"
#include "providers/theme_provider.h"
#include "services/preferences_store.h"
#include "services/settings_service.h"
#include "theme/mono_theme.h"
#include "theme/platform_brightness.h"
#include "main/theme_scope.h"
#include "utils/dialogs.h"
#include "utils/image_cache.h"
#include "widgets/image_provider.h"
#include "utils/license_registry.h"
#include "utils/snackbar_helper.h"
#include "widgets/asset_image.h"

#include "contrast.h"
#include "next_frame.h"
#include "posted_work.h"
#include "wait_task.h"
#include "test_classes.h"

#include <QDir>
#include <QFontInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <QCoro/QCoroFuture>
#include <memory>
#include <optional>

namespace {

// Waits for the store's asynchronous getInstance() and hands out a reference to what it points at.
// The tests write through it and the holders under test load what was written, so a value left
// here is seen by the next test. That is why the classes below put the settings back in their
// init().
SettingsService& settings() { return *wait(SettingsService::getInstance()); }

// A window with the module's import path, showing `qml`.
std::unique_ptr<QQuickView> showView(const QByteArray& qml) {
  auto view = std::make_unique<QQuickView>();
  // Without this path `import Orbel` in a snippet does not resolve. The directory comes from the
  // build through ORBEL_BIN_DIR.
  view->engine()->addImportPath(QStringLiteral(ORBEL_BIN_DIR "/data"));
  view->setResizeMode(QQuickView::SizeRootObjectToView);
  QQmlComponent component(view->engine());
  // The text has no file of its own, so this made-up URL serves as its base for relative names and
  // as the place named in error messages.
  component.setData(qml, QUrl(QStringLiteral("file:///shell_test.qml")));
  if (component.isError()) qWarning() << component.errors();
  // A root that is not an item, such as a QtObject, casts to null and ends in the nullptr return.
  // Callers check the view with QVERIFY before they use it.
  auto* root = qobject_cast<QQuickItem*>(component.create());
  if (!root) return nullptr;
  // The root made above is handed over directly, so the view does not load a source of its own.
  // With SizeRootObjectToView set earlier, the root then follows the size given to the window on
  // the next line.
  view->setContent(QUrl(), &component, root);
  view->resize(800, 600);
  view->show();
  // Focus, synthetic clicks and grabbed pictures need a window that is really on screen. One that
  // is not exposed within the default wait counts as no view at all.
  if (!QTest::qWaitForWindowExposed(view.get())) return nullptr;
  return view;
}

// Depth-first search by objectName, first match wins. It starts with the object itself, goes
// through the QObject children and then through the visual children, because an item can be shown
// under a parent that does not own it. A match that is not an item gives null for that branch, and
// the search goes on with the next one.
QQuickItem* findItem(QObject* root, const QString& name) {
  if (!root) return nullptr;
  if (root->objectName() == name) return qobject_cast<QQuickItem*>(root);
  for (QObject* child : root->children())
    if (auto* found = findItem(child, name)) return found;
  if (auto* item = qobject_cast<QQuickItem*>(root))
    for (QQuickItem* child : item->childItems())
      if (auto* found = findItem(child, name)) return found;
  return nullptr;
}

// Starts at the window's content item (or its parent if it has one) and not at the root object.
// Dialog buttons live in the popup layer, which lies beside the root object, so
// findItem(rootObject()) would miss them.
QQuickItem* findInWindow(QQuickWindow* window, const QString& name) {
  return findItem(window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem(),
                  name);
}

// Sends one press and release per character to whatever has the keyboard focus in the window, so
// callers wait for the field's focus first. toLatin1() gives 0 for a character outside Latin-1,
// which limits the text to that range.
void typeText(QWindow* window, const QString& text) {
  for (QChar c : text) QTest::keyClick(window, c.toLatin1());
}

// Aims at the item's centre in scene coordinates and clicks the window there, not the item itself.
// Whatever lies on top at that point receives the click, and a hidden or disabled item does not
// react, which two tests below rely on.
void click(QQuickWindow* window, QQuickItem* item) {
  const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
}

}  // namespace

// --- Theme ---------------------------------------------------------------------------------

class TestTheme : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void paletteOfEachVariant_data();
  void paletteOfEachVariant();
  void oledWinsOverDark();
  void componentStyles();
  void tokensLerp();
  void themeWithoutTokensFails();
  void providerLoadsStoredMode();
  void providerModes();
  void platformBrightnessOnlyMattersInSystemMode();
  void scopeFollowsTheProvider();
  void qmlReadsTokens();
};

// QTest calls this before each test function and before each data row. The mode is kept in the
// shared store, so without it a mode written by one test would be loaded by the next test's
// provider.
void TestTheme::init() { wait(settings().setThemeMode(ThemeMode::system)); }

// Colours are written as AARRGGBB. The borders are mostly transparent: 0x19 is 25 of 255, about 10
// per cent black, and 0x1F is 31 of 255, about 12 per cent white. Muted text is the text colour at
// 0x99, 153 of 255 or 60 per cent. The oled row differs from the dark one in background and
// surface only.
void TestTheme::paletteOfEachVariant_data() {
  QTest::addColumn<bool>("dark");
  QTest::addColumn<bool>("oled");
  QTest::addColumn<QRgb>("bg");
  QTest::addColumn<QRgb>("surface");
  QTest::addColumn<QRgb>("border");
  QTest::addColumn<QRgb>("text");
  QTest::addColumn<QRgb>("textMuted");
  QTest::newRow("light") << false << false << 0xFFF7F7F8u << 0xFFFFFFFFu << 0x19000000u << 0xFF111111u << 0x99111111u;
  QTest::newRow("dark") << true << false << 0xFF0E0F12u << 0xFF15171Cu << 0x1FFFFFFFu << 0xFFEDEDEDu << 0x99EDEDEDu;
  QTest::newRow("oled") << true << true << 0xFF000000u << 0xFF0A0A0Au << 0x1FFFFFFFu << 0xFFEDEDEDu << 0x99EDEDEDu;
}

void TestTheme::paletteOfEachVariant() {
  QFETCH(bool, dark);
  QFETCH(bool, oled);
  const ThemeData theme = monoTheme(dark, oled);
  const MonoTokens& t = tokens(theme);
  QFETCH(QRgb, bg);
  QFETCH(QRgb, surface);
  QFETCH(QRgb, border);
  QFETCH(QRgb, text);
  QFETCH(QRgb, textMuted);
  // rgba() keeps the alpha byte. rgb() would report each colour as opaque, and then muted text
  // could not be told from normal text: 0x99111111 and 0xFF111111 differ in nothing else.
  QCOMPARE(t.bg.rgba(), bg);
  QCOMPARE(t.surface.rgba(), surface);
  QCOMPARE(t.border.rgba(), border);
  QCOMPARE(t.text.rgba(), text);
  QCOMPARE(t.textMuted.rgba(), textMuted);
  // Radii and durations are not columns of the table because the three variants share them. A
  // variant with a value of its own would need a column here.
  QCOMPARE(t.radiusSm, 8.0);
  QCOMPARE(t.radiusMd, 12.0);
  QCOMPARE(t.radiusLg, 12.0);
  QCOMPARE(t.durationFast, 120);
  QCOMPARE(t.durationMedium, 200);
  QCOMPARE(t.durationSlow, 300);
  QCOMPARE(theme.dark, dark);
  QCOMPARE(theme.scaffoldBackgroundColor.rgba(), bg);
  // On-primary: the background when dark, white when light.
  QCOMPARE(theme.colorScheme.onPrimary.rgba(), dark ? bg : 0xFFFFFFFFu);
  // Text on a filled button takes the page background in dark themes, so the oled row expects
  // black here and the dark row 0xFF0E0F12. The light row expects plain white, not its own
  // off-white background 0xFFF7F7F8.
  QCOMPARE(theme.button.foreground.rgba(), dark ? bg : 0xFFFFFFFFu);
  QCOMPARE(theme.colorScheme.warning.rgba(), dark ? 0xFFFFA726u : 0xFFFB8C00u);
}

// Asking for oled is enough: monoTheme(false, true) reports itself as dark and equals
// monoTheme(true, true) as a whole. A caller that passes oled need not keep the first argument in
// step with it.
void TestTheme::oledWinsOverDark() {
  const ThemeData black = monoTheme(false, true);
  QVERIFY(black.dark);
  QCOMPARE(tokens(black).bg.rgba(), 0xFF000000u);
  QCOMPARE(black, monoTheme(true, true));
}

void TestTheme::componentStyles() {
  const ThemeData theme = monoTheme(false);
  QCOMPARE(theme.colorScheme.error.rgba(), 0xFFB00020u);
  QCOMPARE(theme.colorScheme.outline, tokens(theme).border);
  // An alpha of 0 makes the shadow colour invisible whatever its other channels hold, so the alpha
  // is the part that is checked.
  QCOMPARE(theme.colorScheme.shadow.alpha(), 0);
  QCOMPARE(theme.appBar.titleStyle.pixelSize, 18.0);
  QCOMPARE(theme.appBar.titleStyle.weight, 700);
  QCOMPARE(theme.appBar.titleStyle.letterSpacing, -0.2);
  QCOMPARE(theme.card.radius, 14.0);
  QCOMPARE(theme.input.radius, 12.0);
  // One half has no exact value in an integer colour channel: of 255 steps, 128 gives 0.502 and
  // 127 gives 0.498. The comparison therefore allows 0.01 to either side.
  QVERIFY(qAbs(theme.input.focusedBorderColor.alphaF() - 0.5f) < 0.01f);
  QCOMPARE(theme.textTheme.bodySmall.color, tokens(theme).textMuted);
  QCOMPARE(theme.textTheme.displayLarge.weight, 700);
  QCOMPARE(theme.textTheme.displayLarge.letterSpacing, -0.5);
  QCOMPARE(theme.textTheme.titleMedium.weight, 600);
  QCOMPARE(theme.bottomNavigationBar.unselectedIconOpacity, 0.6);
  QVERIFY(!theme.inkSplash);
}

// Blending has to keep three promises: a blend with itself changes nothing, a missing other side
// leaves the tokens as they are whatever the position, and numbers go linearly. The last is traced
// with the medium duration: 200 towards 300 at 0.5 gives 250.
void TestTheme::tokensLerp() {
  const MonoTokens dark = MonoTokens::forVariant(true, false);
  QCOMPARE(dark.lerp(dark, 0.5), dark);
  QCOMPARE(dark.lerp(std::nullopt, 0.7), dark);
  MonoTokens slower = dark;
  slower.durationMedium = 300;
  QCOMPARE(dark.lerp(slower, 0.5).durationMedium, 250);
  const MonoTokens light = MonoTokens::forVariant(false, false);
  const MonoTokens half = light.lerp(dark, 0.5);
  // Half-way values round up. The red channel goes from 0xF7 (247) to 0x0E (14), the middle is
  // 130.5 and the expected result is (247 + 14 + 1) / 2 = 131. Plain truncation would give 130.
  QCOMPARE(half.bg.red(), (0xF7 + 0x0E + 1) / 2);
  // The whole theme goes the same way, and arrives.
  QCOMPARE(ThemeData::lerp(monoTheme(false), monoTheme(true), 1.0), monoTheme(true));
  // Blending two equal themes half-way must give that theme back without rounding drift in any
  // part that takes part in the comparison.
  QCOMPARE(ThemeData::lerp(monoTheme(true), monoTheme(true), 0.5), monoTheme(true));
}

// The tokens travel in an optional part of the theme. With that part taken out, tokens() throws
// instead of falling back to some default palette, so a theme built by other means shows up at
// once.
void TestTheme::themeWithoutTokensFails() {
  ThemeData bare = monoTheme(true);
  bare.extension.reset();
  QVERIFY_THROWS_EXCEPTION(std::logic_error, tokens(bare));
}

// The mode is stored before the provider exists, and the provider starts its load by itself. The
// spy is connected after construction and still sees the one signal, so the load is announced from
// a later turn of the event loop and not from inside the constructor.
void TestTheme::providerLoadsStoredMode() {
  wait(settings().setThemeMode(ThemeMode::oled));
  ThemeProvider provider;
  QSignalSpy changed(&provider, &ThemeProvider::changed);
  QTRY_VERIFY(provider.isLoaded());
  QCOMPARE(provider.themeMode(), ThemeMode::oled);
  QCOMPARE(changed.count(), 1);
}

void TestTheme::providerModes() {
  ThemeProvider provider;
  QTRY_VERIFY(provider.isLoaded());
  // Connected only after the load, so that the load's own announcement is not counted and the
  // numbers below stand for the setters alone.
  QSignalSpy changed(&provider, &ThemeProvider::changed);

  wait(provider.setThemeMode(ThemeMode::oled));
  QCOMPARE(changed.count(), 1);
  QVERIFY(provider.usesDarkSide());
  // darkTheme() follows the chosen mode: it holds the oled palette after oled and goes back to the
  // ordinary dark one after dark, as checked again a few lines down.
  QCOMPARE(tokens(provider.darkTheme()).bg.rgba(), 0xFF000000u);
  QCOMPARE(settings().getThemeMode(), ThemeMode::oled);

  wait(provider.setThemeMode(ThemeMode::dark));
  QCOMPARE(changed.count(), 2);
  QCOMPARE(settings().prefs()->getString(SettingsService::kThemeMode), QStringLiteral("dark"));
  QCOMPARE(tokens(provider.darkTheme()).bg.rgba(), 0xFF0E0F12u);

  // The same mode again: nothing written, nobody told.
  wait(settings().prefs()->remove(SettingsService::kThemeMode));
  // The key was taken out of the store just before, which makes it a probe: had the setter written
  // anything for an unchanged mode, the key would be back and the containsKey check below would
  // fail.
  wait(provider.setThemeMode(ThemeMode::dark));
  QCOMPARE(changed.count(), 2);
  QVERIFY(!settings().prefs()->containsKey(SettingsService::kThemeMode));

  // This form takes a name and gives the test nothing to wait for, so the result is polled. A name
  // that matches no mode, such as "purple" below, leaves the current mode in place.
  provider.setThemeModeByName(QStringLiteral("light"));
  QTRY_COMPARE(changed.count(), 3);
  QVERIFY(!provider.usesDarkSide());
  provider.setThemeModeByName(QStringLiteral("purple"));
  QCOMPARE(provider.themeMode(), ThemeMode::light);
}

// The platform's brightness is one object for the whole process, so the test first puts it on
// light. It then flips it under an explicit mode, where nobody is told, and under system mode,
// where the provider changes sides and announces it once.
void TestTheme::platformBrightnessOnlyMattersInSystemMode() {
  PlatformBrightness& platform = PlatformBrightness::instance();
  platform.update(false);
  ThemeProvider provider;
  QTRY_VERIFY(provider.isLoaded());
  QSignalSpy changed(&provider, &ThemeProvider::changed);

  wait(provider.setThemeMode(ThemeMode::light));
  // The mode change just made announces itself too. Clearing the spy leaves only what the platform
  // update causes.
  changed.clear();
  platform.update(true);
  QCOMPARE(changed.count(), 0);
  QVERIFY(!provider.usesDarkSide());

  wait(provider.setThemeMode(ThemeMode::system));
  // The platform was already dark when system mode was chosen, so the provider has to look at the
  // current brightness then and not merely wait for the next change.
  QVERIFY(provider.usesDarkSide());
  changed.clear();
  platform.update(false);
  QCOMPARE(changed.count(), 1);
  QVERIFY(!provider.usesDarkSide());
}

void TestTheme::scopeFollowsTheProvider() {
  // The stored mode arriving at start shows at once, without the animation.
  wait(settings().setThemeMode(ThemeMode::oled));
  ThemeProvider provider;
  // Created before the load has finished, so that the stored mode reaches a scope that already
  // exists. This is the case in which a start-up animation could slip in.
  ThemeScope scope(&provider);
  QTRY_VERIFY(provider.isLoaded());
  QVERIFY(!scope.animating());
  QCOMPARE(scope.background().rgba(), 0xFF000000u);
  wait(provider.setThemeMode(ThemeMode::light));
  // The animation is switched off for the step to system mode, so the scope settles at once. The
  // animated change to dark further down then begins from a theme at rest.
  scope.setAnimated(false);
  wait(provider.setThemeMode(ThemeMode::system));
  scope.setAnimated(true);
  QSignalSpy target(&scope, &ThemeScope::targetChanged);
  // Bindings re-read `dark` when the change is announced: it must already be the new side.
  QList<bool> darkWhenAnnounced;
  // Reads the scope from inside the signal, as a QML binding would. Looking only after the call
  // would not show whether the new side was in place at the moment of the announcement.
  connect(&scope, &ThemeScope::targetChanged, this, [&] { darkWhenAnnounced << scope.dark(); });

  wait(provider.setThemeMode(ThemeMode::dark));
  QVERIFY(scope.dark());
  // value(0, false) gives false for an empty list, so a missing announcement fails the comparison
  // instead of reading past the end.
  QCOMPARE(darkWhenAnnounced.value(0, false), true);
  QCOMPARE(scope.mode(), QStringLiteral("dark"));
  // The change is animated over 200 ms, then the theme is exactly the dark one.
  QVERIFY(scope.animating());
  // Polling leaves far more time than the 200 ms the blend takes. The equality on the next line
  // rests on the rule shown in tokensLerp: a blend that has reached 1.0 is the target theme itself
  // and not a rounded neighbour of it.
  QTRY_VERIFY(!scope.animating());
  QCOMPARE(scope.theme(), monoTheme(true));

  // Dark to oled: another dark theme, the toolkit's mode stays dark.
  scope.setAnimated(false);
  wait(provider.setThemeMode(ThemeMode::oled));
  // mode() names the toolkit's side and not the user's choice, so oled is reported as "dark" here.
  // The background is what tells the two apart.
  QCOMPARE(scope.mode(), QStringLiteral("dark"));
  QVERIFY(scope.dark());
  QCOMPARE(scope.background().rgba(), 0xFF000000u);
  QVERIFY(target.count() >= 2);

  wait(provider.setThemeMode(ThemeMode::light));
  QVERIFY(!scope.dark());
  QCOMPARE(darkWhenAnnounced.last(), false);
  QCOMPARE(scope.mode(), QStringLiteral("light"));
  QCOMPARE(scope.background().rgba(), 0xFFF7F7F8u);
}

// Uses a bare engine and no window: the MonoTokens and Theme singletons have to be readable from
// QML with nothing else of the application set up. Colours, lengths and whole numbers are read
// through typed properties, so a wrong type shows as a wrong value.
void TestTheme::qmlReadsTokens() {
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral(ORBEL_BIN_DIR "/data"));
  QQmlComponent component(&engine);
  component.setData(R"(
    import QtQuick
    import Orbel
    QtObject {
      property color bg: MonoTokens.bg
      property real radius: MonoTokens.radiusMd
      property int fast: MonoTokens.durationFast
      property color primary: Theme.colorScheme.primary
      property real titleSize: Theme.theme.appBar.titleStyle.pixelSize
    })",
                    QUrl(QStringLiteral("file:///tokens.qml")));
  // create() leaves ownership with the caller. The pointer is declared after the engine and the
  // component, so the object is destroyed before them.
  std::unique_ptr<QObject> object(component.create());
  QVERIFY2(object, qPrintable(component.errorString()));
  // Without an application root the light theme stands.
  QCOMPARE(object->property("bg").value<QColor>().rgba(), 0xFFF7F7F8u);
  QCOMPARE(object->property("radius").toDouble(), 12.0);
  QCOMPARE(object->property("fast").toInt(), 120);
  QCOMPARE(object->property("primary").value<QColor>().rgba(), 0xFF111111u);
  QCOMPARE(object->property("titleSize").toDouble(), 18.0);
}

// --- Display settings holder ---------------------------------------------------------------

class TestSettingsProvider : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void valuesBeforeAndAfterTheLoad();
  void sameValueWritesNothing();
  void newValueIsStoredThenNotified_data();
  void newValueIsStoredThenNotified();
  void setterBeforeTheLoadWaitsForIt();
  void displayNameFollowsTheLanguage();
};

// Returns the whole store to its defaults before each function and data row. Several tests below
// depend on a key being absent until a setter writes it.
void TestSettingsProvider::init() { wait(settings().resetAllSettings()); }

void TestSettingsProvider::valuesBeforeAndAfterTheLoad() {
  // Stores the opposite of the holder's starting value (true), so that the load has a visible
  // effect on this setting.
  wait(settings().setShowHeroSection(false));
  SettingsProvider provider;
  QSignalSpy changed(&provider, &SettingsProvider::changed);
  // Before the load: the holder's own starting values.
  QVERIFY(!provider.isInitialized());
  QCOMPARE(provider.episodePosterMode(), EpisodePosterMode::seriesPoster);
  QVERIFY(provider.showHeroSection());
  QTRY_VERIFY(provider.isInitialized());
  // Two values differ from the starting ones after the load, the poster mode and the hero section,
  // yet listeners are told once for the whole load.
  QCOMPARE(changed.count(), 1);
  // Nothing was stored for the poster mode, so this is the store's default, and it is not the one
  // the holder starts with. Code that reads the holder too early therefore sees seriesPoster.
  QCOMPARE(provider.episodePosterMode(), EpisodePosterMode::episodeThumbnail);
  QVERIFY(!provider.showHeroSection());
  QCOMPARE(provider.libraryDensity(), LibraryDensity::normal);
  QCOMPARE(provider.viewMode(), ViewMode::grid);
  // Once loaded, the future is finished at the moment it is handed out, so a caller that waits for
  // it is not sent through the event loop for nothing.
  QVERIFY(provider.ensureInitialized().isFinished());
}

// Grid and a shown hero section are what the defaults load as. Setting them again must not emit,
// and must not write either: the keys stay absent, which keeps "never chosen" apart from "chosen
// and equal to the default".
void TestSettingsProvider::sameValueWritesNothing() {
  SettingsProvider provider;
  QTRY_VERIFY(provider.isInitialized());
  QSignalSpy changed(&provider, &SettingsProvider::changed);
  wait(provider.setViewMode(ViewMode::grid));
  wait(provider.setShowHeroSection(true));
  QCOMPARE(changed.count(), 0);
  QVERIFY(!settings().prefs()->containsKey(SettingsService::kViewMode));
  QVERIFY(!settings().prefs()->containsKey(SettingsService::kShowHeroSection));
}

// The second column is the text found under the key; switches are kept as "true" or "false". Each
// row's value differs from the loaded default, since an equal one would be neither stored nor
// announced and the row could not pass.
void TestSettingsProvider::newValueIsStoredThenNotified_data() {
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("stored");
  QTest::newRow("density") << SettingsService::kLibraryDensity << "compact";
  QTest::newRow("view mode") << SettingsService::kViewMode << "list";
  QTest::newRow("poster mode") << SettingsService::kEpisodePosterMode << "seasonPoster";
  QTest::newRow("hide spoilers") << SettingsService::kHideSpoilers << "true";
  QTest::newRow("unwatched count") << SettingsService::kShowUnwatchedCount << "false";
}

void TestSettingsProvider::newValueIsStoredThenNotified() {
  QFETCH(QString, key);
  QFETCH(QString, stored);
  SettingsProvider provider;
  QTRY_VERIFY(provider.isInitialized());
  // The store holds the new value by the time anyone hears of it.
  std::optional<QString> seenInStore;
  // The store is read inside the slot, at the very moment of the announcement. A write that came
  // after the signal would leave an older value, or none, in seenInStore, although the store would
  // look right by the end of the test.
  connect(&provider, &SettingsProvider::changed, this, [&] { seenInStore = settings().prefs()->getString(key); });
  // Picks the setter by key. A new row in the table needs its own line here: without one nothing
  // is set, seenInStore stays empty and the comparison below fails.
  if (key == SettingsService::kLibraryDensity) wait(provider.setLibraryDensity(LibraryDensity::compact));
  if (key == SettingsService::kViewMode) wait(provider.setViewMode(ViewMode::list));
  if (key == SettingsService::kEpisodePosterMode) wait(provider.setEpisodePosterMode(EpisodePosterMode::seasonPoster));
  if (key == SettingsService::kHideSpoilers) wait(provider.setHideSpoilers(true));
  if (key == SettingsService::kShowUnwatchedCount) wait(provider.setShowUnwatchedCount(false));
  QCOMPARE(seenInStore, std::optional<QString>(stored));
  if (key == SettingsService::kLibraryDensity) {
    QCOMPARE(provider.libraryDensity(), LibraryDensity::compact);
    QCOMPARE(provider.libraryDensityName(), QStringLiteral("compact"));
  }
}

// The store holds list while the fresh holder still says grid. A setter that compared at once
// would see a difference, write, and emit a second time. Waiting for the load first makes the
// values equal, so the only signal is that of the load.
void TestSettingsProvider::setterBeforeTheLoadWaitsForIt() {
  wait(settings().setViewMode(ViewMode::list));
  SettingsProvider provider;
  QSignalSpy changed(&provider, &SettingsProvider::changed);
  // Compared with the loaded value (list), not the starting one (grid): nothing to do.
  wait(provider.setViewMode(ViewMode::list));
  QVERIFY(provider.isInitialized());
  QCOMPARE(changed.count(), 1);  // the load only
  QCOMPARE(provider.viewMode(), ViewMode::list);
}

void TestSettingsProvider::displayNameFollowsTheLanguage() {
  SettingsProvider provider;
  QTRY_VERIFY(provider.isInitialized());
  QCOMPARE(provider.episodePosterModeDisplayName(), QStringLiteral("Episode Thumbnail"));
  LocaleSettings& locale = LocaleSettings::instance();
  // Replaces the reading of translation files with a fixed text for whichever language is asked
  // for, holding just the one label this test compares. The lambda captures nothing, so its
  // coroutine does not depend on the closure staying alive.
  locale.setTextLoader([](AppLocale) -> QCoro::Task<QByteArray> {
    co_return QByteArray(R"({"settings": {"episodeThumbnail": "Episoden-Vorschaubild"}})");
  });
  QSignalSpy renamed(&provider, &SettingsProvider::displayNameChanged);
  wait(locale.setLocale(AppLocale::de));
  QCOMPARE(provider.episodePosterModeDisplayName(), QStringLiteral("Episoden-Vorschaubild"));
  // At least one signal is asked for and not exactly one: what counts is that a binding to the
  // name is told to read it again.
  QVERIFY(renamed.count() >= 1);
  // The language is shared by the whole process, so it is set back to English for the tests that
  // run after this one.
  wait(locale.setLocale(AppLocale::en));
}

// --- Notices and dialogs -------------------------------------------------------------------

class TestNotices : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void cleanupTestCase();
  void kindsAndDurations_data();
  void kindsAndDurations();
  void noticesQueue();
  void noticeClosesAfterItsDuration();
  void noticeForADetachedViewIsDropped();
  void deleteConfirmation_data();
  void deleteConfirmation();
  void dialogOpenedWhileAnotherCloses();
  void textInput();
  void textInputCancelled_data();
  void textInputCancelled();
  void dialogsFromQml();
  void answerOfADialogThatGoesAtOnce();
  void barFloatsInThePopupLayerOnceThereIsOne();

 private:
  // Looked up anew on each call, from the root object of the current view.
  QQuickItem* host() const { return findItem(view_->rootObject(), QStringLiteral("host")); }
  SnackBarHost* snackBars() const { return qobject_cast<SnackBarHost*>(host()); }
  QQuickItem* page() const { return findItem(view_->rootObject(), QStringLiteral("page")); }
  void finishNotices();
  // One window serves nearly the whole class, from initTestCase() to cleanupTestCase(). Whatever a
  // test leaves behind, a notice or an open dialog, is still there for the next one, which is why
  // the tests clear the notices first and wait for their dialogs to disappear.
  std::unique_ptr<QQuickView> view_;
};

void TestNotices::initTestCase() {
  // The dialogs' buttons read the root's input mode.
  MainAppState::start();
  view_ = showView(R"(
    import QtQuick
    import Orbel
    Item {
      Item { objectName: "page"; anchors.fill: parent }
      NoticeHost { objectName: "host"; anchors.fill: parent }
    })");
  QVERIFY(view_);
  QVERIFY(snackBars());
}

void TestNotices::cleanupTestCase() { view_.reset(); }

// Dismissing the shown notice brings up the next one in the queue, so a single call is not enough.
// The loop ends when the queue has run dry and nothing is active.
void TestNotices::finishNotices() {
  while (snackBars()->active()) snackBars()->dismiss();
}

// A custom duration of 0 means that none is passed. Failures stay for 4000 ms and the other kinds
// for 3000 ms, and a duration given by the caller replaces that default.
void TestNotices::kindsAndDurations_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<int>("custom");
  QTest::addColumn<int>("duration");
  QTest::addColumn<QString>("type");
  QTest::newRow("error") << "error" << 0 << 4000 << "error";
  QTest::newRow("success") << "success" << 0 << 3000 << "success";
  QTest::newRow("info") << "info" << 0 << 3000 << "info";
  QTest::newRow("info with its own duration") << "info" << 7000 << 7000 << "info";
}

void TestNotices::kindsAndDurations() {
  QFETCH(QString, kind);
  QFETCH(int, custom);
  QFETCH(int, duration);
  QFETCH(QString, type);
  // The host is shared between rows. With a notice still showing, the new one would be queued and
  // the checks below would read the old one.
  finishNotices();
  if (kind == QLatin1String("error")) showErrorSnackBar(page(), QStringLiteral("It failed"));
  if (kind == QLatin1String("success")) showSuccessSnackBar(page(), QStringLiteral("It worked"));
  if (kind == QLatin1String("info"))
    showAppSnackBar(page(), QStringLiteral("Note"), custom ? std::optional<int>(custom) : std::nullopt);
  QVERIFY(snackBars()->active());
  QCOMPARE(snackBars()->durationMs(), duration);
  QCOMPARE(snackBars()->typeName(), type);
  auto* text = qobject_cast<QQuickItem*>(findItem(host(), QStringLiteral("snackBarText")));
  QVERIFY(text);
  // The text is polled, while the host's own properties above are compared directly: the bar's
  // content may arrive later than the host's state.
  QTRY_VERIFY(!text->property("text").toString().isEmpty());
  // Red for a failure, green for a success, deep enough that the text keeps 4.5:1 on it.
  const QColor background = findItem(host(), QStringLiteral("snackBar"))->property("color").value<QColor>();
  // Compares hue alone, since the bar's colour may be darker than the service's colour as long as
  // it stays the same red or green. The two degrees of play take up the rounding that comes with
  // darkening.
  const auto sameHue = [&background](const QColor& of) { return qAbs(background.hue() - of.hue()) <= 2; };
  if (type == QLatin1String("error")) QVERIFY(sameHue(NoticeService::instance().errorColor()));
  if (type == QLatin1String("success")) QVERIFY(sameHue(NoticeService::instance().successColor()));
  const QColor ink = text->property("color").value<QColor>();
  QVERIFY2(contrastRatio(ink, background) >= 4.5, qPrintable(QString::number(contrastRatio(ink, background))));
}

void TestNotices::noticesQueue() {
  finishNotices();
  showErrorSnackBar(page(), QStringLiteral("first"));
  showSuccessSnackBar(page(), QStringLiteral("second"));
  // The second waits; the first stays on screen.
  QCOMPARE(snackBars()->message(), QStringLiteral("first"));
  // queued() counts only those waiting and not the one on screen: two notices shown give 1.
  QCOMPARE(snackBars()->queued(), 1);
  // The second notice takes over within this call, without a turn of the event loop, and it brings
  // its own 3000 ms with it instead of the 4000 ms of the error before it.
  snackBars()->dismiss();
  QCOMPARE(snackBars()->message(), QStringLiteral("second"));
  QCOMPARE(snackBars()->durationMs(), 3000);
  finishNotices();
}

// Runs a real timer with a short duration. The clock starts before the notice is shown, so the
// measured time can only be longer than the notice's own. The limit is 140 and not 150 because a
// timer may fire a little early.
void TestNotices::noticeClosesAfterItsDuration() {
  finishNotices();
  QElapsedTimer clock;
  clock.start();
  showAppSnackBar(page(), QStringLiteral("short"), 150);
  QVERIFY(snackBars()->active());
  QTRY_VERIFY(!snackBars()->active());
  QVERIFY(clock.elapsed() >= 140);
}

// Three contexts from which no host can be reached: an item in no window, an object that is not an
// item, and null. Each call has to return quietly, and nothing may turn up in the host that does
// exist.
void TestNotices::noticeForADetachedViewIsDropped() {
  finishNotices();
  QQuickItem detached;
  showErrorSnackBar(&detached, QStringLiteral("nobody sees this"));
  QObject plain;
  showErrorSnackBar(&plain, QStringLiteral("nor this"));
  showErrorSnackBar(nullptr, QStringLiteral("nor this"));
  QVERIFY(!snackBars()->active());
}

// The first column says how the dialog is answered: the objectName of a button to click, "escape",
// "space", or "keys:" followed by a comma-separated list of keys to press. The second is the
// answer the caller must receive. Leaving the dialog without choosing counts as no.
void TestNotices::deleteConfirmation_data() {
  QTest::addColumn<QString>("how");
  QTest::addColumn<bool>("answer");
  QTest::newRow("delete") << "deleteButton" << true;
  QTest::newRow("cancel") << "cancelButton" << false;
  QTest::newRow("back key") << "escape" << false;
  QTest::newRow("a key press at once keeps the download") << "space" << false;
  // By arrows and select alone (a gamepad's A is select): right leaves Cancel for Delete.
  QTest::newRow("select on cancel") << "keys:Return" << false;
  QTest::newRow("right, select") << "keys:Right,Return" << true;
  QTest::newRow("right, left, keypad enter") << "keys:Right,Left,Enter" << false;
  QTest::newRow("right at the end stays") << "keys:Right,Right,Return" << true;
}

// One row is one full round: focus on the page, open the dialog, check its texts, answer it, then
// wait until the dialog has gone and the focus is back on the page. The end state is also what the
// next row starts from.
void TestNotices::deleteConfirmation() {
  QFETCH(QString, how);
  QFETCH(bool, answer);
  std::optional<bool> result;
  page()->forceActiveFocus();
  // A user steering with keys (a key pressed before the dialog opens).
  if (how.startsWith(QLatin1String("keys:"))) QTest::keyClick(view_.get(), Qt::Key_Shift);
  // The coroutine gets its context and its result slot as parameters and not as captures. The
  // closure is a temporary that dies at the end of this statement, while the coroutine stays
  // suspended until the dialog is answered; its parameters live on in its own frame.
  auto asking = [](QObject* context, std::optional<bool>& out) -> QCoro::Task<> {
    out = co_await showDeleteConfirmation(context, QStringLiteral("Delete download"),
                                          QStringLiteral("Are you sure?"));
  }(page(), result);
  QQuickItem* button = nullptr;
  // The lookup is part of the condition, so it is repeated until the button both exists and is
  // visible. Until then `button` can be null, and nothing before this line may use it.
  QTRY_VERIFY((button = findInWindow(view_.get(), QStringLiteral("deleteButton"))) && button->isVisible());
  auto* title = findInWindow(view_.get(), QStringLiteral("dialogTitle"));
  QCOMPARE(title->property("text").toString(), QStringLiteral("Delete download"));
  // The labels are compared with the translations and not with fixed words, so the row does not
  // depend on the wording of the language in use.
  QCOMPARE(button->property("text").toString(), t().common().delete_());
  QCOMPARE(findInWindow(view_.get(), QStringLiteral("cancelButton"))->property("text").toString(),
           t().common().cancel());
  if (how == QLatin1String("escape")) {
    QTest::keyClick(view_.get(), Qt::Key_Escape);
  } else if (how.startsWith(QLatin1String("keys:"))) {
    // Cancel holds the focus when the dialog opens. That is what makes a bare Return answer no,
    // and it is where the arrow rows start counting from. Keys sent before the focus has arrived
    // would go elsewhere.
    QTRY_VERIFY(findInWindow(view_.get(), QStringLiteral("cancelButton"))->hasActiveFocus());
    // Opened while the user steers with keys, the focused answer shows its focus at once.
    QVERIFY(findInWindow(view_.get(), QStringLiteral("cancelButton"))->property("showFocus").toBool());
    static const QHash<QString, Qt::Key> named{
        {"Right", Qt::Key_Right}, {"Left", Qt::Key_Left}, {"Return", Qt::Key_Return}, {"Enter", Qt::Key_Enter}};
    // mid(5) cuts off the five characters of "keys:". For "keys:Right,Left,Enter" three clicks
    // follow: to Delete, back to Cancel, and the keypad's Enter on Cancel, which answers no.
    for (const QString& key : how.mid(5).split(','))
      QTest::keyClick(view_.get(), named.value(key));
  } else if (how == QLatin1String("space")) {
    // The same wait for Cancel's focus. A space pressed in haste then lands on the answer that
    // destroys nothing.
    QTRY_VERIFY(findInWindow(view_.get(), QStringLiteral("cancelButton"))->hasActiveFocus());
    QTest::keyClick(view_.get(), Qt::Key_Space);
  } else {
    click(view_.get(), findInWindow(view_.get(), how));
  }
  QTRY_VERIFY(result.has_value());
  QCOMPARE(*result, answer);
  // The dialog outlives its answer by its closing animation. Waiting for the button to leave the
  // window keeps the next row from finding the old dialog.
  QTRY_VERIFY(!findInWindow(view_.get(), QStringLiteral("deleteButton")));
  // The keys go back to what had them before the dialog.
  QTRY_VERIFY(page()->hasActiveFocus());
}

void TestNotices::dialogOpenedWhileAnotherCloses() {
  // A prompt opened while the answered one is still on its way out keeps the keys.
  page()->forceActiveFocus();
  // Two levels of optional tell three states apart: the outer one is empty while no answer has
  // come, the inner one is empty if the dialog was cancelled, and otherwise it holds the text. The
  // other text dialog tests use the same form.
  std::optional<std::optional<QString>> text;
  auto asking = [](QObject* context, std::optional<std::optional<QString>>& out) -> QCoro::Task<> {
    const bool confirmed = co_await showDeleteConfirmation(context, QStringLiteral("Delete"), QStringLiteral("Sure?"));
    // The second dialog is opened straight from the resumption after the first answer, which is
    // the earliest moment a caller can do so. The first one may still be closing then.
    if (confirmed) out = co_await showTextInputDialog(context, QStringLiteral("Why"), QString(), QString());
  }(page(), text);
  QQuickItem* button = nullptr;
  QTRY_VERIFY((button = findInWindow(view_.get(), QStringLiteral("deleteButton"))) && button->isVisible());
  click(view_.get(), button);
  QQuickItem* field = nullptr;
  QTRY_VERIFY((field = findInWindow(view_.get(), QStringLiteral("textField"))) && field->hasActiveFocus());
  // The first dialog has gone by now.
  QTRY_VERIFY(!findInWindow(view_.get(), QStringLiteral("deleteButton")));
  // Checked a second time after the first dialog has gone. Its closing hands the focus back to
  // what had it before, and that must not take it away from the newer dialog's field.
  QVERIFY(field->hasActiveFocus());
  typeText(view_.get(), QStringLiteral("typed"));
  QTest::keyClick(view_.get(), Qt::Key_Return);
  QTRY_VERIFY(text.has_value());
  QCOMPARE(*text, std::optional<QString>(QStringLiteral("typed")));
  QTRY_VERIFY(page()->hasActiveFocus());
}

// Goes through one text dialog: label and placeholder, an empty answer refused, and then text
// returned unaltered, with neither the leading nor the trailing spaces trimmed.
void TestNotices::textInput() {
  std::optional<std::optional<QString>> result;
  auto asking = [](QObject* context, std::optional<std::optional<QString>>& out) -> QCoro::Task<> {
    out = co_await showTextInputDialog(context, QStringLiteral("New playlist"), QStringLiteral("Name"),
                                       QStringLiteral("My playlist"));
  }(page(), result);
  QQuickItem* field = nullptr;
  QTRY_VERIFY((field = findInWindow(view_.get(), QStringLiteral("textField"))) && field->hasActiveFocus());
  QCOMPARE(field->property("placeholderText").toString(), QStringLiteral("My playlist"));
  QCOMPARE(findInWindow(view_.get(), QStringLiteral("fieldLabel"))->property("text").toString(),
           QStringLiteral("Name"));
  // Enter in the empty field keeps the dialog open.
  QTest::keyClick(view_.get(), Qt::Key_Return);
  // Gives the window a full frame, so that a dialog which had taken the empty answer would have
  // had time to act on it. Checking straight after the key press would prove less.
  QVERIFY(nextFrame(view_.get()));
  QVERIFY(!result.has_value());
  QVERIFY(findInWindow(view_.get(), QStringLiteral("textField")));
  // Text is answered exactly as typed, spaces included.
  typeText(view_.get(), QStringLiteral("  Films "));
  QTest::keyClick(view_.get(), Qt::Key_Return);
  QTRY_VERIFY(result.has_value());
  QCOMPARE(*result, std::optional<QString>(QStringLiteral("  Films ")));
}

void TestNotices::textInputCancelled_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("cancel") << "cancelButton";
  QTest::newRow("back key") << "escape";
}

void TestNotices::textInputCancelled() {
  QFETCH(QString, how);
  std::optional<std::optional<QString>> result;
  auto asking = [](QObject* context, std::optional<std::optional<QString>>& out) -> QCoro::Task<> {
    out = co_await showTextInputDialog(context, QStringLiteral("Rename"), QString(), QString());
  }(page(), result);
  QQuickItem* field = nullptr;
  QTRY_VERIFY((field = findInWindow(view_.get(), QStringLiteral("textField"))) && field->hasActiveFocus());
  // Something is typed before the dialog is left, so that a cancel which returned the field's
  // content could not pass as an empty answer.
  typeText(view_.get(), QStringLiteral("typed"));
  if (how == QLatin1String("escape"))
    QTest::keyClick(view_.get(), Qt::Key_Escape);
  else
    click(view_.get(), findInWindow(view_.get(), how));
  QTRY_VERIFY(result.has_value());
  // The outer optional was filled, so the caller did resume; the inner one is empty. An empty
  // string would be a different answer.
  QCOMPARE(*result, std::optional<QString>());
}

void TestNotices::answerOfADialogThatGoesAtOnce() {
  // The dialog (and its request) may be gone before the delivery of its answer is processed:
  // the caller still gets the answer.
  std::optional<bool> result;
  // The request is first kept in a local and then awaited, so it lives in the coroutine's frame
  // for as long as the coroutine is suspended.
  auto asking = [](QObject* context, std::optional<bool>& out) -> QCoro::Task<> {
    auto confirming = showDeleteConfirmation(context, QStringLiteral("Delete download"), QStringLiteral("Sure?"));
    out = co_await confirming;
  }(page(), result);
  QObject* dialog = nullptr;
  // Looks through the content item's QObject children for the dialog itself. A popup is an object
  // and not an item, so findInWindow() can reach its buttons but cannot return it.
  QTRY_VERIFY([&] {
    for (QObject* child : view_->contentItem()->children())
      if (child->inherits("QQuickPopup")) dialog = child;
    return dialog != nullptr;
  }());
  // The dialog's own function is called by name, and a function written in QML takes its arguments
  // as QVariant. The deletion follows on the next line with no turn of the event loop in between,
  // which is exactly the case to cover.
  QVERIFY(QMetaObject::invokeMethod(dialog, "answer", Q_ARG(QVariant, QVariant(true))));
  delete dialog;
  QTRY_VERIFY(result.has_value());
  QCOMPARE(*result, true);
}

// The same dialog asked for from script, where the answer comes through then() instead of
// co_await. The asking object is not part of the window, so the page is passed in to say where the
// dialog belongs. This test answers with the Save button, the others with Return.
void TestNotices::dialogsFromQml() {
  QQmlComponent component(view_->engine());
  component.setData(R"(
    import QtQuick
    import Orbel
    Item {
      property var answer: "none"
      function ask(view) { Dialogs.showTextInputDialog(view, "Rename", "Name", "").then(function(text) { answer = text }) }
    })",
                    QUrl(QStringLiteral("file:///asking.qml")));
  std::unique_ptr<QObject> asker(component.create());
  QVERIFY2(asker, qPrintable(component.errorString()));
  QMetaObject::invokeMethod(asker.get(), "ask", Q_ARG(QVariant, QVariant::fromValue<QObject*>(page())));
  QQuickItem* field = nullptr;
  QTRY_VERIFY((field = findInWindow(view_.get(), QStringLiteral("textField"))) && field->hasActiveFocus());
  typeText(view_.get(), QStringLiteral("Kids"));
  click(view_.get(), findInWindow(view_.get(), QStringLiteral("saveButton")));
  QTRY_COMPARE(asker->property("answer").toString(), QStringLiteral("Kids"));
}

// --- Navigator -----------------------------------------------------------------------------

class Subscriber : public RouteAware {
 public:
  void didPush() override { events << QStringLiteral("push"); }
  void didPop() override { events << QStringLiteral("pop"); }
  void didPushNext() override { events << QStringLiteral("pushNext"); }
  void didPopNext() override { events << QStringLiteral("popNext"); }
  // Holds the callbacks by name in order of arrival, so a test can check their sequence as well as
  // their number.
  QStringList events;
};

class TestNavigator : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanupTestCase();
  void firstRouteOnAttach();
  void pushAwaitsItsPop();
  void awaiterResumesWhenTheRouteGoesFirst();
  void replaceCompletesTheOldRoute();
  void resetLeavesOneRoute();
  void observerTellsSubscribers();
  void routeOfAContext();
  void pageRefusingPopStays();
  void appBarsOfferBackAboveTheFirstPage();

 private:
  // The navigator is one object for the process and outlives the view of this class. Its routes
  // are registered once, in initTestCase().
  AppNavigator& nav() { return AppNavigator::instance(); }
  std::unique_ptr<QQuickView> view_;
};

// Maps route names to QML types. Plain Rectangle and Item pages are enough where only the
// navigation matters. The two app bars are registered without a module name, unlike the QtQuick
// types above them.
void TestNavigator::initTestCase() {
  nav().registerRoute(AppNavigator::kFirstRoute, QStringLiteral("Rectangle"), QStringLiteral("QtQuick"));
  nav().registerRoute(QStringLiteral("/detail"), QStringLiteral("Rectangle"), QStringLiteral("QtQuick"));
  nav().registerRoute(QStringLiteral("/other"), QStringLiteral("Item"), QStringLiteral("QtQuick"));
  nav().registerRoute(QStringLiteral("/bar"), QStringLiteral("CustomAppBar"));
  nav().registerRoute(QStringLiteral("/sliver"), QStringLiteral("DesktopSliverAppBar"));
  // The root is a stack whose helper functions run each move as Immediate. No transition is then
  // left running when a test compares depth or page straight after a call.
  view_ = showView(R"(
    import QtQuick
    import Orbel
    PageStack {
      id: stack
      objectName: "stack"
      function pushPage(component, properties) { return stack.push(component, properties, PageStack.Immediate) }
      function replacePage(component, properties) { return stack.replace(component, properties, PageStack.Immediate) }
      function resetPages(component, properties) { return stack.reset(component, properties, PageStack.Immediate) }
      function popPage() { stack.pop(PageStack.Immediate); return null }
    })");
  QVERIFY(view_);
}

// Attaching again before each test starts the navigator over with the first route alone. Tests may
// therefore end with pages still open, as observerTellsSubscribers() does.
void TestNavigator::init() { nav().attach(view_->rootObject()); }

void TestNavigator::cleanupTestCase() {
  // The navigator lets go of the root before the view destroys it. The other order would leave a
  // process-wide object attached to a stack that no longer exists.
  nav().detach();
  view_.reset();
}

// Attaching is enough to show the first route, on the navigator's side and in the stack alike. As
// the only route it cannot be left: canPop() is false and pop() answers false without changing
// anything.
void TestNavigator::firstRouteOnAttach() {
  QCOMPARE(nav().depth(), 1);
  QCOMPARE(nav().currentRouteName(), QStringLiteral("/"));
  QVERIFY(nav().currentPage());
  QCOMPARE(view_->rootObject()->property("depth").toInt(), 1);
  QVERIFY(!nav().canPop());
  QVERIFY(!nav().pop());
}

void TestNavigator::pushAwaitsItsPop() {
  std::optional<QVariant> result;
  auto pushing = [](AppNavigator& n, std::optional<QVariant>& out) -> QCoro::Task<> {
    // The map becomes the page's initial properties, checked below through the red colour.
    auto push = n.pushNamed(QStringLiteral("/detail"), {{QStringLiteral("color"), QStringLiteral("red")}});
    out = co_await push;
  }(nav(), result);
  // Holds directly after the lambda returns: the page is pushed before the coroutine first
  // suspends, and only the result is outstanding.
  QCOMPARE(nav().depth(), 2);
  QCOMPARE(nav().currentPage()->property("color").value<QColor>(), QColor(Qt::red));
  QCOMPARE(view_->rootObject()->property("depth").toInt(), 2);
  QVERIFY(!result);
  QVERIFY(nav().pop(42));
  // The value given to pop() is handed to whoever awaits the push, but in a later turn of the
  // event loop, hence the polling. The depth has dropped already.
  QTRY_VERIFY(result);
  QCOMPARE(result->toInt(), 42);
  QCOMPARE(nav().depth(), 1);
  QCOMPARE(view_->rootObject()->property("depth").toInt(), 1);
  // An unknown route shows nothing.
  QCOMPARE(wait(nav().pushNamed(QStringLiteral("/nowhere"))), QVariant());
  QCOMPARE(nav().depth(), 1);
}

// The popped route is deleted before the event loop delivers anything: its awaiter still resumes
// (and its coroutine frame is freed).
void TestNavigator::awaiterResumesWhenTheRouteGoesFirst() {
  std::optional<QVariant> result;
  auto pushing = [](AppNavigator& n, std::optional<QVariant>& out) -> QCoro::Task<> {
    // Here the awaited object is a temporary, unlike in the test above, where it is kept in a
    // local. Both forms have to resume.
    out = co_await n.pushNamed(QStringLiteral("/detail"));
  }(nav(), result);
  // Turns null when the route is destroyed, so it shows below that the route really went before
  // the awaiter was resumed.
  QPointer<PageRoute> route = nav().currentRoute();
  QVERIFY(nav().pop(7));
  // Carries out the pending deleteLater() calls now and delivers nothing else. The route is
  // thereby gone while its result is still on the way.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QVERIFY(!route);
  QTRY_VERIFY(result);
  QCOMPARE(result->toInt(), 7);
}

// The third argument of pushReplacementNamed() is the result for the route being replaced, whose
// awaiter resumes with "gone" as though it had been popped with it. The depth stays at 2, because
// the new page takes the old one's place.
void TestNavigator::replaceCompletesTheOldRoute() {
  std::optional<QVariant> result;
  auto pushing = [](AppNavigator& n, std::optional<QVariant>& out) -> QCoro::Task<> {
    auto push = n.pushNamed(QStringLiteral("/detail"));
    out = co_await push;
  }(nav(), result);
  QPointer<PageRoute> replaced = nav().currentRoute();
  nav().pushReplacementNamed(QStringLiteral("/other"), {}, QStringLiteral("gone"));
  QTRY_VERIFY(result);
  QCOMPARE(result->toString(), QStringLiteral("gone"));
  QCOMPARE(nav().depth(), 2);
  QCOMPARE(nav().currentRouteName(), QStringLiteral("/other"));
  QCOMPARE(view_->rootObject()->property("depth").toInt(), 2);
  // Whether the old route has been deleted yet is left open; if it is still there, it must at
  // least no longer be active.
  QVERIFY(!replaced || !replaced->isActive());
}

void TestNavigator::resetLeavesOneRoute() {
  nav().pushNamedFromQml(QStringLiteral("/detail"));
  nav().pushNamedFromQml(QStringLiteral("/other"));
  QCOMPARE(nav().depth(), 3);
  QList<QPointer<PageRoute>> old;
  // The routes are remembered through guarded pointers, since the reset may delete them. Raw
  // pointers could not be examined afterwards.
  for (PageRoute* r : nav().routes()) old.append(r);
  // Without arguments this goes back to the first route, and the three routes that were open are
  // all ended, the old first one included.
  nav().resetTo();
  QCOMPARE(nav().depth(), 1);
  QCOMPARE(nav().currentRouteName(), QStringLiteral("/"));
  QCOMPARE(view_->rootObject()->property("depth").toInt(), 1);
  for (const auto& r : old) QVERIFY(!r || !r->isActive());
}

void TestNavigator::observerTellsSubscribers() {
  Subscriber first;
  Subscriber second;
  // Subscribing to a route that is already showing reports a push at once. The expected lists
  // below therefore begin with "push" although nothing moved at that point.
  routeObserver().subscribe(&first, nav().currentRoute());
  QCOMPARE(first.events, QStringList{QStringLiteral("push")});
  nav().pushNamedFromQml(QStringLiteral("/detail"));
  routeObserver().subscribe(&second, nav().currentRoute());
  QCOMPARE(first.events, (QStringList{QStringLiteral("push"), QStringLiteral("pushNext")}));
  nav().pop();
  // The second subscriber belongs to the route being closed and hears "pop"; the first belongs to
  // the route underneath and hears "popNext".
  QCOMPARE(second.events, (QStringList{QStringLiteral("push"), QStringLiteral("pop")}));
  QCOMPARE(first.events.last(), QStringLiteral("popNext"));
  // The observer knows the subscribers by address and both are locals, so they have to be taken
  // out before the function ends. The push that follows would have been a fourth event for the
  // first one: after push, pushNext and popNext its count stays 3.
  routeObserver().unsubscribe(&first);
  routeObserver().unsubscribe(&second);
  nav().pushNamedFromQml(QStringLiteral("/detail"));
  QCOMPARE(first.events.size(), 3);
}

// The route of a context is found by going up through its parents, and `inner` is a plain object
// below an item below the page, so the way up must not be limited to items. A context outside the
// pages gives null and not the current route.
void TestNavigator::routeOfAContext() {
  QQuickItem* page = nav().currentPage();
  auto* child = new QQuickItem(page);
  QObject inner(child);
  QCOMPARE(nav().routeFor(&inner), nav().currentRoute());
  QQuickItem elsewhere;
  QCOMPARE(nav().routeFor(&elsewhere), nullptr);
  QPointer<PageRoute> route = nav().routeFor(child);
  nav().resetTo();
  QVERIFY(!route || !route->isActive());
}

void TestNavigator::pageRefusingPopStays() {
  nav().pushNamedFromQml(QStringLiteral("/detail"));
  QPointer<PageRoute> route = nav().currentRoute();
  // A page refuses through a property on itself. canPop() goes on answering true, since it speaks
  // of the routes below and not of the page's consent, so a caller has to look at what pop()
  // returns.
  nav().currentPage()->setProperty(AppNavigator::kRefusesPop, true);
  QVERIFY(nav().canPop());
  QVERIFY(!nav().pop());
  QVERIFY(!nav().popRouteOf(nav().currentPage()));
  QCOMPARE(nav().depth(), 2);
  QVERIFY(route && route->isActive());
  // Replacing it still works.
  nav().pushReplacementNamed(QStringLiteral("/other"));
  // Works again because the refusal went away with the page that carried it.
  QVERIFY(nav().pop());
  QCOMPARE(nav().depth(), 1);
}

// The app bars as pages: a back control only on a page above the first; with one the title
// moves in beside it, without one it keeps its inset; the back control closes the page.
void TestNavigator::appBarsOfferBackAboveTheFirstPage() {
  const auto title = [](QQuickItem* page) { return findItem(page, QStringLiteral("appBarTitle")); };
  // Measures the title's left edge in the page's own coordinates, so it can be compared with the
  // inset and with the right edge of a back control wherever the two sit in the item tree.
  const auto titleX = [&](QQuickItem* page) { return title(page)->mapToItem(page, QPointF(0, 0)).x(); };
  nav().resetTo(QStringLiteral("/bar"), {{QStringLiteral("title"), QStringLiteral("First")}});
  QQuickItem* first = nav().currentPage();
  QCOMPARE(title(first)->property("text").toString(), QStringLiteral("First"));
  QVERIFY(!findItem(first, QStringLiteral("appBarBackButton"))->isVisible());
  QCOMPARE(titleX(first), 24.0);

  nav().pushNamedFromQml(QStringLiteral("/bar"), {{QStringLiteral("title"), QStringLiteral("Second")}});
  QQuickItem* second = nav().currentPage();
  QQuickItem* back = findItem(second, QStringLiteral("appBarBackButton"));
  QTRY_VERIFY(back->isVisible());
  // The title begins exactly where the back control ends. With the control hidden it falls back to
  // the inset of 24 checked before and after.
  QCOMPARE(titleX(second), back->mapToItem(second, QPointF(back->width(), 0)).x());
  // Without the back button asked for, none shows there either.
  second->setProperty("showBackButton", false);
  QVERIFY(!back->isVisible());
  QCOMPARE(titleX(second), 24.0);
  second->setProperty("showBackButton", true);
  click(view_.get(), back);
  QTRY_COMPARE(nav().depth(), 1);

  // The sliver bar implies a back control unless told not to, and takes a given one instead.
  nav().resetTo(QStringLiteral("/sliver"), {{QStringLiteral("title"), QStringLiteral("Top")}});
  QVERIFY(!findItem(nav().currentPage(), QStringLiteral("impliedBackButton"))->isVisible());
  nav().pushNamedFromQml(QStringLiteral("/sliver"), {{QStringLiteral("title"), QStringLiteral("Inner")}});
  QQuickItem* sliver = nav().currentPage();
  QQuickItem* implied = findItem(sliver, QStringLiteral("impliedBackButton"));
  QTRY_VERIFY(implied->isVisible());
  sliver->setProperty("automaticallyImplyLeading", false);
  QVERIFY(!implied->isVisible());
  QCOMPARE(titleX(sliver), 24.0);
  // Made without a parent, so it stays the test's to delete even after the bar has taken it in
  // visually.
  auto* own = new QQuickItem();
  own->setObjectName(QStringLiteral("ownBack"));
  own->setSize(QSizeF(40, 40));
  sliver->setProperty("backButton", QVariant::fromValue(own));
  // The bar does not hold the given control directly but in one item between them, hence two steps
  // up.
  QCOMPARE(own->parentItem()->parentItem(), sliver);
  // The control is 40 wide, so its right edge lies at x 40 within itself, and that is where the
  // title has to start.
  QCOMPARE(titleX(sliver), own->mapToItem(sliver, QPointF(40, 0)).x());
  click(view_.get(), implied);  // hidden: nothing happens
  QCOMPARE(nav().depth(), 2);
  // The page goes first and the control after it, so the bar is no longer showing an item that is
  // being deleted.
  nav().resetTo();
  delete own;
}

// Placing the host makes no popup layer (that would load the control library); once a dialog
// has made one, the bar lives in it, above every sheet and dialog.
void TestNotices::barFloatsInThePopupLayerOnceThereIsOne() {
  // Uses a window of its own. The shared one has already shown dialogs by the time this runs with
  // the rest of the class, so it would have its popup layer from the start and the first half
  // could not be checked.
  auto view = showView(R"(
    import QtQuick
    import Orbel
    Item {
      Item { objectName: "page"; anchors.fill: parent }
      NoticeHost { objectName: "host"; anchors.fill: parent }
    })");
  QVERIFY(view);
  QQuickItem* bar = findInWindow(view.get(), QStringLiteral("snackBar"));
  QVERIFY(bar);
  QCOMPARE(bar->parentItem(), findItem(view->rootObject(), QStringLiteral("host")));
  QQuickItem* page = findItem(view->rootObject(), QStringLiteral("page"));
  // Starts as true, so that the false at the end can only have come from the cancelled dialog.
  bool confirmed = true;
  auto asking = [](QObject* context, bool& out) -> QCoro::Task<> {
    out = co_await showDeleteConfirmation(context, QStringLiteral("Delete"), QStringLiteral("Sure?"));
  }(page, confirmed);
  // Opening the dialog is what creates the layer, and the bar moves from the host into it. The
  // type is checked by class name, as the class itself is private to the control library.
  QTRY_VERIFY(bar->parentItem() && bar->parentItem()->inherits("QQuickOverlay"));
  QQuickItem* cancel = nullptr;
  QTRY_VERIFY((cancel = findInWindow(view.get(), QStringLiteral("cancelButton"))) && cancel->isVisible());
  click(view.get(), cancel);
  QTRY_VERIFY(!confirmed);
}

// --- Page stack ------------------------------------------------------------------------------

// The navigator's stack over pages that record their attached status signals, driven by its own
// invokables: what a page goes through on each move, what is left on screen, and what is gone.
class TestPageStack : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void pushCoversAndPopDestroys();
  void replaceAndResetDestroyTheOldPages();
  void aMoveDuringATransitionFinishesIt();
  void pagesFillTheStack();

 private:
  // The four helpers run with a transition unless told otherwise, so a test that wants a move
  // finished at once says so with Immediate.
  QQuickItem* push(const char* name, int operation = PageStack::Transition);
  QQuickItem* replace(const char* name, int operation = PageStack::Transition);
  QQuickItem* reset(const char* name, int operation = PageStack::Transition);
  void pop(int operation = PageStack::Transition);
  // Reads the status through a property of the page, which is bound to the attached one, so the
  // value is what the page's own QML would see.
  static int status(QQuickItem* page) { return page->property("stackStatus").toInt(); }
  static QString events(QQuickItem* page) { return page->property("events").toString(); }
  PageStack* stack() const { return qobject_cast<PageStack*>(view_->rootObject()); }
  std::unique_ptr<QQuickView> view_;
  std::unique_ptr<QQmlComponent> page_;
};

void TestPageStack::init() {
  // Transitions are set to 150 ms: long enough to catch the stack in the middle of one, short
  // enough to wait for its end in each test.
  view_ = showView(R"(
    import QtQuick
    import Orbel
    PageStack { focus: true; shortDuration: 150; longDuration: 150 })");
  QVERIFY(view_ && stack());
  page_ = std::make_unique<QQmlComponent>(view_->engine());
  // A page that writes down each status signal it receives, with a space after each name. Order,
  // repetition and omission can then be compared as one string. The component makes all the named
  // pages of a test, which are told apart by `name`.
  page_->setData(R"(
    import QtQuick
    import Orbel
    Item {
      property string name
      property string events: ""
      readonly property int stackStatus: PageStack.status
      readonly property bool inStack: PageStack.view !== null
      PageStack.onActivating: events += "activating "
      PageStack.onActivated: events += "activated "
      PageStack.onDeactivating: events += "deactivating "
      PageStack.onDeactivated: events += "deactivated "
      Item { objectName: "inner"; focus: true }
    })", QUrl(QStringLiteral("file:///page.qml")));
  QVERIFY2(page_->isReady(), qPrintable(page_->errorString()));
}

// Each test gets a new stack, so depths count from an empty one and a transition still running
// does not reach into the next test.
void TestPageStack::cleanup() {
  view_.reset();
  page_.reset();
}

// The page's name is passed as an initial property. The operation arrives as an int, so that it
// can have a default in the declaration, and is turned back into the enum here.
QQuickItem* TestPageStack::push(const char* name, int operation) {
  return stack()->push(page_.get(), {{QStringLiteral("name"), QString::fromLatin1(name)}}, PageStack::Operation(operation));
}
QQuickItem* TestPageStack::replace(const char* name, int operation) {
  return stack()->replace(page_.get(), {{QStringLiteral("name"), QString::fromLatin1(name)}},
                          PageStack::Operation(operation));
}
QQuickItem* TestPageStack::reset(const char* name, int operation) {
  return stack()->reset(page_.get(), {{QStringLiteral("name"), QString::fromLatin1(name)}}, PageStack::Operation(operation));
}
void TestPageStack::pop(int operation) { stack()->pop(PageStack::Operation(operation)); }

void TestPageStack::pushCoversAndPopDestroys() {
  QPointer<QQuickItem> first = push("first");
  QVERIFY(first);
  // The first page comes at once, with its initial properties, and takes the focus.
  QCOMPARE(first->property("name").toString(), QStringLiteral("first"));
  // The helper asks for a transition, but an empty stack has no page to come from. The first page
  // is therefore active within the call and records "activated" without "activating".
  QVERIFY(!stack()->busy());
  QCOMPARE(status(first), int(PageStack::Active));
  QCOMPARE(events(first), QStringLiteral("activated "));
  QVERIFY(first->property("inStack").toBool());
  QTRY_VERIFY(first->hasActiveFocus());

  // The new top is announced with the stack already busy (the shell waits for it to rest).
  bool busyWhenAnnounced = false;
  // The connection is kept so that it can be cut right after the push. The slot writes to a local
  // and should answer for this one move only.
  const auto announced = connect(stack(), &PageStack::currentItemChanged, this,
                                 [&] { busyWhenAnnounced = stack()->busy(); });
  QPointer<QQuickItem> second = push("second");
  disconnect(announced);
  QVERIFY(second);
  QVERIFY(busyWhenAnnounced);
  QVERIFY(stack()->busy());
  // During a transition both pages are in a state in between, while currentItem and depth have
  // already moved on to the new page. Code that needs the settled state has to wait for busy to
  // end.
  QCOMPARE(status(second), int(PageStack::Activating));
  QCOMPARE(status(first), int(PageStack::Deactivating));
  QCOMPARE(stack()->currentItem(), second.data());
  QCOMPARE(stack()->depth(), 2);
  QTRY_VERIFY(!stack()->busy());
  QCOMPARE(events(second), QStringLiteral("activating activated "));
  QCOMPARE(events(first), QStringLiteral("activated deactivating deactivated "));
  // Covered: kept, hidden, drawn whole again when it comes back.
  QVERIFY(first && !first->isVisible());
  QVERIFY(second->isVisible() && second->hasActiveFocus());
  // The entrance may have moved or faded the page, so its place and opacity are checked to have
  // arrived at their exact final values.
  QCOMPARE(second->opacity(), 1.0);
  QCOMPARE(second->x(), 0.0);

  pop();
  QVERIFY(stack()->busy());
  // The page underneath has to be shown again at the start of the way back and not at its end,
  // since it is visible behind the one leaving.
  QVERIFY(first->isVisible());
  QCOMPARE(status(first), int(PageStack::Activating));
  QTRY_VERIFY(!stack()->busy());
  QTRY_VERIFY(!second);  // destroyed once its exit has played
  QCOMPARE(status(first), int(PageStack::Active));
  QCOMPARE(first->opacity(), 1.0);
  QTRY_VERIFY(first->hasActiveFocus());
  // The last page stays.
  pop();
  // With a single page left pop() does nothing and starts no transition, so the stack cannot be
  // emptied by going back.
  QCOMPARE(stack()->depth(), 1);
  QVERIFY(!stack()->busy());
}

void TestPageStack::replaceAndResetDestroyTheOldPages() {
  QPointer<QQuickItem> a = push("a");
  QPointer<QQuickItem> b = push("b", PageStack::Immediate);
  QVERIFY(!stack()->busy());
  // An immediate move leaves out the in-between states: only "activated" is recorded, against
  // "activating activated" for a move with a transition.
  QCOMPARE(events(b), QStringLiteral("activated "));
  QPointer<QQuickItem> c = replace("c", PageStack::Immediate);
  QCOMPARE(stack()->depth(), 2);
  QCOMPARE(stack()->currentItem(), c.data());
  // The replaced page is off the stack at once but deleted a little later, hence the polling. The
  // depth of 2 is already right before that.
  QTRY_VERIFY(!b);
  QVERIFY(a && !a->isVisible());
  // Reset with two pages below: `c` is on screen and `a` is covered. Only `c` has an exit to play,
  // so it must still exist while the stack is busy.
  QPointer<QQuickItem> d = reset("d");
  QCOMPARE(stack()->depth(), 1);
  // The page on screen plays its exit; the covered one goes at once.
  QVERIFY(c && stack()->busy());
  QTRY_VERIFY(!a);
  QTRY_VERIFY(!c);
  QVERIFY(!stack()->busy());
  QCOMPARE(status(d), int(PageStack::Active));
  // A component that cannot make an item leaves the stack as it was.
  QQmlComponent broken(view_->engine());
  broken.setData("import QtQuick\nQtObject {}", QUrl(QStringLiteral("file:///object.qml")));
  // The component compiles and yields an object, but not an item, so push() answers null. The
  // depth and the current page must be those from before the attempt.
  QVERIFY(!stack()->push(&broken));
  QCOMPARE(stack()->depth(), 1);
  QCOMPARE(stack()->currentItem(), d.data());
  // An argument the page does not declare is left out; the component goes on making pages.
  QQuickItem* e = stack()->push(page_.get(), {{QStringLiteral("name"), QStringLiteral("e")}, {QStringLiteral("undeclared"), 1}},
                                PageStack::Immediate);
  // The undeclared argument is dropped and the known one still arrives. The push after it shows
  // that the shared component is not left in an error state: `d`, `e` and `f` make a depth of 3.
  QVERIFY(e);
  QCOMPARE(e->property("name").toString(), QStringLiteral("e"));
  QVERIFY(push("f", PageStack::Immediate));
  QCOMPARE(stack()->depth(), 3);
}

void TestPageStack::aMoveDuringATransitionFinishesIt() {
  QPointer<QQuickItem> a = push("a");
  QPointer<QQuickItem> b = push("b");
  QVERIFY(stack()->busy());
  // Popped while still coming in: its entrance ends where it was going, then it leaves.
  pop(PageStack::Immediate);
  QVERIFY(!stack()->busy());
  // The page first gets its "activated", because the running entrance is brought to its end, and
  // only then "deactivated". There is no "deactivating", since the pop itself is immediate.
  QCOMPARE(events(b), QStringLiteral("activating activated deactivated "));
  QTRY_VERIFY(!b);
  // The page underneath was on its way out when the pop came. It has to be back at full opacity
  // and in its place, with no remains of the interrupted move.
  QCOMPARE(a->opacity(), 1.0);
  QCOMPARE(a->x(), 0.0);
  QVERIFY(a->isVisible());
  QCOMPARE(status(a), int(PageStack::Active));
}

// Both pages follow the stack's size, the covered one too. Were only the top page resized, going
// back after a window change would show a page of the old size.
void TestPageStack::pagesFillTheStack() {
  QQuickItem* a = push("a");
  QQuickItem* b = push("b");
  QCOMPARE(b->size(), stack()->size());
  view_->resize(500, 300);
  QTRY_COMPARE(stack()->size(), QSizeF(500, 300));
  QCOMPARE(a->size(), QSizeF(500, 300));
  QCOMPARE(b->size(), QSizeF(500, 300));
}

// --- Pointer guard, image cache, licences --------------------------------------------------

class TestStartupParts : public QObject {
  Q_OBJECT
 private slots:
  void pointerGuardCancelsThePointerAtTheOrigin();
  void pointerGuardInstallsOnce();
  void imageCacheDropsLeastRecentlyUsed();
  void imageCacheKeepsToItsByteLimit();
  void imageCacheKeepsIdleImagesAgainstThoseOnScreen();
  void imageCacheReleasesOnlyTheImageItHolds();
  void imageProviderServesAndCaches();
  void assetImageDecodesToItsBox_data();
  void assetImageDecodesToItsBox();
  void assetImageInAView();
  void assetImagesShowingOneImageBothDraw();
  void iconlessButtonKeepsTheInterfaceFace();
  void buttonPressedByPointerAndKeys();
  void shaderLicences();
};

void TestStartupParts::pointerGuardCancelsThePointerAtTheOrigin() {
  // Installed for the whole application, so it stays in force for the rest of the process. The
  // helper click() aims at centres and does not meet the origin.
  AppStartup::installZeroOffsetPointerGuard_();
  auto view = showView(R"(
    import QtQuick
    import QtQuick.Controls.Basic
    Item {
      property int clicks: 0
      Button { objectName: "corner"; x: 0; y: 0; width: 80; height: 40; onClicked: parent.clicks++ }
    })");
  QVERIFY(view);
  QObject* root = view->rootObject();
  // Sent directly: QTest reads the point (0, 0) as "the window's centre".
  auto send = [&view](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    // `buttons` is the state after the event: the left button for a press or a move with the
    // button held, none for a release.
    QMouseEvent event(type, at, at, view->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &event);
  };
  auto clickAt = [&send](QPointF at) {
    send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, at, Qt::NoButton);
  };
  // The button covers the corner from (0, 0), so without the guard this would count as a click.
  // The next two, one pixel along either axis, do count: only the exact origin is refused.
  clickAt(QPointF(0, 0));
  QCOMPARE(root->property("clicks").toInt(), 0);
  clickAt(QPointF(1, 0));
  QCOMPARE(root->property("clicks").toInt(), 1);
  clickAt(QPointF(0, 1));
  QCOMPARE(root->property("clicks").toInt(), 2);
  // A press elsewhere that passes over the origin loses its pointer: no click on release.
  send(QEvent::MouseButtonPress, QPointF(10, 10), Qt::LeftButton);
  send(QEvent::MouseMove, QPointF(0, 0), Qt::LeftButton);
  send(QEvent::MouseMove, QPointF(10, 10), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, QPointF(10, 10), Qt::NoButton);
  // Still 2: press and release both lay on the button at (10, 10), but the move through the origin
  // in between cancelled the pointer.
  QCOMPARE(root->property("clicks").toInt(), 2);
}

// The guard is a child of the application with a fixed name. Direct children of that name are
// counted, which must give one however often it is installed, by this test or the one before.
void TestStartupParts::pointerGuardInstallsOnce() {
  AppStartup::installZeroOffsetPointerGuard_();
  AppStartup::installZeroOffsetPointerGuard_();
  QVERIFY(AppStartup::isPointerGuardInstalled());
  QCOMPARE(qApp->findChildren<QObject*>(QStringLiteral("zeroOffsetPointerGuard"), Qt::FindDirectChildrenOnly).size(),
           1);
}

void TestStartupParts::imageCacheDropsLeastRecentlyUsed() {
  ImageCache cache;
  QImage image(100, 100, QImage::Format_ARGB32);  // 40,000 bytes
  image.fill(Qt::red);
  // Room for exactly three of these images. All keys share one QImage here, yet each entry counts
  // at its full cost, so three entries fill the 120,000 bytes.
  cache.setMaximumSizeBytes(3 * ImageCache::costOf(image));
  cache.put(QStringLiteral("a"), image);
  cache.put(QStringLiteral("b"), image);
  cache.put(QStringLiteral("c"), image);
  QVERIFY(cache.get(QStringLiteral("a")));  // a becomes the most recent
  // After the read of `a` the order from oldest to newest is b, c, a. The fourth image exceeds the
  // limit, so `b` goes, where a cache that ignored reads would have dropped `a`.
  cache.put(QStringLiteral("d"), image);
  QVERIFY(!cache.get(QStringLiteral("b")));
  QVERIFY(cache.get(QStringLiteral("a")));
  QVERIFY(cache.get(QStringLiteral("c")));
  QVERIFY(cache.get(QStringLiteral("d")));
  QCOMPARE(cache.currentSizeBytes(), 3 * ImageCache::costOf(image));
  // Lowering the number of images takes effect at once and does not wait for the next put: three
  // entries become two.
  cache.setMaximumSize(2);
  QCOMPARE(cache.currentSize(), 2);
}

void TestStartupParts::imageCacheKeepsToItsByteLimit() {
  ImageCache cache;
  QCOMPARE(cache.maximumSizeBytes(), 100LL << 20);
  QImage big(200, 200, QImage::Format_ARGB32);
  big.fill(Qt::blue);
  // The image costs 200 x 200 x 4 = 160,000 bytes and the limit is one byte less. It is not kept
  // at all, and the byte count goes back to 0 with it.
  cache.setMaximumSizeBytes(ImageCache::costOf(big) - 1);
  cache.put(QStringLiteral("big"), big);
  QVERIFY(!cache.get(QStringLiteral("big")));
  QCOMPARE(cache.currentSizeBytes(), 0);
  // Replacing an entry counts it once.
  cache.setMaximumSizeBytes(10 * ImageCache::costOf(big));
  cache.put(QStringLiteral("x"), big);
  cache.put(QStringLiteral("x"), big);
  QCOMPARE(cache.currentSizeBytes(), ImageCache::costOf(big));
}

// Images no view holds are kept up to the bytes of those on screen (at least the minimum); the
// ones on screen stay however old. An image being put is on its way to a view: it counts as
// shown while it is put (each phase below ends with one put that a view holds, so the count is
// exact).
void TestStartupParts::imageCacheKeepsIdleImagesAgainstThoseOnScreen() {
  constexpr qint64 kMiB = 1 << 20;
  // A new image on each call, with pixels of its own: 512 x 512 x 4 bytes is 1,048,576. The
  // content does not matter and is left unset.
  const auto mebibyte = [] { return QImage(512, 512, QImage::Format_ARGB32); };  // 1 MiB each
  QCOMPARE(ImageCache::costOf(mebibyte()), kMiB);
  // Expected numbers are worked out from the cache's own minimum, so the test goes on holding if
  // that constant changes.
  const int floorImages = int(ImageCache::kMinimumIdleBytes / kMiB);
  ImageCache cache;
  cache.setMaximumSizeBytes(200 * kMiB);
  QList<QImage> onScreen;
  // The list keeps a second copy of the image, which shares its pixels, and so takes the part of a
  // view. An image passed to put() without such a copy is idle as soon as the call is over.
  const auto show = [&](const QString& key) {
    onScreen << mebibyte();
    cache.put(key, onScreen.last());
  };

  // Three on screen go in first, then idle ones beyond the minimum, then one more on screen.
  for (int i = 0; i < 3; ++i) show(QStringLiteral("shown%1").arg(i));
  for (int i = 0; i < floorImages + 4; ++i) cache.put(QStringLiteral("idle%1").arg(i), mebibyte());
  show(QStringLiteral("shown3"));
  // Write F for floorImages. Of the F + 4 idle images the F newest remain, so idle0 to idle3 have
  // gone. The four on screen come on top of that, three of them older than the idle ones, which
  // gives F + 4 in total.
  QCOMPARE(cache.idleSizeBytes(), floorImages * kMiB);
  QCOMPARE(cache.currentSizeBytes(), (floorImages + 4) * kMiB);
  for (int i = 0; i < 4; ++i) QVERIFY(cache.get(QStringLiteral("shown%1").arg(i)));
  for (int i = 0; i < 4; ++i) QVERIFY(!cache.get(QStringLiteral("idle%1").arg(i)));
  QVERIFY(cache.get(QStringLiteral("idle4")));

  // More on screen than the minimum: as many idle bytes as those on screen.
  for (int i = 4; i < floorImages + 6; ++i) show(QStringLiteral("shown%1").arg(i));
  // On screen there are now the 4 from before and F + 2 new ones. With the last one below that
  // makes F + 7, which is above the minimum and so becomes the idle limit. Twice F more idle
  // images are offered to reach it.
  for (int i = 0; i < 2 * floorImages; ++i) cache.put(QStringLiteral("later%1").arg(i), mebibyte());
  show(QStringLiteral("shownLast"));
  QCOMPARE(cache.idleSizeBytes(), onScreen.size() * kMiB);

  // Views let go: the next image trims the idle share back to the minimum.
  onScreen.clear();
  // Letting go does not trim anything by itself; the next put does. One image is on screen then,
  // less than the minimum, so F idle ones stay and the total is F + 1.
  show(QStringLiteral("last"));
  QCOMPARE(cache.idleSizeBytes(), floorImages * kMiB);
  QCOMPARE(cache.currentSizeBytes(), (floorImages + 1) * kMiB);
  QVERIFY(cache.get(QStringLiteral("last")));
}

// A view that made its texture lets the cache's copy go, but not a newer image put under the
// same key meanwhile.
void TestStartupParts::imageCacheReleasesOnlyTheImageItHolds() {
  ImageCache cache;
  QImage first(16, 16, QImage::Format_ARGB32);
  first.fill(Qt::red);
  QImage second(16, 16, QImage::Format_ARGB32);
  second.fill(Qt::green);
  // Only `second` is put. A release names a key and the identity of the image the caller had. The
  // first call has the wrong image and the second the wrong key, so both leave the entry; the
  // third matches in both and empties the cache.
  cache.put(QStringLiteral("k"), second);
  cache.release(QStringLiteral("k"), first.cacheKey());
  QCOMPARE(cache.currentSize(), 1);
  cache.release(QStringLiteral("other"), second.cacheKey());
  QCOMPARE(cache.currentSize(), 1);
  cache.release(QStringLiteral("k"), second.cacheKey());
  QCOMPARE(cache.currentSize(), 0);
  QCOMPARE(cache.currentSizeBytes(), 0);
}

void TestStartupParts::imageProviderServesAndCaches() {
  // The provider works with the application's shared cache, so it is emptied first to make the
  // counts below exact.
  ImageCache::instance().clear();
  QQuickView view;
  // The engine takes ownership of the provider, so the bare new is not matched by a delete here.
  view.engine()->addImageProvider(QLatin1String(OrbelImageProvider::kProviderId), new OrbelImageProvider());
  QQmlComponent component(view.engine());
  component.setData(R"(
    import QtQuick
    Image { source: "image://orbel/qrc:/orbel/assets/orbel_stream_splash.png"; sourceSize: Qt.size(64, 64) })",
                    QUrl(QStringLiteral("file:///image.qml")));
  std::unique_ptr<QObject> image(component.create());
  QVERIFY2(image, qPrintable(component.errorString()));
  QTRY_COMPARE(image->property("status").toInt(), 1);  // Image.Ready
  // The file is larger than the requested 64 x 64, so this shows that it was reduced on loading.
  // The cache holds the reduced form too: 64 x 64 x 4 = 16,384 bytes.
  QCOMPARE(image->property("implicitWidth").toInt(), 64);
  QCOMPARE(ImageCache::instance().currentSize(), 1);
  QCOMPARE(ImageCache::instance().currentSizeBytes(), 64 * 64 * 4);
}

// The picture keeps its aspect and fits inside the box, so the tighter side decides: in 500 x 120
// the factor is 120 / 600 = 0.2 and the result 120 x 120. An invalid QSize in the last column
// means that no image is expected.
void TestStartupParts::assetImageDecodesToItsBox_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QSize>("box");
  QTest::addColumn<QSize>("decoded");
  const QString splash = QStringLiteral(":/orbel/assets/orbel_stream_splash.png");  // 600 x 600
  QTest::newRow("square box") << splash << QSize(300, 300) << QSize(300, 300);
  QTest::newRow("wide box: the height limits") << splash << QSize(500, 120) << QSize(120, 120);
  QTest::newRow("tall box: the width limits") << splash << QSize(90, 400) << QSize(90, 90);
  QTest::newRow("larger box: never scaled up") << splash << QSize(1200, 1200) << QSize(600, 600);
  QTest::newRow("empty box") << splash << QSize(0, 300) << QSize();
  QTest::newRow("missing file") << QStringLiteral(":/orbel/assets/none.png") << QSize(300, 300) << QSize();
}

void TestStartupParts::assetImageDecodesToItsBox() {
  QFETCH(QString, path);
  QFETCH(QSize, box);
  QFETCH(QSize, decoded);
  const QImage image = AssetImage::decodeToFit(path, box);
  // A null image is the answer both for a box with no area and for a file that is not there;
  // neither throws.
  QCOMPARE(image.isNull(), !decoded.isValid());
  if (decoded.isValid()) QCOMPARE(image.size(), decoded);
}

// A button without an icon holds an empty icon text: it keeps the interface's face, where an
// empty family at the icon's weight looked up a face of its own (another font file, read while
// the sign-in screen was made), and an icon still takes the symbol font.
void TestStartupParts::iconlessButtonKeepsTheInterfaceFace() {
  auto view = showView(R"(
    import QtQuick
    import Orbel
    Column {
      FilledButton { objectName: "plain"; text: "Go" }
      FilledButton { objectName: "withIcon"; text: "Go"; iconGlyph: 0xE5CC }
    })");
  QVERIFY(view);
  // Finds the icon text inside a button by the start of its class name, because the engine adds a
  // suffix of its own to the names of types written in QML.
  const auto iconOf = [&view](const char* button) -> QQuickItem* {
    QQuickItem* item = findItem(view->rootObject(), QString::fromLatin1(button));
    if (!item) return nullptr;
    const QList<QQuickItem*> items = item->findChildren<QQuickItem*>();
    for (QQuickItem* child : items)
      if (QByteArray(child->metaObject()->className()).startsWith("AppIcon")) return child;
    return nullptr;
  };
  QQuickItem* plain = iconOf("plain");
  QQuickItem* withIcon = iconOf("withIcon");
  QVERIFY(plain && withIcon);
  const QString interfaceFace = QFontInfo(QGuiApplication::font()).family();
  // QFontInfo tells which face was really found and not which family was asked for. Comparing the
  // requested names would miss a lookup that ended at another font.
  QCOMPARE(QFontInfo(plain->property("font").value<QFont>()).family(), interfaceFace);
  QVERIFY(QFontInfo(withIcon->property("font").value<QFont>()).family() != interfaceFace);
}

// The theme's buttons, made without the control library: a press by pointer takes the focus and
// clicks on release; Return clicks at once; Space clicks on its release; a disabled one does
// nothing.
void TestStartupParts::buttonPressedByPointerAndKeys() {
  // The focus starts on the outlined button, so `go` can only get it from the press. The disabled
  // button adds 100 instead of 1, which would stand out in the count.
  auto view = showView(R"(
    import QtQuick
    import Orbel
    Column {
      property int clicks: 0
      OutlinedButton { objectName: "other"; text: "Other"; focus: true }
      FilledButton { objectName: "go"; text: "Go"; onClicked: parent.clicks++ }
      FilledButton { objectName: "off"; text: "Off"; enabled: false; onClicked: parent.clicks += 100 }
    })");
  QVERIFY(view);
  QObject* root = view->rootObject();
  QQuickItem* go = findItem(root, QStringLiteral("go"));
  QQuickItem* off = findItem(root, QStringLiteral("off"));
  QVERIFY(go && off);
  QVERIFY(go->implicitWidth() > 64 && go->implicitHeight() >= 48);
  const QPoint centre = go->mapToScene(QPointF(go->width() / 2, go->height() / 2)).toPoint();
  QTest::mousePress(view.get(), Qt::LeftButton, {}, centre);
  QTRY_VERIFY(go->hasActiveFocus());
  QVERIFY(go->property("down").toBool());
  // Pressed and focused, but not yet clicked: the count moves on the release. After that Return
  // brings it to 2 on its own, while Space holds the button down and brings it to 3 only when let
  // go.
  QCOMPARE(root->property("clicks").toInt(), 0);
  QTest::mouseRelease(view.get(), Qt::LeftButton, {}, centre);
  QTRY_COMPARE(root->property("clicks").toInt(), 1);
  QTest::keyClick(view.get(), Qt::Key_Return);
  QCOMPARE(root->property("clicks").toInt(), 2);
  QTest::keyPress(view.get(), Qt::Key_Space);
  QVERIFY(go->property("down").toBool());
  QCOMPARE(root->property("clicks").toInt(), 2);
  QTest::keyRelease(view.get(), Qt::Key_Space);
  QCOMPARE(root->property("clicks").toInt(), 3);
  QVERIFY(!go->property("down").toBool());
  click(view.get(), off);
  QCOMPARE(root->property("clicks").toInt(), 3);
}

void TestStartupParts::assetImageInAView() {
  auto view = showView(R"(
    import QtQuick
    import Orbel
    Rectangle {
      color: "black"
      property alias ready: image.ready
      property string source: "qrc:/orbel/assets/orbel_stream_splash.png"
      AssetImage { id: image; width: 200; height: 100; source: parent.source }
    })");
  QVERIFY(view);
  QObject* root = view->rootObject();
  // Drawn in the image's box (centred at its aspect, 100 x 100 at x 50), nothing outside it.
  const auto litInBox = [&view] {
    // Reads the drawn window back and samples every second pixel of the first 100 rows. On the
    // black background a grey value above 60 counts as part of the picture. One such pixel left of
    // 50 or from 150 on makes the answer -1, which fails both kinds of check below.
    const QImage shot = view->grabWindow();
    int lit = 0;
    for (int y = 0; y < 100; y += 2)
      for (int x = 0; x < shot.width(); x += 2)
        if (qGray(shot.pixel(x, y)) > 60) {
          if (x < 50 || x >= 150) return -1;
          ++lit;
        }
    return lit;
  };
  // Not polled: the image has to be ready by the time the window is shown, and in the same call
  // after each change of source below.
  QVERIFY(root->property("ready").toBool());
  QVERIFY(litInBox() > 0);
  // A source that names nothing leaves nothing to draw, and says so.
  root->setProperty("source", QStringLiteral("qrc:/orbel/assets/none.png"));
  QVERIFY(!root->property("ready").toBool());
  QCOMPARE(litInBox(), 0);
  // The same picture by its plain resource path instead of a qrc: URL. Both forms are accepted,
  // and the item recovers from the missing source.
  root->setProperty("source", QStringLiteral(":/orbel/assets/orbel_stream_splash.png"));
  QVERIFY(root->property("ready").toBool());
  QVERIFY(litInBox() > 0);
}

// Items showing one image at one size share its decoding: each still draws it, also one made
// after the other had already taken the pixels into its texture.
void TestStartupParts::assetImagesShowingOneImageBothDraw() {
  auto view = showView(R"(
    import QtQuick
    import Orbel
    Rectangle {
      width: 400; height: 100
      color: "black"
      property bool third: false
      Row {
        AssetImage { width: 100; height: 100; source: "qrc:/orbel/assets/orbel_stream.png" }
        AssetImage { width: 100; height: 100; source: "qrc:/orbel/assets/orbel_stream.png" }
        Loader {
          active: third
          sourceComponent: AssetImage { width: 100; height: 100; source: "qrc:/orbel/assets/orbel_stream.png" }
        }
      }
    })");
  QVERIFY(view);
  // Counts the lit samples in a square 100 wide starting at `left`. The three images sit side by
  // side at 0, 100 and 200, so equal counts mean that the same picture was drawn in each place.
  const auto litIn = [&view](int left) {
    const QImage shot = view->grabWindow();
    int lit = 0;
    for (int y = 0; y < 100; y += 2)
      for (int x = left; x < left + 100; x += 2)
        if (qGray(shot.pixel(x, y)) > 60) ++lit;
    return lit;
  };
  QVERIFY(litIn(0) > 0);
  QCOMPARE(litIn(100), litIn(0));
  // The loader is still inactive, so the third place is black. This makes sure that what appears
  // there later comes from the item made later.
  QCOMPARE(litIn(200), 0);
  view->rootObject()->setProperty("third", true);
  QTRY_COMPARE(litIn(200), litIn(0));
}

void TestStartupParts::shaderLicences() {
  // The registry is shared by the process. Starting it afresh keeps an earlier registration from
  // adding entries that would shift the positions used below.
  LicenseRegistry::reset();
  AppStartup::registerShaderLicenses_();
  const QList<LicenseEntry> all = LicenseRegistry::licenses();
  QStringList names;
  for (const LicenseEntry& entry : all) names << entry.packages;
  QVERIFY(names.contains(QStringLiteral("Qt")));
  QVERIFY(names.contains(QStringLiteral("SQLite")));
  const qsizetype anime = names.indexOf(QStringLiteral("Anime4K"));
  QVERIFY(anime >= 0);
  QCOMPARE(names.value(anime + 1), QStringLiteral("NVIDIA Image Scaling (NVScaler)"));
  // A position in the list of names is used as a position in the list of entries. This holds as
  // long as each entry before it names exactly one package.
  const LicenseEntry& first = all[anime];
  QCOMPARE(first.paragraphs.size(), 5);
  QCOMPARE(first.paragraphs[0], QStringLiteral("MIT License"));
  QVERIFY(first.paragraphs[1].startsWith(QStringLiteral("Copyright (c) 2019-2021 ")));
  QVERIFY(first.paragraphs[1].endsWith(QStringLiteral("\nAll rights reserved.")));
  QVERIFY(first.paragraphs[2].startsWith(QStringLiteral("Permission is hereby granted")));
  QVERIFY(first.paragraphs[4].startsWith(QStringLiteral("THE SOFTWARE IS PROVIDED")));
  const LicenseEntry& second = all[anime + 1];
  QCOMPARE(second.paragraphs[0], QStringLiteral("The MIT License (MIT)"));
  QVERIFY(second.paragraphs[1].contains(QStringLiteral("2022 NVIDIA")));
  QVERIFY(second.paragraphs[1].endsWith(QStringLiteral("All rights reserved.")));
}

// --- First forms of the neighbours' holders and services ----------------------------------

class TestNeighbours : public QObject {
  Q_OBJECT
 private slots:
  void storedPathForms_data();
  void storedPathForms();
  void artworkPaths();
  void customFolderAndItsArtworkBeside();
  void downloadManagerNeedsTheCache();
  void downloadProviderLoadsStoredDownloads();
  void startingStateOfTheHolders();
  void shaderPresetFromTheSettings_data();
  void shaderPresetFromTheSettings();
  void inputModeFollowsTheLastInput();
  void focusShowsAfterAKeyWithoutTheAppState();
};

// The stored form leaves out the base folder. The rows mark the limits: a base that occurs twice
// is taken off twice, a folder whose name merely begins like the base is left whole, a path
// elsewhere stays absolute, and the base itself becomes empty.
void TestNeighbours::storedPathForms_data() {
  const QString base = DownloadStorageService::baseFolder();
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("stored");
  QTest::newRow("inside") << base + "/downloads/Movies/A.mp4" << "downloads/Movies/A.mp4";
  QTest::newRow("base repeated") << base + "/" + base + "/x.mp4" << "x.mp4";
  QTest::newRow("sibling with a longer name") << base + "-old/x.mp4" << base + "-old/x.mp4";
  QTest::newRow("elsewhere") << "/media/films/x.mp4" << "/media/films/x.mp4";
  QTest::newRow("the base itself") << base << "";
}

void TestNeighbours::storedPathForms() {
  QFETCH(QString, path);
  QFETCH(QString, stored);
  QCOMPARE(DownloadStorageService::toRelativePath(path), stored);
  // The way back is tried only for paths that were made relative. An absolute one never lost its
  // base, and the empty one names no file.
  if (!stored.isEmpty() && !QDir::isAbsolutePath(stored))
    QCOMPARE(DownloadStorageService::toAbsolutePath(stored), QDir(DownloadStorageService::baseFolder()).filePath(stored));
}

void TestNeighbours::artworkPaths() {
  DownloadStorageService& storage = DownloadStorageService::instance();
  // lower-case MD5 of "srv:/library/metadata/1/thumb/2".
  QCOMPARE(DownloadStorageService::artworkFileName("srv", "/library/metadata/1/thumb/2"),
           QStringLiteral("ce4ade64b845d8b4a6f6d21373dc560b.jpg"));
  wait(storage.initialize(&settings()));
  // The synchronous form cannot look the folder up itself. After initialize() it throws until
  // getArtworkDirectory() has been called once, which happens on the next line; the same call
  // succeeds at the end of the test.
  QVERIFY_THROWS_EXCEPTION(std::logic_error, storage.getArtworkPathSync("srv", "/t"));
  const QString folder = storage.getArtworkDirectory();
  QCOMPARE(folder, QDir(DownloadStorageService::baseFolder()).filePath("artwork"));
  QVERIFY(QDir(folder).exists());
  QCOMPARE(storage.getArtworkPathSync("srv", "/t"), QDir(folder).filePath("bc5ae43f764d5b7c626bdc32b0936b61.jpg"));
}

void TestNeighbours::customFolderAndItsArtworkBeside() {
  QTemporaryDir media;
  const QString custom = media.filePath("Media/Downloads");
  wait(settings().setCustomDownloadPath(custom));
  DownloadStorageService& storage = DownloadStorageService::instance();
  wait(storage.initialize(&settings()));
  QVERIFY(storage.hasCustomDownloadPath());
  QCOMPARE(storage.getDownloadsDirectory(), custom);
  // With a downloads folder of the user's own the artwork goes beside it and not into it:
  // Media/Downloads gives Media/artwork.
  QCOMPARE(storage.getArtworkDirectory(), media.filePath("Media/artwork"));
  // An unwritable custom folder falls back to the default ones without a word.
  wait(settings().setCustomDownloadPath(QStringLiteral("/proc/no-such-folder/downloads")));
  // The service goes by the path it read earlier, so a changed setting has to be picked up with
  // this call.
  storage.refreshCustomPath();
  QCOMPARE(storage.getDownloadsDirectory(), QDir(DownloadStorageService::baseFolder()).filePath("downloads"));
  QCOMPARE(storage.getArtworkDirectory(), QDir(DownloadStorageService::baseFolder()).filePath("artwork"));
  // The storage service is shared, and the temporary folder disappears with this test. Settings
  // and service are both put back, so that later tests do not work with that path.
  wait(settings().resetAllSettings());
  wait(storage.initialize(&settings()));
}

void TestNeighbours::downloadManagerNeedsTheCache() {
  // Holds only until some test initializes the cache, which downloadProviderLoadsStoredDownloads()
  // does for the whole process. This test therefore has to stay ahead of it in the class.
  QVERIFY(!PlexApiCache::isInitialized());
  QTemporaryDir dir;
  AppDatabase database(dir.path(), dir.path());
  try {
    DownloadManagerService manager(database, DownloadStorageService::instance());
    QFAIL("made without the cache");
  } catch (const std::logic_error& e) {
    QCOMPARE(QString::fromUtf8(e.what()),
             QStringLiteral("PlexApiCache not initialized. Call PlexApiCache.initialize() first."));
  }
}

void TestNeighbours::downloadProviderLoadsStoredDownloads() {
  QTemporaryDir dir;
  AppDatabase database(dir.path(), dir.path());
  // The last number is the stored status. 3 is read back as completed further down, so these
  // numbers are part of the stored format and cannot be reordered freely.
  database.downloadedMedia().insert(DownloadedMediaCompanion::insert("s1", "10", "s1:10", "movie", 3));
  database.downloadedMedia().insert(DownloadedMediaCompanion::insert("s1", "11", "s1:11", "episode", 0));
  PlexApiCache::initialize(database);
  DownloadManagerService manager(database, DownloadStorageService::instance());
  DownloadProvider provider(manager);
  QSignalSpy changed(&provider, &DownloadProvider::changed);
  // Creating it does not block: the load completes in a later turn, and can be awaited.
  QVERIFY(!provider.isLoaded());
  // wait() is given a coroutine here, so the future is wrapped in a small one that does nothing
  // but await it. The future is passed as a parameter and not captured, since the closure is gone
  // while the coroutine is suspended.
  wait([](QFuture<void> loading) -> QCoro::Task<> { co_await loading; }(provider.initialization()));
  QVERIFY(provider.isLoaded());
  QCOMPARE(provider.count(), 2);
  // Two rows were loaded, with one announcement for both.
  QCOMPARE(changed.count(), 1);
  QCOMPARE(int(provider.downloads().value("s1:10").status), int(DownloadStatus::completed));
  // Progress reports reach the holder.
  DownloadProgress progress;
  progress.globalKey = QStringLiteral("s1:11");
  progress.status = DownloadStatus::downloading;
  progress.progress = 40;
  // No real download runs: the manager's signal is emitted by hand. The holder takes the progress
  // over by its global key and announces it within the same call.
  emit manager.progressChanged(progress);
  QCOMPARE(provider.downloads().value("s1:11").progress, 40);
  QCOMPARE(changed.count(), 2);
  // A number outside the known statuses gives no value, so a row with an unexpected status cannot
  // turn into a wrong one.
  QCOMPARE(downloadStatusFromIndex(9), std::nullopt);
}

void TestNeighbours::startingStateOfTheHolders() {
  WatchTogetherProvider together;
  QVERIFY(!together.isInSession());
  QVERIFY(together.participants().isEmpty());
  QCOMPARE(together.displayName(), QStringLiteral("User"));
  PlaybackStateProvider playback;
  QVERIFY(!playback.isQueueActive());
  QCOMPARE(playback.itemCount(), 0);
  QSignalSpy changed(&playback, &PlaybackStateProvider::changed);
  // With no queue there is nothing to clear, and so nobody is told.
  playback.clearShuffle();
  QCOMPARE(changed.count(), 0);
}

void TestNeighbours::shaderPresetFromTheSettings_data() {
  QTest::addColumn<QString>("stored");
  QTest::newRow("off") << "none";
  QTest::newRow("unknown id") << "no-such-preset";
}

// Both rows end with the effect switched off: "none" because it says so, and an id that matches no
// preset because off is the fallback. The holder starts as off as well, so the single signal tells
// that the load has taken place and not that the preset changed.
void TestNeighbours::shaderPresetFromTheSettings() {
  QFETCH(QString, stored);
  wait(settings().setGlobalShaderPreset(stored));
  ShaderProvider provider;
  QSignalSpy changed(&provider, &ShaderProvider::changed);
  QVERIFY(provider.currentPreset().isOff());
  QTRY_COMPARE(changed.count(), 1);
  QVERIFY(provider.savedPreset().isOff());
  QCOMPARE(provider.currentPresetId(), QStringLiteral("none"));
}

void TestNeighbours::inputModeFollowsTheLastInput() {
  auto view = showView("import QtQuick\nItem { focus: true }");
  QVERIFY(view);
  InputModeTracker tracker;
  QCOMPARE(tracker.mode(), InputMode::pointer);
  QSignalSpy changed(&tracker, &InputModeTracker::modeChanged);
  QTest::keyClick(view.get(), Qt::Key_Down);
  QCOMPARE(tracker.mode(), InputMode::keyboard);
  QTest::keyClick(view.get(), Qt::Key_Down);
  // Two key presses but one signal: only a change of mode is announced.
  QCOMPARE(changed.count(), 1);
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(20, 20));
  QCOMPARE(tracker.mode(), InputMode::pointer);
  // A page that opens under a still pointer brings a move event to where it rests: keys stay.
  QTest::keyClick(view.get(), Qt::Key_Down);
  // The move is sent straight to the window with an exact position. The first goes to (20, 20),
  // where the click before it was, and so counts as no movement. One pixel further is enough to
  // switch to the pointer.
  const auto moveTo = [&view](QPointF at) {
    QMouseEvent move(QEvent::MouseMove, at, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &move);
  };
  moveTo(QPointF(20, 20));
  QCOMPARE(tracker.mode(), InputMode::keyboard);
  moveTo(QPointF(21, 20));
  QCOMPARE(tracker.mode(), InputMode::pointer);
  // Gamepad input counts as keys.
  GamepadService::onGamepadInput();
  QVERIFY(tracker.isKeyboardMode());
}

// A part shown on its own, without the application's state: its focused button shows no ring
// until a key is pressed, then shows it (reading the mode crashed here).
void TestNeighbours::focusShowsAfterAKeyWithoutTheAppState() {
  // Depends on the order in main(): TestNotices starts the application state for the whole
  // process, so it has to run after this class.
  QVERIFY(!MainAppState::exists());
  auto view = showView("import QtQuick\nimport Orbel\nItem { FilledButton { objectName: \"go\"; focus: true; text: \"Go\" } }");
  QVERIFY(view);
  QQuickItem* button = findItem(view->rootObject(), QStringLiteral("go"));
  QVERIFY(button);
  QTRY_VERIFY(button->hasActiveFocus());
  QVERIFY(!button->property("showFocus").toBool());
  // Shift is a key press that does not activate the button, so nothing but the focus ring can
  // change.
  QTest::keyClick(view.get(), Qt::Key_Shift);
  QTRY_VERIFY(button->property("showFocus").toBool());
  // Two moves one pixel apart. The pointer's earlier position is not known here, and the second
  // move is certain to differ from the first.
  QTest::mouseMove(view.get(), QPoint(400, 500));
  QTest::mouseMove(view.get(), QPoint(401, 500));
  QTRY_VERIFY(!button->property("showFocus").toBool());
}

// --- Offline mode and the offline watch sync ------------------------------------------------

class TestOffline : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void offlineMeansNoNetworkOrNoServer();
  void noNetworkWhenNoneIsListed();
  void syncStartsOnlyWhenOnline();
  void firstServerConnectionStartsOneSync();

 private:
  // One monitor serves the whole process. init() sets it back to wifi, because the tests below
  // leave it in different states.
  ConnectivityMonitor* network() { return ConnectivityMonitor::instance(); }
};

void TestOffline::init() { network()->setKinds({QStringLiteral("wifi")}); }

// Online needs both a network and at least one online server. The count of signals goes through
// the whole test: 1 for the check, 2 when the first server comes, still 2 after the second, 3 when
// the network goes and 4 when another kind of network appears.
void TestOffline::offlineMeansNoNetworkOrNoServer() {
  MultiServerManager manager;
  OfflineModeProvider offline(manager);
  // Until its first check: network assumed, no server online yet.
  QVERIFY(offline.hasNetworkConnection());
  QVERIFY(!offline.hasServerConnection());
  QVERIFY(offline.isOffline());
  QSignalSpy changed(&offline, &OfflineModeProvider::changed);
  wait(offline.initialize());
  wait(offline.initialize());  // acts once
  QCOMPARE(changed.count(), 1);

  manager.updateServerStatus(QStringLiteral("s1"), true);
  // A server's status reaches the holder in a later turn, so this is polled. Changes of the
  // network arrive within the call and are compared directly further down.
  QTRY_COMPARE(changed.count(), 2);
  QVERIFY(!offline.isOffline());
  // A second server changes nothing about being online: nobody is told.
  manager.updateServerStatus(QStringLiteral("s2"), true);
  // Lets everything that has been posted run first. Without it the unchanged count on the next
  // line would only mean that the news had not arrived yet.
  QVERIFY(postedWorkDone());
  QCOMPARE(changed.count(), 2);

  network()->setKinds({QStringLiteral("none")});
  QCOMPARE(changed.count(), 3);
  QVERIFY(offline.isOffline());
  QVERIFY(!offline.hasNetworkConnection());
  network()->setKinds({QStringLiteral("ethernet")});
  QCOMPARE(changed.count(), 4);
  QVERIFY(!offline.isOffline());
}

// The server was online before the holder was made, and the holder knows it without a check.
// "none" in the list of kinds outweighs the wifi beside it, so the holder is offline with a server
// still connected.
void TestOffline::noNetworkWhenNoneIsListed() {
  MultiServerManager manager;
  manager.updateServerStatus(QStringLiteral("s1"), true);
  OfflineModeProvider offline(manager);
  QVERIFY(!offline.isOffline());
  network()->setKinds({QStringLiteral("wifi"), QStringLiteral("none")});
  wait(offline.initialize());
  QVERIFY(offline.isOffline());
}

void TestOffline::syncStartsOnlyWhenOnline() {
  QTemporaryDir dir;
  AppDatabase database(dir.path(), dir.path());
  MultiServerManager manager;
  OfflineModeProvider offline(manager);
  wait(offline.initialize());
  OfflineWatchSyncService sync(database, manager);
  // From here on the service follows this holder: coming back online starts a sync, and a return
  // to the foreground starts one only while the holder says online.
  sync.startConnectivityMonitoring(&offline);
  QSignalSpy started(&sync, &OfflineWatchSyncService::syncStarted);

  // Back in the foreground while offline (no server): nothing.
  sync.onAppResumed();
  QCOMPARE(started.count(), 0);
  // A server comes online: connectivity is back, a sync starts.
  manager.updateServerStatus(QStringLiteral("s1"), true);
  QTRY_COMPARE(started.count(), 1);
  // A return to the foreground while online starts a sync of its own, in addition to the one the
  // connection started.
  sync.onAppResumed();
  QCOMPARE(started.count(), 2);
  // The network goes: no sync on return to the foreground.
  network()->setKinds({QStringLiteral("none")});
  sync.onAppResumed();
  QCOMPARE(started.count(), 2);
  // A holder of another run no longer drives it.
  OfflineModeProvider other(manager);
  wait(other.initialize());
  // Takes the place of the first holder. Both hear that the wifi is back, so a service still
  // following both would start two syncs and the count would be 4.
  sync.startConnectivityMonitoring(&other);
  network()->setKinds({QStringLiteral("wifi")});
  QCOMPARE(started.count(), 3);  // once, through the new holder
}

// The service is told twice that servers are connected and starts a sync for the first call only.
// No connectivity monitoring is started here, so the sync comes from this call alone.
void TestOffline::firstServerConnectionStartsOneSync() {
  QTemporaryDir dir;
  AppDatabase database(dir.path(), dir.path());
  MultiServerManager manager;
  OfflineWatchSyncService sync(database, manager);
  QSignalSpy started(&sync, &OfflineWatchSyncService::syncStarted);
  sync.onServersConnected();
  sync.onServersConnected();
  QCOMPARE(started.count(), 1);
}

// Runs the test classes one after another in one process and adds their results into one exit
// status, so one failing class makes the whole run fail while the others still run. Each object
// lives in its own block and is destroyed before the next class starts. Shared objects such as the
// settings, the locale and the navigator carry over between classes, so the order matters.
int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  int status = 0;
  {
    TestTheme theme;
    status |= test_classes::run(theme, argc, argv);
  }
  {
    TestSettingsProvider provider;
    status |= test_classes::run(provider, argc, argv);
  }
  {
    TestNavigator navigator;
    status |= test_classes::run(navigator, argc, argv);
  }
  {
    TestPageStack pageStack;
    status |= test_classes::run(pageStack, argc, argv);
  }
  {
    TestOffline offline;
    status |= test_classes::run(offline, argc, argv);
  }
  {
    // Has to come before TestNotices, since one of its tests requires that the application state
    // does not exist yet.
    TestNeighbours neighbours;
    status |= test_classes::run(neighbours, argc, argv);
  }
  {
    TestStartupParts parts;
    status |= test_classes::run(parts, argc, argv);
  }
  // Last: its dialogs need the application root, which the parts above must run without.
  {
    TestNotices notices;
    status |= test_classes::run(notices, argc, argv);
  }
  // Comes after the classes because it looks at the same arguments for the run as a whole, and its
  // result counts towards the exit status like theirs.
  status |= test_classes::unknownFunctions(argc, argv);
  return status;
}

#include "test_shell_parts.moc"
