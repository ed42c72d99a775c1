// The profile views in a real window over the root's profile holder: the profile screen's
// rows, focus, labels and states, the PIN dialog's field rules and its reopening after a
// refused PIN, a switch started from the screen, and the dialog over the screen in German and
// Chinese in both themes and sizes.
#include "focus/input_mode_tracker.h"
#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "main/app_navigator.h"
#include "main/main_app_state.h"
#include "providers/user_profile_provider.h"
#include "screens/profile/pin_entry_dialog.h"
#include "utils/snackbar_helper.h"

#include "next_frame.h"
#include "signin_test_util.h"
#include "wait_task.h"
#include "test_classes.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QScopeGuard>
#include <QTest>

namespace {


UserProfileProvider& profiles() { return *MainAppState::instance().userProfileProvider(); }
// The views run over the application's own store, as the root's holder does.
StorageService& store() { return *wait(StorageService::getInstance()); }

}  // namespace

class TestProfileViews : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void rowsFocusAndLabels_data();
  void rowsFocusAndLabels();
  void emptyAndErrorStates();
  void pinFieldRules();
  void refusedPinReopensTheDialog();
  void switchFromTheScreen();
  void pinDialogInEachLanguage_data();
  void pinDialogInEachLanguage();

 private:
  QQuickItem* openProfileScreen(const QString& currentUuid);
  // Kid's row clicked on the screen: its PIN field once it holds the keys, or null.
  QQuickItem* openKidsPrompt(QQuickItem* screen);
  std::unique_ptr<SigninEnv> env_;
  std::unique_ptr<QQuickView> view_;
};

void TestProfileViews::initTestCase() {
  AppNavigator::instance().registerRoute(AppNavigator::kFirstRoute, QStringLiteral("Rectangle"),
                                         QStringLiteral("QtQuick"));
  AppNavigator::instance().registerRoute(QStringLiteral("/profiles"), QStringLiteral("ProfileSwitchScreen"));
}

void TestProfileViews::init() {
  env_ = std::make_unique<SigninEnv>();
  PlexAuthEndpoints::setDefaults(
      {env_->account.accountApiBase(), env_->account.clientsApiBase(), env_->account.signInPageUrl()});
  env_->account.setResources(oneServerResources());
  env_->account.addSwitchableUser("kid-uuid", "0042", "kid-token");
  env_->account.setResourcesFor("kid-token", oneServerResources());
  view_ = showView(kShellQml);
  QVERIFY(view_);
}

void TestProfileViews::cleanup() {
  wait(profiles().logout());
  view_.reset();
  env_.reset();
  PlexAuthEndpoints::setDefaults({});
}

QQuickItem* TestProfileViews::openProfileScreen(const QString& currentUuid) {
  wait(store().savePlexToken(env_->account.accountToken()));
  if (!currentUuid.isEmpty()) wait(store().saveCurrentUserUUID(currentUuid));
  wait(profiles().initialize());
  AppNavigator::instance().pushNamed(QStringLiteral("/profiles"));
  QQuickItem* screen = nullptr;
  (void)QTest::qWaitFor([&] { return (screen = findInWindow(view_.get(), "profileSwitchScreen")) != nullptr; },
                        testing_support::scaledWaitMs(5000));
  return screen;
}

QQuickItem* TestProfileViews::openKidsPrompt(QQuickItem* screen) {
  if (!QTest::qWaitFor([&] { return findItem(screen, "profileTile_1") != nullptr; },
                       testing_support::scaledWaitMs(5000)))
    return nullptr;
  click(view_.get(), findItem(screen, "profileTile_1"));
  QQuickItem* field = nullptr;
  (void)QTest::qWaitFor([&] { return (field = findInWindow(view_.get(), "pinField")) && field->hasActiveFocus(); },
                        testing_support::scaledWaitMs(5000));
  return field && field->hasActiveFocus() ? field : nullptr;
}

void TestProfileViews::rowsFocusAndLabels_data() {
  QTest::addColumn<QString>("current");
  QTest::addColumn<int>("currentRow");
  QTest::addColumn<int>("focusedRow");
  QTest::newRow("second user current") << "kid-uuid" << 1 << 0;
  QTest::newRow("first user current") << "admin-uuid" << 0 << 1;
}

void TestProfileViews::rowsFocusAndLabels() {
  QFETCH(QString, current);
  QFETCH(int, currentRow);
  QFETCH(int, focusedRow);
  QQuickItem* screen = openProfileScreen(current);
  QVERIFY(screen);
  QTRY_VERIFY(findItem(screen, "profileTile_2"));
  for (int row = 0; row < 3; ++row) {
    QQuickItem* tile = findItem(screen, QStringLiteral("profileTile_%1").arg(row));
    QCOMPARE(findItem(tile, "currentBadge")->isVisible(), row == currentRow);
    QCOMPARE(findItem(tile, "chevron")->isVisible(), row != currentRow);
    QCOMPARE(tile->hasActiveFocus(), row == focusedRow);
  }
  QQuickItem* alice = findItem(screen, "profileTile_0");
  QQuickItem* kid = findItem(screen, "profileTile_1");
  QQuickItem* guest = findItem(screen, "profileTile_2");
  // A restricted admin shows "Admin" alone; a protected restricted user both labels in order.
  QVERIFY(findItem(alice, "attribute_admin"));
  QVERIFY(!findItem(alice, "attribute_restricted"));
  QCOMPARE(findItem(kid, "attribute_restricted")->property("text").toString(), QStringLiteral("Restricted"));
  QCOMPARE(findItem(kid, "attribute_protected")->property("text").toString(), QStringLiteral("Protected"));
  QVERIFY(findItem(kid, "attribute_restricted")->mapToScene({0, 0}).x() <
          findItem(kid, "attribute_protected")->mapToScene({0, 0}).x());
  QCOMPARE(findItem(guest, "profileName")->property("text").toString(), QStringLiteral("Visitor"));
  // No thumb: the placeholder circle.
  QVERIFY(findItem(guest, "avatarPlaceholder")->isVisible());

  // The current user's row does nothing when pressed.
  click(view_.get(), findItem(screen, QStringLiteral("profileTile_%1").arg(currentRow)));
  QVERIFY(nextFrame(view_.get()));  // the press handled and drawn
  QVERIFY(env_->account.requestsTo(QStringLiteral("/clients/api/v2/home/users/%1/switch").arg(current)).isEmpty());
  QCOMPARE(AppNavigator::instance().currentRouteName(), QStringLiteral("/profiles"));

  if (current == QLatin1String("kid-uuid")) {
    // As a keyboard user sees it: the focused row decorated; then the dark theme.
    InputModeTracker& input = MainAppState::instance().inputModeTracker();
    input.setMode(InputMode::keyboard);
    QVERIFY(settledPicture(view_.get()));
    saveArtifact(view_.get(), QStringLiteral("profile_screen"));
    setThemeMode(view_.get(), QStringLiteral("dark"));
    saveArtifact(view_.get(), QStringLiteral("profile_screen_dark"));
    setThemeMode(view_.get(), QStringLiteral("light"));
    input.setMode(InputMode::pointer);
  }

  // The back key leaves the page.
  QTest::keyClick(view_.get(), Qt::Key_Escape);
  QTRY_COMPARE(AppNavigator::instance().currentRouteName(), AppNavigator::kFirstRoute);
}

void TestProfileViews::emptyAndErrorStates() {
  QQuickItem* screen = openProfileScreen(QStringLiteral("admin-uuid"));
  QVERIFY(screen);
  QTRY_VERIFY(findItem(screen, "profilesList")->isVisible());

  // A failed load shows its text and a retry that reloads the home.
  env_->account.answerAll(500);
  wait(profiles().loadHomeUsers(true));
  QTRY_VERIFY(findItem(screen, "profilesError")->isVisible());
  QVERIFY(!findItem(screen, "profilesList")->isVisible());
  // A sentence, never the status line ("Bad response: HTTP status 500").
  QCOMPARE(findItem(screen, "profilesErrorText")->property("text").toString(),
           QStringLiteral("Failed to load profiles: The server ran into a problem. Please try again in a moment."));
  saveArtifact(view_.get(), QStringLiteral("profile_screen_error"));
  env_->account.answerAll(0);
  click(view_.get(), findItem(screen, "profilesRetry"));
  QTRY_VERIFY(findItem(screen, "profilesList")->isVisible());
  QVERIFY(!findItem(screen, "profilesError")->isVisible());

  // A home without users: the fixed empty-state texts, no button.
  env_->account.setHomeUsers({{"id", 7}, {"name", "Home"}, {"users", nlohmann::json::array()}});
  wait(profiles().loadHomeUsers(true));
  QQuickItem* empty = findItem(screen, "profilesEmpty");
  QTRY_VERIFY(empty->isVisible());
  QCOMPARE(empty->property("message").toString(), QStringLiteral("No profiles available"));
  QCOMPARE(findItem(empty, "stateSubtitle")->property("text").toString(),
           QStringLiteral("Contact your Plex administrator to add profiles"));
  QCOMPARE(empty->property("iconSize").toReal(), 64.0);
  QVERIFY(!findItem(empty, "stateAction")->isVisible());
  saveArtifact(view_.get(), QStringLiteral("profile_screen_empty"));
}

void TestProfileViews::pinFieldRules() {
  std::optional<QString> answer;
  bool done = false;
  auto asking = [](QObject* context, std::optional<QString>& out, bool& finished) -> QCoro::Task<> {
    auto showing = showPinEntryDialog(context, QStringLiteral("A very long display name that will not fit on one line"),
                                      std::nullopt);
    out = co_await showing;
    finished = true;
  }(view_->rootObject(), answer, done);
  QQuickItem* field = nullptr;
  QTRY_VERIFY((field = findInWindow(view_.get(), "pinField")) != nullptr);
  QTRY_VERIFY(field->hasActiveFocus());
  QCOMPARE(field->property("echoMode").toInt(), 2);  // masked

  // Submit with an empty field does nothing.
  QTest::keyClick(view_.get(), Qt::Key_Return);
  QVERIFY(nextFrame(view_.get()));
  QVERIFY(!done);
  // Letters change nothing; an eleventh digit is refused.
  typeText(view_.get(), QStringLiteral("ab0c123456789999"));
  QCOMPARE(field->property("text").toString(), QStringLiteral("0123456789"));
  click(view_.get(), findInWindow(view_.get(), "togglePinVisibility"));
  QCOMPARE(field->property("echoMode").toInt(), 0);
  saveArtifact(view_.get(), QStringLiteral("pin_dialog"));
  QTest::keyClick(view_.get(), Qt::Key_Return);
  QTRY_VERIFY(done);
  QCOMPARE(answer, std::optional<QString>("0123456789"));

  // Cancel answers nothing.
  done = false;
  auto cancelling = [](QObject* context, std::optional<QString>& out, bool& finished) -> QCoro::Task<> {
    auto showing = showPinEntryDialog(context, QStringLiteral("Kid"), std::nullopt);
    out = co_await showing;
    finished = true;
  }(view_->rootObject(), answer, done);
  QQuickItem* cancel = nullptr;
  QTRY_VERIFY((cancel = findInWindow(view_.get(), "cancelButton")) && cancel->isVisible());
  click(view_.get(), cancel);
  QTRY_VERIFY(done);
  QVERIFY(!answer);
}

void TestProfileViews::refusedPinReopensTheDialog() {
  QQuickItem* screen = openProfileScreen(QStringLiteral("admin-uuid"));
  QVERIFY(screen);
  QQuickItem* field = openKidsPrompt(screen);
  QVERIFY(field);
  QVERIFY(!findInWindow(view_.get(), "pinError")->isVisible());
  // The users stay in view under the dialog's scrim while the switch waits for the PIN.
  QVERIFY(findItem(screen, "profilesList")->isVisible());
  QVERIFY(!findItem(screen, "profilesLoading")->isVisible());
  typeText(view_.get(), QStringLiteral("1234"));
  QTest::keyClick(view_.get(), Qt::Key_Return);

  // Opened again with the service's message under an emptied field, shaking once.
  // The refused dialog may still be on its way out: take the field of the one showing the error.
  QQuickItem* error = nullptr;
  QTRY_VERIFY((error = findInWindow(view_.get(), "pinError")) && error->isVisible());
  QCOMPARE(error->property("text").toString(), QStringLiteral("Invalid PIN"));
  field = findItem(error->parentItem(), "pinField");
  QVERIFY(field);
  QCOMPARE(field->property("text").toString(), QString());
  QObject* dialog = field;
  while (dialog && !dialog->property("shakeProgress").isValid()) dialog = dialog->parent();
  QVERIFY(dialog);
  // A digit typed as soon as the field takes keys, while the dialog is still opening, stays.
  QTRY_VERIFY(field->hasActiveFocus());
  typeText(view_.get(), QStringLiteral("0"));
  QTRY_VERIFY(dialog->property("shakeProgress").toDouble() > 0);
  QTRY_COMPARE(dialog->property("shakeProgress").toDouble(), 1.0);
  QVERIFY(dialog->property("opened").toBool());
  QCOMPARE(field->property("text").toString(), QStringLiteral("0"));
  QVERIFY(field->hasActiveFocus());
  saveArtifact(view_.get(), QStringLiteral("pin_dialog_refused"));

  typeText(view_.get(), QStringLiteral("042"));
  QTest::keyClick(view_.get(), Qt::Key_Return);
  // The switch succeeded: the profile screen closed itself.
  QTRY_COMPARE(AppNavigator::instance().currentRouteName(), AppNavigator::kFirstRoute);
  QCOMPARE(store().getPlexToken(), std::optional<QString>("kid-token"));
  QCOMPARE(profiles().currentUserUuid(), QStringLiteral("kid-uuid"));
}

void TestProfileViews::switchFromTheScreen() {
  QQuickItem* screen = openProfileScreen(QStringLiteral("admin-uuid"));
  QVERIFY(screen);
  QTRY_VERIFY(findItem(screen, "profileTile_1"));
  // Keyboard: the focused first other row opens the PIN dialog on select.
  QVERIFY(findItem(screen, "profileTile_1")->hasActiveFocus());
  QTest::keyClick(view_.get(), Qt::Key_Down);
  QTRY_VERIFY(findItem(screen, "profileTile_2")->hasActiveFocus());
  QTest::keyClick(view_.get(), Qt::Key_Up);
  QTRY_VERIFY(findItem(screen, "profileTile_1")->hasActiveFocus());
  QTest::keyClick(view_.get(), Qt::Key_Return);
  QQuickItem* cancel = nullptr;
  QTRY_VERIFY((cancel = findInWindow(view_.get(), "cancelButton")) && cancel->isVisible());
  click(view_.get(), cancel);

  // Cancelled: the screen stays, with the notice.
  auto* notices = qobject_cast<SnackBarHost*>(findInWindow(view_.get(), "noticeHost"));
  QVERIFY(notices);
  QTRY_COMPARE(notices->message(), QStringLiteral("Failed to switch to Kid"));
  QCOMPARE(AppNavigator::instance().currentRouteName(), QStringLiteral("/profiles"));
  QCOMPARE(profiles().currentUserUuid(), QStringLiteral("admin-uuid"));
}

void TestProfileViews::pinDialogInEachLanguage_data() {
  QTest::addColumn<int>("locale");
  QTest::addColumn<QString>("theme");
  QTest::addColumn<QSize>("size");
  for (AppLocale locale : {AppLocale::de, AppLocale::zh})
    for (const char* theme : {"light", "dark"})
      for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)})
        QTest::addRow("%s %s %d", qPrintable(languageCode(locale)), theme, size.width())
            << int(locale) << QString::fromLatin1(theme) << size;
}

// The PIN prompt over the profile screen in a language with long words and in one with other
// glyphs: its texts are that language's, whole (no button label cut short), the card lies inside
// the window and the users stay in view under the scrim.
void TestProfileViews::pinDialogInEachLanguage() {
  QFETCH(int, locale);
  QFETCH(QString, theme);
  QFETCH(QSize, size);
  const auto restore = qScopeGuard([this] {
    // A prompt left open by a failed check is answered, so the switch waiting on it ends.
    if (QQuickItem* cancel = findInWindow(view_.get(), "cancelButton"); cancel && cancel->isVisible())
      click(view_.get(), cancel);
    wait(LocaleSettings::instance().setLocale(AppLocale::en));
    setThemeMode(view_.get(), QStringLiteral("light"));
  });
  wait(LocaleSettings::instance().setLocale(AppLocale(locale)));
  setThemeMode(view_.get(), theme);
  view_->resize(size);
  QTRY_COMPARE(view_->rootObject()->size(), QSizeF(size));
  QQuickItem* screen = openProfileScreen(QStringLiteral("admin-uuid"));
  QVERIFY(screen);
  QQuickItem* field = openKidsPrompt(screen);
  QVERIFY(field);
  QObject* found = field;
  while (found && !found->property("shakeProgress").isValid()) found = found->parent();
  // A closed dialog deletes itself.
  const QPointer<QObject> dialog = found;
  QVERIFY(dialog);
  QTRY_VERIFY(dialog->property("opened").toBool());
  const Translations& texts = t();
  QCOMPARE(field->property("placeholderText").toString(), texts.pinEntry().enterPin());
  for (const auto& [name, text] : {std::pair{"cancelButton", texts.common().cancel()},
                                   std::pair{"submitButton", texts.common().submit()}}) {
    QQuickItem* button = findInWindow(view_.get(), QString::fromLatin1(name));
    QVERIFY(button && button->isVisible());
    QCOMPARE(button->property("text").toString(), text);
    // The label as drawn: whole, and inside the window.
    QList<QQuickItem*> labels;
    for (QQuickItem* item : button->findChildren<QQuickItem*>())
      if (item->property("truncated").isValid() && item->isVisible()) labels << item;
    QVERIFY2(!labels.isEmpty(), name);
    for (QQuickItem* label : labels) {
      QVERIFY2(!label->property("truncated").toBool(), qPrintable(text));
      const QRectF drawn = label->mapRectToScene(QRectF(0, 0, label->width(), label->height()));
      QVERIFY2(QRectF(QPointF(0, 0), QSizeF(size)).contains(drawn), qPrintable(text));
    }
  }
  QVERIFY(findItem(screen, "profilesList")->isVisible());
  saveArtifact(view_.get(), QStringLiteral("pin_dialog_%1_%2_%3")
                                .arg(languageCode(AppLocale(locale)), theme)
                                .arg(size.width()));

  click(view_.get(), findInWindow(view_.get(), "cancelButton"));
  QTRY_VERIFY(!dialog || !dialog->property("visible").toBool());
}

int runProfileViewTests(int argc, char** argv) {
  TestProfileViews test;
  return test_classes::run(test, argc, argv);
}

#include "test_profile_views.moc"
