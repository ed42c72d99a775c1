// The settings pages in a real window, by keys alone: the page's rows top to bottom and back
// (with every title and second line shown whole, in English, German and Chinese), left to the
// rail; each dialog opened from its row, answered by keys and written; the sub-pages and their
// dialogs. Every card, dialog and sub-page is saved as a picture in light and dark at 1280x720
// and 1920x1080.
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>

#include "focus/focus_memory.h"
#include "focus/input_mode_tracker.h"
#include "i18n/locale_settings.h"
#include "main/app_navigator.h"
#include "main/main_app_state.h"
#include "posted_work.h"
#include "providers/settings_provider.h"
#include "providers/theme_provider.h"
#include "screens/settings/settings_routes.h"
#include "screens/settings/settings_screen.h"
#include "services/gamepad_service.h"
#include "services/keyboard_shortcuts_service.h"
#include "services/preferences_store.h"
#include "services/settings_service.h"
#include "settings_fixture.h"
#include "signin_test_util.h"
#include "utils/app_logger.h"
#include "wait_task.h"

namespace {

PreferencesStore& prefs() { return PreferencesStore::shared(); }

QQuickItem* focused(QQuickWindow* window) { return window->activeFocusItem(); }
QString focusedName(QQuickWindow* window) { return focused(window) ? focused(window)->objectName() : QString(); }

// The open dialog's title item, or null.
QQuickItem* dialogTitle(QQuickWindow* window) {
  for (QQuickItem* item : window->contentItem()->findChildren<QQuickItem*>(QStringLiteral("dialogTitle")))
    if (item->isVisible()) return item;
  return nullptr;
}

// A dialog open with the focus in it (keys now go to the dialog, not the row under it).
bool dialogFocused(QQuickWindow* window) {
  return dialogTitle(window) && focused(window) && !focusedName(window).startsWith(QLatin1String("row_"));
}

// Texts of the page cut short (elided or beyond their lines).
QStringList cutTexts(QQuickItem* root) {
  QStringList cut;
  for (QQuickItem* item : root->findChildren<QQuickItem*>())
    if ((item->objectName() == QLatin1String("tileTitle") || item->objectName() == QLatin1String("tileSubtitle")) &&
        item->isVisible() && item->property("truncated").toBool())
      cut << item->property("text").toString();
  return cut;
}

// Runs a check when a signal it is connected to comes, and keeps its answer.
class CallOnSignal : public QObject {
  Q_OBJECT
 public:
  explicit CallOnSignal(std::function<bool()> check) : check_(std::move(check)) {}
  int calls = 0;
  bool lastAnswer = false;
 public slots:
  void call() {
    ++calls;
    lastAnswer = check_();
  }

 private:
  std::function<bool()> check_;
};

}  // namespace

class TestSettingsViews : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void pageByKeys_data();
  void pageByKeys();
  void dialogsByKeys_data();
  void dialogsByKeys();
  void subPagesByKeys_data();
  void subPagesByKeys();
  void pageByGamepadAndPointer();
  void colourWheel();
  void confirmationsStayUntilTheirWorkIsDone_data();
  void confirmationsStayUntilTheirWorkIsDone();
  void subtitleSlidersShowFocus_data();
  void subtitleSlidersShowFocus();

 private:
  void open(const QString& theme, QSize size, AppLocale locale = AppLocale::en);
  SettingsScreenState* page();
  void focusRow(const QString& key);
  void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(view_.get(), k, m); }
  void click(const QString& name) {
    QQuickItem* item = findInWindow(view_.get(), name);
    QVERIFY2(item, qPrintable(name));
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centre.toPoint());
  }
  void shot(const QString& name) {
    QVERIFY2(settledPicture(view_.get()), qPrintable(name));  // the dialogs' and pages' entries done
    saveArtifact(view_.get(), name + QLatin1Char('_') + suffix_);
  }
  std::unique_ptr<QQuickView> view_;
  QString suffix_;
};

void TestSettingsViews::initTestCase() {
  AppNavigator::instance().registerRoute(AppNavigator::kFirstRoute, QStringLiteral("SettingsScreen"));
}

void TestSettingsViews::init() {
  resetStoreToDefaults();
  // What the page shows comes from the running holders: they start from the defaults too (an
  // earlier case that failed halfway leaves its choices there).
  MainAppState::instance().settingsProvider()->resetToDefaults();
}

void TestSettingsViews::cleanup() {
  view_.reset();
  wait(LocaleSettings::instance().setLocale(AppLocale::en));
  MainAppState::instance().inputModeTracker().setMode(InputMode::pointer);
}

void TestSettingsViews::open(const QString& theme, QSize size, AppLocale locale) {
  wait(LocaleSettings::instance().setLocale(locale));
  view_ = showView(kShellQml, size);
  QVERIFY(view_);
  setThemeMode(view_.get(), theme);
  MainAppState::instance().inputModeTracker().setMode(InputMode::keyboard);
  suffix_ = theme + QLatin1Char('_') + QString::number(size.width()) + QLatin1Char('_') + languageCode(locale);
  QTRY_VERIFY(page() && !page()->loading());
  QTRY_VERIFY(findInWindow(view_.get(), "row_theme"));
  page()->focusActiveTabIfReady();
  QTRY_COMPARE(focusedName(view_.get()), QStringLiteral("row_theme"));
}

SettingsScreenState* TestSettingsViews::page() {
  QQuickItem* screen = findInWindow(view_.get(), "settingsScreen");
  return screen ? qvariant_cast<SettingsScreenState*>(screen->property("controller")) : nullptr;
}

void TestSettingsViews::focusRow(const QString& rowKey) {
  page()->focusTracker()->get(rowKey)->requestFocus();
  QTRY_COMPARE(focusedName(view_.get()), QStringLiteral("row_") + rowKey);
}

void TestSettingsViews::pageByKeys_data() {
  QTest::addColumn<QString>("theme");
  QTest::addColumn<QSize>("size");
  QTest::addColumn<int>("locale");
  QTest::newRow("light 1280") << "light" << QSize(1280, 720) << int(AppLocale::en);
  QTest::newRow("dark 1280") << "dark" << QSize(1280, 720) << int(AppLocale::en);
  QTest::newRow("light 1920") << "light" << QSize(1920, 1080) << int(AppLocale::en);
  QTest::newRow("dark 1920") << "dark" << QSize(1920, 1080) << int(AppLocale::en);
  QTest::newRow("German light 1280") << "light" << QSize(1280, 720) << int(AppLocale::de);
  QTest::newRow("Chinese dark 1280") << "dark" << QSize(1280, 720) << int(AppLocale::zh);
}

void TestSettingsViews::pageByKeys() {
  QFETCH(QString, theme);
  QFETCH(QSize, size);
  QFETCH(int, locale);
  open(theme, size, AppLocale(locale));
  QVERIFY2(cutTexts(view_->rootObject()).isEmpty(), qPrintable(cutTexts(view_->rootObject()).join(" | ")));
  shot("settings_appearance");

  // Down through every row, a picture at each card's first row, then back up.
  const QStringList cardStarts{"row_hardware_decoding", "row_download_location", "row_video_player_controls",
                               "row_debug_logging", "row_about"};
  QStringList visited{focusedName(view_.get())};
  for (int i = 0; i < 40 && visited.last() != QLatin1String("row_about"); ++i) {
    key(Qt::Key_Down);
    QTRY_VERIFY(focusedName(view_.get()) != visited.last());
    visited << focusedName(view_.get());
    if (cardStarts.contains(visited.last())) shot(QStringLiteral("settings_card_") + visited.last().mid(4));
  }
  QCOMPARE(visited.size(), 34);  // every row of the six cards, desktop rows included
  QCOMPARE(visited.removeDuplicates(), 0);
  key(Qt::Key_Down);  // the last row stays
  QCOMPARE(focusedName(view_.get()), QStringLiteral("row_about"));
  for (int i = visited.size() - 2; i >= 0; --i) {
    key(Qt::Key_Up);
    QTRY_COMPARE(focusedName(view_.get()), visited[i]);
  }
  // Left from any row, a switch too, goes to the rail; right does nothing.
  QSignalSpy rail(page(), &SettingsScreenState::sidebarRequested);
  focusRow("hide_spoilers");
  key(Qt::Key_Right);
  QCOMPARE(focusedName(view_.get()), QStringLiteral("row_hide_spoilers"));
  key(Qt::Key_Left);
  QCOMPARE(rail.size(), 1);
  // A switch moves at once and is stored.
  focusRow("auto_skip_intro");
  key(Qt::Key_Return);
  QVERIFY(page()->values().value("auto_skip_intro").toBool());
  QTRY_COMPARE(prefs().getBool("auto_skip_intro"), std::optional<bool>(true));
  // The tab entered again brings back the row focused last.
  focusRow("max_volume");
  view_->rootObject()->forceActiveFocus();
  page()->focusActiveTabIfReady();
  QTRY_COMPARE(focusedName(view_.get()), QStringLiteral("row_max_volume"));
}

void TestSettingsViews::dialogsByKeys_data() {
  addThemeAndSizeRows();
}

void TestSettingsViews::dialogsByKeys() {
  QFETCH(QString, theme);
  QFETCH(QSize, size);
  open(theme, size);
  QQuickWindow* w = view_.get();

  // The theme dialog: the current mode has the focus; down to the other side and choose it.
  key(Qt::Key_Return);
  QTRY_VERIFY(dialogTitle(w));
  QTRY_COMPARE(focusedName(w), theme == QLatin1String("light") ? QStringLiteral("choice_light") : QStringLiteral("choice_dark"));
  shot("dialog_theme");
  key(theme == QLatin1String("light") ? Qt::Key_Down : Qt::Key_Up);
  key(Qt::Key_Return);
  const QString other = theme == QLatin1String("light") ? "dark" : "light";
  QTRY_COMPARE(MainAppState::instance().themeProvider()->themeModeName(), other);
  QTRY_VERIFY(!dialogTitle(w));
  QTRY_COMPARE(prefs().getString("theme_mode"), std::optional<QString>(other));
  setThemeMode(view_.get(), theme);

  // The choice dialogs over the display settings and the language list.
  for (const QString& row : {QStringLiteral("library_density"), QStringLiteral("view_mode"),
                             QStringLiteral("episode_poster_mode"), QStringLiteral("language")}) {
    focusRow(row);
    key(Qt::Key_Return);
    QTRY_VERIFY(dialogFocused(w));
    shot(QStringLiteral("dialog_") + row);
    key(Qt::Key_Escape);
    QTRY_VERIFY(!dialogTitle(w));
    QTRY_COMPARE(focusedName(w), QStringLiteral("row_") + row);
  }
  focusRow("library_density");
  key(Qt::Key_Return);
  QTRY_COMPARE(focusedName(w), QStringLiteral("choice_normal"));
  key(Qt::Key_Down);
  key(Qt::Key_Return);
  QTRY_COMPARE(prefs().getString("library_density"), std::optional<QString>("comfortable"));

  // The buffer size: 128 marked; down to 256.
  focusRow("buffer_size");
  key(Qt::Key_Return);
  QTRY_COMPARE(focusedName(w), QStringLiteral("choice_128"));
  shot("dialog_buffer_size");
  key(Qt::Key_Down);
  key(Qt::Key_Return);
  QTRY_COMPARE(prefs().getInt("buffer_size"), std::optional<qint64>(256));

  // The number dialog: "0" shows the range, Save keeps it open; 15, Enter to Save, Enter saves.
  focusRow("small_skip_duration");
  key(Qt::Key_Return);
  QTRY_COMPARE(focusedName(w), QStringLiteral("numberField"));
  key(Qt::Key_A, Qt::ControlModifier);
  typeText(w, "0");
  QTRY_VERIFY(findInWindow(w, "numberError") && findInWindow(w, "numberError")->isVisible());
  QCOMPARE(findInWindow(w, "numberError")->property("text").toString(),
           QStringLiteral("Duration must be between 1 and 120 seconds"));
  shot("dialog_number_error");
  key(Qt::Key_Return);
  QTRY_COMPARE(focusedName(w), QStringLiteral("saveButton"));
  key(Qt::Key_Return);
  QVERIFY(dialogTitle(w));
  QVERIFY(!prefs().containsKey("seek_time_small"));
  key(Qt::Key_Up);
  QTRY_COMPARE(focusedName(w), QStringLiteral("numberField"));
  key(Qt::Key_A, Qt::ControlModifier);
  typeText(w, "15");
  QVERIFY(!findInWindow(w, "numberError")->isVisible());
  key(Qt::Key_Return);
  key(Qt::Key_Return);
  QTRY_COMPARE(prefs().getInt("seek_time_small"), std::optional<qint64>(15));
  QTRY_VERIFY(!dialogTitle(w));
  QCOMPARE(findItem(findInWindow(w, "row_small_skip_duration"), "tileSubtitle")->property("text").toString(),
           QStringLiteral("15 seconds"));

  // The download folder, clear cache and reset: pictures, then closed.
  for (const QString& row : {QStringLiteral("download_location"), QStringLiteral("clear_cache"),
                             QStringLiteral("reset_settings")}) {
    focusRow(row);
    key(Qt::Key_Return);
    QTRY_VERIFY(dialogFocused(w));
    shot(QStringLiteral("dialog_") + row);
    key(Qt::Key_Escape);
    QTRY_VERIFY(!dialogTitle(w));
  }
  // Reset by keys: right to Reset, select.
  focusRow("reset_settings");
  key(Qt::Key_Return);
  QTRY_COMPARE(focusedName(w), QStringLiteral("cancelButton"));
  key(Qt::Key_Right);
  key(Qt::Key_Return);
  QTRY_VERIFY(!prefs().containsKey("seek_time_small"));
  QTRY_COMPARE(page()->values().value("seek_time_small").toInt(), 10);
}

void TestSettingsViews::confirmationsStayUntilTheirWorkIsDone_data() {
  QTest::addColumn<QString>("row");
  QTest::addColumn<QString>("notice");
  QTest::newRow("clear cache") << "clear_cache" << "Cache cleared successfully";
  QTest::newRow("reset") << "reset_settings" << "Settings reset successfully";
}

// Clear Cache and Reset, confirmed by keys: the dialog stays open and busy while the work runs,
// and goes only once it is done; then the notice. The reset starts in German with other values
// stored: afterwards the store holds its own defaults (the poster style is the episode
// thumbnail) and the page reads itself again, its language row naming English as the interface
// does.
void TestSettingsViews::confirmationsStayUntilTheirWorkIsDone() {
  QFETCH(QString, row);
  QFETCH(QString, notice);
  const bool reset = row == QLatin1String("reset_settings");
  wait(prefs().setInt("buffer_size", 512));
  wait(prefs().setString("episode_poster_mode", "seasonPoster"));
  wait(MainAppState::instance().settingsProvider()->setEpisodePosterMode(EpisodePosterMode::seasonPoster));
  open(QStringLiteral("light"), QSize(1280, 720), reset ? AppLocale::de : AppLocale::en);
  QQuickWindow* w = view_.get();
  NoticeLog notices(w);
  MemoryLogOutput::clearLogs();
  focusRow(row);
  key(Qt::Key_Return);
  QTRY_COMPARE(focusedName(w), QStringLiteral("cancelButton"));
  QObject* dialog = nullptr;
  for (QObject* child : w->contentItem()->children())
    if (child->inherits("QQuickPopup") && child->property("visible").toBool()) dialog = child;
  QVERIFY(dialog);
  QQuickItem* busy = findInWindow(w, "dialogBusy");
  QVERIFY(busy && !busy->isVisible());
  // What the work has done by the time the dialog starts to go.
  CallOnSignal closing([&] {
    if (reset) return !prefs().containsKey("buffer_size");
    for (const LogEntry& entry : MemoryLogOutput::getLogs())
      if (entry.message == QLatin1String("Cache cleared")) return true;
    return false;
  });
  QVERIFY(connect(dialog, SIGNAL(aboutToHide()), &closing, SLOT(call())));
  QPointer<QObject> guard(dialog);
  QTRY_VERIFY(dialog->property("opened").toBool());
  key(Qt::Key_Right);
  QTRY_COMPARE(focusedName(w), QStringLiteral("confirmButton"));
  key(Qt::Key_Return);
  // The cache is cleared on a worker: meanwhile the dialog stays, busy. (The reset's writes
  // may all be done before the key press returns.)
  if (!reset) QVERIFY(busy->isVisible());
  QTRY_VERIFY(!guard || !guard->property("visible").toBool());
  QVERIFY(closing.calls == 1 && closing.lastAnswer);
  QTRY_COMPARE(notices.last(), notice);
  if (!reset) return;
  QCOMPARE(wait(SettingsService::getInstance())->getEpisodePosterMode(), EpisodePosterMode::episodeThumbnail);
  QTRY_COMPARE(findItem(findInWindow(w, "row_episode_poster_mode"), "tileSubtitle")->property("text").toString(),
               QStringLiteral("Episode Thumbnail"));
  QTRY_COMPARE(findItem(findInWindow(w, "row_language"), "tileSubtitle")->property("text").toString(),
               QStringLiteral("English"));
  QCOMPARE(findItem(findInWindow(w, "row_language"), "tileTitle")->property("text").toString(),
           QStringLiteral("Language"));
  QCOMPARE(page()->values().value("buffer_size").toInt(), 128);
}

void TestSettingsViews::subtitleSlidersShowFocus_data() {
  QTest::addColumn<QString>("theme");
  QTest::newRow("light") << "light";
  QTest::newRow("dark") << "dark";
}

// Each styling slider that has the keyboard focus is lit as a focused row is: the section's
// edge takes the focus colour, and loses it when the focus moves on.
void TestSettingsViews::subtitleSlidersShowFocus() {
  QFETCH(QString, theme);
  open(theme, QSize(1280, 720));
  QQuickWindow* w = view_.get();
  focusRow("subtitle_styling");
  key(Qt::Key_Return);
  QTRY_COMPARE(focusedName(w), QStringLiteral("slider_fontSize"));
  const auto edge = [&](const QString& which) {
    QQuickItem* frame = findInWindow(w, QStringLiteral("sliderFocus_") + which);
    if (!frame) return QRgb(0);
    const QPointF at = frame->mapToScene(QPointF(1, frame->height() / 2)) * w->devicePixelRatio();
    return w->grabWindow().pixel(at.toPoint());
  };
  for (const QString& which : {QStringLiteral("fontSize"), QStringLiteral("borderSize"),
                               QStringLiteral("backgroundOpacity")}) {
    QTRY_COMPARE(focusedName(w), QStringLiteral("slider_") + which);
    QVERIFY(settledPicture(w));
    const QRgb focusedEdge = edge(which);
    key(Qt::Key_Down);  // to the colour row below
    QTRY_VERIFY(focusedName(w) != QStringLiteral("slider_") + which);
    QVERIFY(settledPicture(w));
    const QRgb plainEdge = edge(which);
    const int apart = std::abs(qRed(focusedEdge) - qRed(plainEdge)) + std::abs(qGreen(focusedEdge) - qGreen(plainEdge)) +
                      std::abs(qBlue(focusedEdge) - qBlue(plainEdge));
    QVERIFY2(apart >= 90, qPrintable(which + QStringLiteral(": ") + QString::number(apart)));
    if (which != QLatin1String("backgroundOpacity")) key(Qt::Key_Down);  // the next slider
  }
}

void TestSettingsViews::subPagesByKeys_data() { dialogsByKeys_data(); }

void TestSettingsViews::subPagesByKeys() {
  QFETCH(QString, theme);
  QFETCH(QSize, size);
  open(theme, size);
  QQuickWindow* w = view_.get();
  NoticeLog notices(w);
  appLogger().i("A line for the log viewer");
  appLogger().e("A failure for the log viewer", "HTTP 500", "at fetch\nat main");

  // The shortcut editor: a taken combination is refused, naming its holder.
  focusRow("video_player_controls");
  key(Qt::Key_Return);
  QTRY_COMPARE(focusedName(w), QStringLiteral("shortcut_play_pause"));
  shot("page_shortcuts");
  key(Qt::Key_Return);
  QTRY_COMPARE(focusedName(w), QStringLiteral("captureBox"));
  QTest::keyClick(w, Qt::Key_S, Qt::ShiftModifier);
  QTRY_COMPARE(focusedName(w), QStringLiteral("saveButton"));
  shot("dialog_hotkey");
  key(Qt::Key_Return);
  QTRY_COMPARE(notices.last(), QStringLiteral("Shortcut already assigned to Next Subtitle Track"));
  // A free key is taken.
  QTRY_COMPARE(focusedName(w), QStringLiteral("shortcut_play_pause"));
  key(Qt::Key_Return);
  QTRY_COMPARE(focusedName(w), QStringLiteral("captureBox"));
  key(Qt::Key_K);
  QTRY_COMPARE(focusedName(w), QStringLiteral("saveButton"));
  key(Qt::Key_Return);
  QTRY_COMPARE(notices.last(), QStringLiteral("Shortcut updated for Play/Pause"));
  QCOMPARE(wait(KeyboardShortcutsService::getInstance())->hotkeys().value("play_pause").physicalKey,
           PhysicalKeys::letter('K'));
  // The rows are built anew with the new binding; the row keeps the focus.
  QTRY_COMPARE(focusedName(w), QStringLiteral("shortcut_play_pause"));
  key(Qt::Key_Down);
  QTRY_COMPARE(focusedName(w), QStringLiteral("shortcut_volume_up"));
  AppNavigator::instance().pop();
  QTRY_COMPARE(AppNavigator::instance().depth(), 1);

  // The player options: add one by keys.
  focusRow("mpv_config");
  key(Qt::Key_Return);
  QTRY_COMPARE(focusedName(w), QStringLiteral("mpvRow_add"));
  key(Qt::Key_Return);
  QTRY_VERIFY(focused(w) && focused(w)->inherits("QQuickTextField"));
  QQuickItem* keyField = focused(w);
  typeText(w, "hwdec");
  key(Qt::Key_Return);
  QTRY_VERIFY(focused(w) != keyField && focused(w)->inherits("QQuickTextField"));
  typeText(w, "no");
  shot("dialog_mpv_entry");
  key(Qt::Key_Return);
  key(Qt::Key_Return);
  QTRY_COMPARE(wait(SettingsService::getInstance())->getEnabledMpvConfigEntries().value("hwdec"), QStringLiteral("no"));
  QTRY_VERIFY(!dialogTitle(w));
  shot("page_mpv_config");
  AppNavigator::instance().pop();
  QTRY_COMPARE(AppNavigator::instance().depth(), 1);

  // Subtitle styling: the font size by arrows, stored when the key is let go.
  focusRow("subtitle_styling");
  key(Qt::Key_Return);
  QTRY_COMPARE(focusedName(w), QStringLiteral("slider_fontSize"));
  key(Qt::Key_Right);
  QTRY_COMPARE(prefs().getInt("subtitle_font_size"), std::optional<qint64>(56));
  shot("page_subtitle_styling");
  // The text colour: the picker opens on white, focused; right to yellow, select.
  key(Qt::Key_Down);
  QTRY_COMPARE(focusedName(w), QStringLiteral("color_textColor"));
  key(Qt::Key_Return);
  QTRY_COMPARE(focusedName(w), QStringLiteral("swatch_FFFFFF"));
  QVERIFY(findItem(focused(w), "swatchRing")->isVisible());
  shot("dialog_colour_picker");
  for (int i = 0; i < 6; ++i) key(Qt::Key_Right);
  QTRY_COMPARE(focusedName(w), QStringLiteral("swatch_FFFF00"));
  key(Qt::Key_Return);
  QTRY_COMPARE(prefs().getString("subtitle_text_color"), std::optional<QString>("#FFFF00"));
  QTRY_COMPARE(focusedName(w), QStringLiteral("color_textColor"));
  // Any colour by its hex: down past the palette, the wheel and its levels to the field, the
  // value, Enter to Save, Enter.
  key(Qt::Key_Return);
  QTRY_COMPARE(focusedName(w), QStringLiteral("swatch_FFFF00"));
  for (const char* next : {"swatch_FF0080", "colorWheel", "colorSaturation", "colorBrightness", "colorHexField"}) {
    key(Qt::Key_Down);
    QTRY_COMPARE(focusedName(w), QString::fromLatin1(next));
  }
  key(Qt::Key_A, Qt::ControlModifier);
  typeText(w, "#12ab34");
  key(Qt::Key_Return);
  QTRY_COMPARE(focusedName(w), QStringLiteral("selectButton"));
  shot("dialog_colour_picker_hex");
  key(Qt::Key_Return);
  QTRY_COMPARE(prefs().getString("subtitle_text_color"), std::optional<QString>("#12AB34"));
  QTRY_COMPARE(focusedName(w), QStringLiteral("color_textColor"));
  // Back closes it and keeps the colour.
  key(Qt::Key_Return);
  QTRY_COMPARE(focusedName(w), QStringLiteral("swatch_FFFFFF"));
  key(Qt::Key_Escape);
  QTRY_COMPARE(focusedName(w), QStringLiteral("color_textColor"));
  QCOMPARE(prefs().getString("subtitle_text_color"), std::optional<QString>("#12AB34"));
  AppNavigator::instance().pop();
  QTRY_COMPARE(AppNavigator::instance().depth(), 1);

  // The log viewer, an entry opened.
  focusRow("view_logs");
  key(Qt::Key_Return);
  QTRY_VERIFY(findInWindow(w, "logsScreen"));
  QTRY_VERIFY(focusedName(w).startsWith("logEntry_"));
  key(Qt::Key_Return);
  shot("page_logs");
  AppNavigator::instance().pop();
  QTRY_COMPARE(AppNavigator::instance().depth(), 1);

  // About, the licences and one package's licences.
  focusRow("about");
  key(Qt::Key_Return);
  QTRY_COMPARE(focusedName(w), QStringLiteral("row_licenses"));
  shot("page_about");
  key(Qt::Key_Return);
  QTRY_COMPARE(focusedName(w), QStringLiteral("license_0"));
  key(Qt::Key_Down);
  QTRY_COMPARE(focusedName(w), QStringLiteral("license_1"));
  shot("page_licenses");
  key(Qt::Key_Return);
  QTRY_VERIFY(findInWindow(w, "licenseDetailScreen"));
  shot("page_license_detail");
  AppNavigator::instance().resetTo();
}

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  // A still text cursor: pictures of a dialog with a field settle however slow the machine is.
  app.styleHints()->setCursorFlashTime(0);
  MainAppState::start();
  TestSettingsViews test;
  const int status = QTest::qExec(&test, argc, argv);
  // The last cleanup leaves work queued for a later turn of the loop (a disconnect's ended
  // discovery sweeps, a reset page's waiting push): it runs before the application goes, which
  // would otherwise drop it with the coroutine frames it was to resume.
  postedWorkDone();
  return status;
}

#include "test_settings_views.moc"

// The same page by a gamepad (d-pad, A, B) and by pointer: rows open their dialogs, a choice
// is taken, B and a click outside close, and a switch follows a click.
void TestSettingsViews::pageByGamepadAndPointer() {
  open(QStringLiteral("dark"), QSize(1280, 720));
  QQuickWindow* w = view_.get();
  w->requestActivate();
  QVERIFY(QTest::qWaitForWindowActive(w));  // the pad's keys go to the focused window
  GamepadService pad;
  pad.now = [] { return qint64(0); };
  auto press = [&pad](GamepadButton b) {
    pad.handleButton(b, true);
    pad.handleButton(b, false);
  };
  press(GamepadButton::dpadDown);
  QTRY_VERIFY(focusedName(w) != QLatin1String("row_theme"));
  press(GamepadButton::dpadUp);
  QTRY_COMPARE(focusedName(w), QStringLiteral("row_theme"));
  press(GamepadButton::a);
  QTRY_VERIFY(dialogTitle(w));
  QTRY_COMPARE(focusedName(w), QStringLiteral("choice_dark"));
  press(GamepadButton::b);
  QTRY_VERIFY(!dialogTitle(w));
  QTRY_COMPARE(focusedName(w), QStringLiteral("row_theme"));
  focusRow("buffer_size");
  press(GamepadButton::a);
  QTRY_COMPARE(focusedName(w), QStringLiteral("choice_128"));
  press(GamepadButton::dpadDown);
  press(GamepadButton::a);
  QTRY_COMPARE(prefs().getInt("buffer_size"), std::optional<qint64>(256));
  QTRY_VERIFY(!dialogTitle(w));

  // Pointer, from the top of the page.
  focusRow("theme");
  // The page scrolls back to its top as the first row takes the focus: the click waits until
  // the row has come to rest in view.
  qreal lastY = -1;
  QTRY_VERIFY([&] {
    const qreal y = findInWindow(w, "row_theme")->mapToScene(QPointF(0, 0)).y();
    const bool still = y >= 0 && qFuzzyCompare(y + 1, lastY + 1);
    lastY = y;
    return still;
  }());
  MainAppState::instance().inputModeTracker().setMode(InputMode::pointer);
  click(QStringLiteral("row_theme"));
  QTRY_VERIFY(findInWindow(w, "choice_light") && findInWindow(w, "choice_light")->isVisible());
  shot("dialog_theme_pointer");
  click(QStringLiteral("choice_light"));
  QTRY_COMPARE(prefs().getString("theme_mode"), std::optional<QString>("light"));
  QTRY_VERIFY(!dialogTitle(w));
  const bool before = page()->values().value("auto_skip_intro").toBool();
  QTRY_VERIFY(findInWindow(w, "row_auto_skip_intro"));
  findInWindow(w, "row_auto_skip_intro")->forceActiveFocus();  // scrolls it into view
  QTRY_VERIFY(findInWindow(w, "row_auto_skip_intro")->mapToScene(QPointF(0, 0)).y() < w->height() - 60);
  click(QStringLiteral("row_auto_skip_intro"));
  QTRY_COMPARE(page()->values().value("auto_skip_intro").toBool(), !before);
  QTRY_COMPARE(prefs().getBool("auto_skip_intro"), std::optional<bool>(!before));

  // The colour picker: a click on a swatch chooses it; then by gamepad, right and A.
  focusRow("subtitle_styling");
  press(GamepadButton::a);
  QTRY_COMPARE(focusedName(w), QStringLiteral("slider_fontSize"));
  QTRY_VERIFY(findInWindow(w, "color_borderColor") && findInWindow(w, "color_borderColor")->isVisible());
  click(QStringLiteral("color_borderColor"));
  QTRY_VERIFY(findInWindow(w, "swatch_FF0000") && findInWindow(w, "swatch_FF0000")->isVisible());
  click(QStringLiteral("swatch_FF0000"));
  QTRY_COMPARE(prefs().getString("subtitle_border_color"), std::optional<QString>("#FF0000"));
  QTRY_COMPARE(focusedName(w), QStringLiteral("color_borderColor"));
  press(GamepadButton::a);
  QTRY_COMPARE(focusedName(w), QStringLiteral("swatch_FF0000"));
  press(GamepadButton::dpadRight);
  QTRY_COMPARE(focusedName(w), QStringLiteral("swatch_FF8000"));
  press(GamepadButton::a);
  QTRY_COMPARE(prefs().getString("subtitle_border_color"), std::optional<QString>("#FF8000"));
  QTRY_COMPARE(focusedName(w), QStringLiteral("color_borderColor"));
  press(GamepadButton::a);
  QTRY_COMPARE(focusedName(w), QStringLiteral("swatch_FF8000"));
  press(GamepadButton::b);
  QTRY_COMPARE(focusedName(w), QStringLiteral("color_borderColor"));
  QCOMPARE(prefs().getString("subtitle_border_color"), std::optional<QString>("#FF8000"));
  AppNavigator::instance().resetTo();
}

// The colour wheel of the picker: by keys the hue turns 15° a step on the wheel and the levels
// move a tenth a step, the field shows the colour in upper case and select stores it; opened
// again the wheel stands on the stored colour. By pointer a press on the wheel's rim picks
// full saturation at that hue, a drag follows, and a level is set where it is clicked; the
// colour is kept by Save.
void TestSettingsViews::colourWheel() {
  open(QStringLiteral("dark"), QSize(1280, 720));
  QQuickWindow* w = view_.get();
  focusRow("subtitle_styling");
  key(Qt::Key_Return);
  QTRY_COMPARE(focusedName(w), QStringLiteral("slider_fontSize"));
  key(Qt::Key_Down);
  QTRY_COMPARE(focusedName(w), QStringLiteral("color_textColor"));
  key(Qt::Key_Return);
  QTRY_COMPARE(focusedName(w), QStringLiteral("swatch_FFFFFF"));
  QQuickItem* hex = findInWindow(w, "colorHexField");
  QQuickItem* wheel = findInWindow(w, "colorWheel");
  QVERIFY(hex && wheel);
  auto hexText = [hex] { return hex->property("text").toString(); };
  // Down, and the focus lands on `name` (checked by the caller, so a miss ends the test).
  auto walkTo = [&](const char* name) {
    key(Qt::Key_Down);
    return QTest::qWaitFor([&] { return focusedName(w) == QLatin1String(name); }, testing_support::scaledWaitMs(5000));
  };
  QVERIFY(walkTo("swatch_00FF00"));
  QVERIFY(walkTo("colorWheel"));
  QVERIFY(findItem(wheel, "colorWheelRing")->isVisible());
  // The disc is drawn: red at its right, cyan at its left, white in its middle.
  QVERIFY(settledPicture(w));
  const QImage image = w->grabWindow();
  auto pixelAt = [&](qreal fx, qreal fy) {
    return QColor(image.pixel(wheel->mapToScene(QPointF(wheel->width() * fx, wheel->height() * fy)).toPoint()));
  };
  for (const auto& [fx, expected] : {std::pair{0.92, QColor(255, 24, 24)}, std::pair{0.08, QColor(24, 255, 255)},
                                     std::pair{0.5, QColor(255, 255, 255)}}) {
    const QColor seen = pixelAt(fx, 0.5);
    QVERIFY2(qAbs(seen.red() - expected.red()) < 40 && qAbs(seen.green() - expected.green()) < 40 &&
                 qAbs(seen.blue() - expected.blue()) < 40,
             qPrintable(seen.name()));
  }
  // White has no saturation: the hue turns, the colour stays white until saturated.
  key(Qt::Key_Right);
  key(Qt::Key_Right);
  QTRY_COMPARE(wheel->property("hue").toReal(), 30.0 / 360);
  QCOMPARE(hexText(), QStringLiteral("#FFFFFF"));
  QVERIFY(walkTo("colorSaturation"));
  for (int i = 0; i < 12; ++i) key(Qt::Key_Right);  // stops at full
  QTRY_COMPARE(hexText(), QStringLiteral("#FF8000"));
  key(Qt::Key_Up);
  QTRY_COMPARE(focusedName(w), QStringLiteral("colorWheel"));
  for (int i = 0; i < 4; ++i) key(Qt::Key_Left);  // through red, round to 330°
  QTRY_COMPARE(hexText(), QStringLiteral("#FF0080"));
  QVERIFY(walkTo("colorSaturation"));
  QVERIFY(walkTo("colorBrightness"));
  for (int i = 0; i < 5; ++i) key(Qt::Key_Left);
  QTRY_COMPARE(hexText(), QStringLiteral("#800040"));
  shot("dialog_colour_wheel");
  key(Qt::Key_Return);
  QTRY_COMPARE(prefs().getString("subtitle_text_color"), std::optional<QString>("#800040"));
  QTRY_COMPARE(focusedName(w), QStringLiteral("color_textColor"));

  // Opened again, the wheel and levels stand on the stored colour; a typed colour moves them.
  key(Qt::Key_Return);
  QTRY_COMPARE(hexText(), QStringLiteral("#800040"));
  QTRY_VERIFY(qAbs(wheel->property("hue").toReal() - 330.0 / 360) < 0.005);
  QCOMPARE(wheel->property("saturation").toReal(), 1.0);
  QVERIFY(qAbs(findInWindow(w, "colorBrightness")->property("value").toReal() - 128.0 / 255) < 0.001);
  hex->forceActiveFocus();
  key(Qt::Key_A, Qt::ControlModifier);
  typeText(w, "#00ffff");
  QTRY_VERIFY(qAbs(wheel->property("hue").toReal() - 0.5) < 0.001);
  QCOMPARE(findInWindow(w, "colorBrightness")->property("value").toReal(), 1.0);

  // Pointer: a press on the top of the rim is yellow-green at full saturation; a drag round to
  // the left edge is cyan; right by keys from there lands on the next 15° step.
  MainAppState::instance().inputModeTracker().setMode(InputMode::pointer);
  const QPointF top = wheel->mapToScene(QPointF(wheel->width() / 2, 1));
  const QPointF left = wheel->mapToScene(QPointF(1, wheel->height() / 2));
  QTest::mousePress(w, Qt::LeftButton, {}, top.toPoint());
  QTRY_VERIFY(qAbs(wheel->property("hue").toReal() - 0.25) < 0.01);
  QCOMPARE(wheel->property("saturation").toReal(), 1.0);
  QCOMPARE(focusedName(w), QStringLiteral("colorWheel"));
  QTest::mouseMove(w, ((top + left) / 2).toPoint());
  QTest::mouseMove(w, left.toPoint());
  QTest::mouseRelease(w, Qt::LeftButton, {}, left.toPoint());
  QTRY_VERIFY(qAbs(wheel->property("hue").toReal() - 0.5) < 0.01);
  MainAppState::instance().inputModeTracker().setMode(InputMode::keyboard);
  key(Qt::Key_Right);
  QTRY_COMPARE(hexText(), QStringLiteral("#00BFFF"));  // 195°
  // The brightness level clicked at its middle: half as bright; Right then steps to 60 %.
  MainAppState::instance().inputModeTracker().setMode(InputMode::pointer);
  click(QStringLiteral("colorBrightness"));
  QTRY_VERIFY(qAbs(findInWindow(w, "colorBrightness")->property("value").toReal() - 0.5) < 0.01);
  QCOMPARE(focusedName(w), QStringLiteral("colorBrightness"));
  key(Qt::Key_Right);
  QTRY_COMPARE(hexText(), QStringLiteral("#007399"));
  click(QStringLiteral("selectButton"));
  QTRY_COMPARE(prefs().getString("subtitle_text_color"), std::optional<QString>("#007399"));
  AppNavigator::instance().resetTo();
}
