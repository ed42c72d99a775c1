// The watch-together page and its dialogs in a real window against the loopback relay: creating
// by keys (and cancelling the control-mode dialog), the session view with a second peer in this
// process and a peer whose name is markup, copying the code, ending; the join dialog's code
// rules, pasting, a failed join and a guest told that the host left; the same by pointer and by
// gamepad; the sentence shown when no relay is configured. Pictures of every state in light and
// dark at 1280x720 and 1920x1080.
#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QScopeGuard>
#include <QTest>

#include "contrast.h"
#include "fake_relay_server.h"
#include "focus/input_mode_tracker.h"
#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "main/app_navigator.h"
#include "main/main_app_state.h"
#include "next_frame.h"
#include "screens/watch_together/watch_together_screen.h"
#include "services/gamepad_service.h"
#include "services/preferences_store.h"
#include "signin_test_util.h"
#include "utils/clock.h"
#include "utils/snackbar_helper.h"
#include "wait_task.h"
#include "watch_together/models/peer_error.h"
#include "watch_together/services/watch_together_peer_service.h"
#include "watch_together/watch_together_provider.h"

using testing_support::FakeRelayServer;

namespace {
const QString kRelayKey = QStringLiteral("watch_together_relay_url");

WatchTogetherProvider& holder() { return *MainAppState::instance().watchTogetherProvider(); }
QString focusedName(QQuickWindow* window) {
  return window->activeFocusItem() ? window->activeFocusItem()->objectName() : QString();
}
QString textOf(QQuickWindow* window, const char* name) {
  QQuickItem* item = findInWindow(window, QString::fromLatin1(name));
  return item ? item->property("text").toString() : QString();
}
bool shown(QQuickWindow* window, const char* name) {
  QQuickItem* item = findInWindow(window, QString::fromLatin1(name));
  return item && item->isVisible();
}
}  // namespace

class TestWatchTogetherViews : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void hostByKeys_data();
  void hostByKeys();
  void joinDialogByKeys_data();
  void joinDialogByKeys();
  void byPointer();
  void byGamepad();
  void notSetUp_data();
  void notSetUp();
  void relayFailuresReadAsSentences_data();
  void relayFailuresReadAsSentences();
  void unreachableRelaySaysSo();
  void relayRefusalGivesItsOwnReason_data();
  void relayRefusalGivesItsOwnReason();
  void germanSaysHostThroughout();

 private:
  void open(const QString& theme = QStringLiteral("light"), QSize size = QSize(1280, 720));
  void key(Qt::Key k) { QTest::keyClick(view_.get(), k); }
  void shot(const QString& name) {
    QVERIFY(settledPicture(view_.get()));  // the dialogs' entry has ended
    saveArtifact(view_.get(), name + QLatin1Char('_') + suffix_);
  }
  QString notice() {
    auto* host = qobject_cast<SnackBarHost*>(findInWindow(view_.get(), QStringLiteral("noticeHost")));
    return host ? host->message() : QString();
  }
  // Another peer in this process on the same relay.
  std::unique_ptr<WatchTogetherProvider> otherPeer() {
    const QString address = relay_->address();
    return std::make_unique<WatchTogetherProvider>([address] { return address; }, &Clock::current());
  }

  std::unique_ptr<FakeRelayServer> relay_;
  std::unique_ptr<QQuickView> view_;
  QString suffix_;
};

void TestWatchTogetherViews::initTestCase() {
  AppNavigator::instance().registerRoute(AppNavigator::kFirstRoute, QStringLiteral("WatchTogetherScreen"));
}

void TestWatchTogetherViews::init() {
  relay_ = std::make_unique<FakeRelayServer>();
  QVERIFY(relay_->start());
  QVERIFY(wait(PreferencesStore::shared().setString(kRelayKey, relay_->address())));
}

void TestWatchTogetherViews::cleanup() {
  wait(holder().leaveSession());
  view_.reset();
  relay_.reset();
  wait(PreferencesStore::shared().remove(kRelayKey));
  MainAppState::instance().inputModeTracker().setMode(InputMode::pointer);
}

void TestWatchTogetherViews::open(const QString& theme, QSize size) {
  view_ = showView(kShellQml, size);
  QVERIFY(view_);
  setThemeMode(view_.get(), theme);
  MainAppState::instance().inputModeTracker().setMode(InputMode::keyboard);
  suffix_ = theme + QLatin1Char('_') + QString::number(size.width());
  QTRY_VERIFY(findInWindow(view_.get(), QStringLiteral("watchTogetherScreen")));
}

void TestWatchTogetherViews::hostByKeys_data() { addThemeAndSizeRows(); }

// Create by keys (a cancelled dialog creates nothing), a guest and a peer named in markup join,
// the code row copies, End Session ends it.
void TestWatchTogetherViews::hostByKeys() {
  QFETCH(QString, theme);
  QFETCH(QSize, size);
  open(theme, size);
  QQuickWindow* w = view_.get();
  QTRY_COMPARE(focusedName(w), QStringLiteral("createSessionButton"));
  shot(QStringLiteral("start"));
  key(Qt::Key_Down);
  QTRY_COMPARE(focusedName(w), QStringLiteral("joinSessionButton"));
  key(Qt::Key_Up);
  QTRY_COMPARE(focusedName(w), QStringLiteral("createSessionButton"));

  // Cancelled: nothing.
  key(Qt::Key_Return);
  QTRY_COMPARE(focusedName(w), QStringLiteral("anyoneButton"));
  shot(QStringLiteral("control_mode"));
  key(Qt::Key_Escape);
  QTRY_COMPARE(focusedName(w), QStringLiteral("createSessionButton"));
  QVERIFY(!holder().isInSession());
  QVERIFY(relay_->framesOfType(QStringLiteral("create")).isEmpty());

  // Host only.
  key(Qt::Key_Return);
  QTRY_COMPARE(focusedName(w), QStringLiteral("anyoneButton"));
  key(Qt::Key_Left);
  QTRY_COMPARE(focusedName(w), QStringLiteral("hostOnlyButton"));
  key(Qt::Key_Return);
  QTRY_VERIFY(shown(w, "sessionView"));
  QTRY_COMPARE(focusedName(w), QStringLiteral("leaveSessionButton"));
  QCOMPARE(holder().session()->controlMode, ControlMode::hostOnly);
  const QString code = holder().session()->sessionId;
  QCOMPARE(textOf(w, "sessionHeading"), t().watchTogether().hostingSession());
  QCOMPARE(textOf(w, "sessionCodeText"), t().watchTogether().sessionCode() + QStringLiteral(": ") + code);
  QCOMPARE(textOf(w, "controlModeText"), t().watchTogether().hostControlsPlayback());
  QCOMPARE(textOf(w, "participantsHeading"), t().watchTogether().participants() + QStringLiteral(" (1)"));
  QVERIFY(shown(w, "hostBadge"));
  QVERIFY(findInWindow(w, QStringLiteral("scaffoldAppBar"))->property("showBackButton").toBool());

  // A guest, and a peer whose chosen name is markup: shown as the characters it is.
  auto guest = otherPeer();
  wait(guest->joinSession(code.toLower()));
  const QString hostId = *holder().peerService()->peerId();
  const auto markupJoin = SyncMessage::join(QStringLiteral("<b>Eve</b> <i>x</i>"), false, QStringLiteral("eve"),
                                            &Clock::current());
  relay_->sendRaw(hostId, {{"type", "message"}, {"from", "eve"}, {"payload", markupJoin.toJson().toStdString()}});
  QTRY_COMPARE(textOf(w, "participantsHeading"), t().watchTogether().participants() + QStringLiteral(" (3)"));
  QStringList names;
  for (int i = 0; i < 3; ++i) {
    QQuickItem* row = findInWindow(w, QStringLiteral("participant_%1").arg(i));
    QQuickItem* name = row ? findItem(row, QStringLiteral("participantName")) : nullptr;
    if (name && name->property("textFormat").toInt() == Qt::PlainText) names << name->property("text").toString();
  }
  QVERIFY2(names.contains(QStringLiteral("<b>Eve</b> <i>x</i>")), qPrintable(names.join(QLatin1Char('|'))));
  shot(QStringLiteral("hosting"));

  // The code row copies the code.
  key(Qt::Key_Up);
  QTRY_COMPARE(focusedName(w), QStringLiteral("sessionCodeRow"));
  QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
  key(Qt::Key_Return);
  QTRY_COMPARE(QGuiApplication::clipboard()->text(), code);
  QTRY_COMPARE(notice(), t().watchTogether().sessionCodeCopied());
  key(Qt::Key_Down);
  QTRY_COMPARE(focusedName(w), QStringLiteral("leaveSessionButton"));

  // End Session asks first; Cancel keeps it, End ends it and the guest is told.
  key(Qt::Key_Return);
  QTRY_COMPARE(focusedName(w), QStringLiteral("confirmCancelButton"));
  shot(QStringLiteral("end_confirm"));
  key(Qt::Key_Return);
  QTRY_COMPARE(focusedName(w), QStringLiteral("leaveSessionButton"));
  QVERIFY(holder().isInSession());
  key(Qt::Key_Return);
  QTRY_COMPARE(focusedName(w), QStringLiteral("confirmCancelButton"));
  key(Qt::Key_Right);
  QTRY_COMPARE(focusedName(w), QStringLiteral("confirmLeaveButton"));
  // The confirming action is a button filled in the error colour, its label readable on it.
  {
    QQuickItem* confirm = findInWindow(w, QStringLiteral("confirmLeaveButton"));
    const QColor fill = confirm->property("fillColor").value<QColor>();
    const QColor label = confirm->property("labelColor").value<QColor>();
    QVERIFY2(fill.isValid() && fill.red() > 2 * fill.green() && fill.red() > 2 * fill.blue(), qPrintable(fill.name()));
    QVERIFY2(contrastRatio(fill, label) >= 4.5, qPrintable(fill.name() + QLatin1Char('/') + label.name()));
  }
  key(Qt::Key_Return);
  QTRY_VERIFY(shown(w, "notInSessionView"));
  QTRY_COMPARE(focusedName(w), QStringLiteral("createSessionButton"));
  QVERIFY(!holder().isInSession());
  QTRY_COMPARE(guest->session()->errorMessage, std::optional<QString>(QStringLiteral("Host left the session")));
  wait(guest->leaveSession());
}

void TestWatchTogetherViews::joinDialogByKeys_data() { addThemeAndSizeRows(); }

// The code field keeps letters and digits, upper-cased; a short code is refused under the
// field; pasting takes the clipboard's first eight; a code of no room fails with a notice and
// leaves the failed session on the page; a real code joins, the guest has no back button, and
// is told when the host leaves.
void TestWatchTogetherViews::joinDialogByKeys() {
  QFETCH(QString, theme);
  QFETCH(QSize, size);
  open(theme, size);
  QQuickWindow* w = view_.get();
  QTRY_COMPARE(focusedName(w), QStringLiteral("createSessionButton"));
  key(Qt::Key_Down);
  key(Qt::Key_Return);
  QTRY_COMPARE(focusedName(w), QStringLiteral("sessionCodeField"));
  typeText(w, QStringLiteral("ab-1 2c"));
  QCOMPARE(textOf(w, "sessionCodeField"), QStringLiteral("AB12C"));
  key(Qt::Key_Return);
  QTRY_VERIFY(shown(w, "codeError"));
  QCOMPARE(textOf(w, "codeError"), t().watchTogether().codeMustBe8Chars());
  QVERIFY(relay_->framesOfType(QStringLiteral("join")).isEmpty());
  shot(QStringLiteral("join_refused"));

  // Paste: the first eight letters and digits, upper-cased, cursor at the end; nothing
  // usable changes nothing.
  QGuiApplication::clipboard()->setText(QStringLiteral("---"));
  key(Qt::Key_Right);
  QTRY_COMPARE(focusedName(w), QStringLiteral("pasteCodeButton"));
  key(Qt::Key_Return);
  QCOMPARE(textOf(w, "sessionCodeField"), QStringLiteral("AB12C"));
  QGuiApplication::clipboard()->setText(QStringLiteral("zz9-8y7-x6w-5v4"));
  key(Qt::Key_Return);
  QCOMPARE(textOf(w, "sessionCodeField"), QStringLiteral("ZZ98Y7X6"));
  key(Qt::Key_Left);
  QTRY_COMPARE(focusedName(w), QStringLiteral("sessionCodeField"));
  QCOMPARE(findInWindow(w, QStringLiteral("sessionCodeField"))->property("cursorPosition").toInt(), 8);
  shot(QStringLiteral("join_pasted"));

  // No such room: the notice, and the failed session with no one in it.
  key(Qt::Key_Down);
  QTRY_COMPARE(focusedName(w), QStringLiteral("joinDialogButton"));
  key(Qt::Key_Return);
  QTRY_VERIFY(shown(w, "sessionView"));
  // The relay's own reason ("room_not_found: Session not found"): its message, its code to the log.
  const QString refused = QStringLiteral("Session not found");
  QTRY_COMPARE(notice(), QStringLiteral("Failed to join session: ") + refused);
  QTRY_COMPARE(textOf(w, "sessionErrorText"), refused);
  QTRY_COMPARE(textOf(w, "participantsHeading"), t().watchTogether().participants() + QStringLiteral(" (0)"));
  QCOMPARE(textOf(w, "sessionHeading"), t().watchTogether().inSession());
  QVERIFY(!findInWindow(w, QStringLiteral("scaffoldAppBar"))->property("showBackButton").toBool());
  QTRY_COMPARE(focusedName(w), QStringLiteral("leaveSessionButton"));
  shot(QStringLiteral("join_failed"));
  key(Qt::Key_Return);
  QTRY_COMPARE(focusedName(w), QStringLiteral("confirmCancelButton"));
  key(Qt::Key_Right);
  key(Qt::Key_Return);
  QTRY_VERIFY(shown(w, "notInSessionView"));

  // A real session, joined with its code in lower case.
  auto host = otherPeer();
  const QString code = wait(host->createSession(ControlMode::anyone));
  QTRY_COMPARE(focusedName(w), QStringLiteral("createSessionButton"));
  key(Qt::Key_Down);
  key(Qt::Key_Return);
  QTRY_COMPARE(focusedName(w), QStringLiteral("sessionCodeField"));
  QCOMPARE(textOf(w, "sessionCodeField"), QString());
  typeText(w, code.toLower());
  key(Qt::Key_Return);
  QTRY_COMPARE(textOf(w, "participantsHeading"), t().watchTogether().participants() + QStringLiteral(" (2)"));
  QCOMPARE(textOf(w, "sessionHeading"), t().watchTogether().inSession());
  // The host has no player yet, and still the guest sees at once that anyone may control.
  QCOMPARE(textOf(w, "controlModeText"), t().watchTogether().anyoneCanControl());
  QVERIFY(!findInWindow(w, QStringLiteral("scaffoldAppBar"))->property("showBackButton").toBool());
  shot(QStringLiteral("guest"));
  // The relay cuts the host's socket: the guest's session holds (no "host left") while the
  // host reconnects, its first attempt two seconds on.
  relay_->drop(*host->peerService()->peerId(), true);
  QTRY_VERIFY(holder().hostReconnecting());
  QVERIFY(!shown(w, "sessionErrorText"));
  QTRY_VERIFY_WITH_TIMEOUT(!holder().hostReconnecting(), 15000);
  QVERIFY(!shown(w, "sessionErrorText"));
  QCOMPARE(textOf(w, "participantsHeading"), t().watchTogether().participants() + QStringLiteral(" (2)"));
  // The host leaves: the guest is told on the page.
  wait(host->leaveSession());
  QTRY_VERIFY(shown(w, "sessionErrorText"));
  QCOMPARE(textOf(w, "sessionErrorText"), t().watchTogether().hostLeft());
  shot(QStringLiteral("host_left"));
}

// The pointer alone: create with Anyone, copy the code, end it.
void TestWatchTogetherViews::byPointer() {
  open();
  MainAppState::instance().inputModeTracker().setMode(InputMode::pointer);
  QQuickWindow* w = view_.get();
  QTRY_VERIFY(shown(w, "createSessionButton"));
  click(w, findInWindow(w, QStringLiteral("createSessionButton")));
  QTRY_VERIFY(shown(w, "anyoneButton"));
  QVERIFY(nextFrame(w));  // the dialog laid out
  click(w, findInWindow(w, QStringLiteral("anyoneButton")));
  QTRY_VERIFY(shown(w, "sessionView"));
  QCOMPARE(holder().session()->controlMode, ControlMode::anyone);
  QTRY_COMPARE(textOf(w, "controlModeText"), t().watchTogether().anyoneCanControl());
  click(w, findInWindow(w, QStringLiteral("sessionCodeRow")));
  QTRY_COMPARE(QGuiApplication::clipboard()->text(), holder().session()->sessionId);
  click(w, findInWindow(w, QStringLiteral("leaveSessionButton")));
  QTRY_VERIFY(shown(w, "confirmLeaveButton"));
  QVERIFY(nextFrame(w));  // the dialog laid out
  click(w, findInWindow(w, QStringLiteral("confirmLeaveButton")));
  QTRY_VERIFY(shown(w, "notInSessionView"));
  QVERIFY(!holder().isInSession());
}

// A gamepad: A presses, the d-pad moves, B closes a dialog.
void TestWatchTogetherViews::byGamepad() {
  open();
  QQuickWindow* w = view_.get();
  view_->requestActivate();
  QVERIFY(QTest::qWaitForWindowActive(view_.get()));
  GamepadService pad;
  pad.now = [] { return qint64(0); };
  const auto press = [&](GamepadButton button) {
    pad.handleButton(button, true);
    pad.handleButton(button, false);
  };
  QTRY_COMPARE(focusedName(w), QStringLiteral("createSessionButton"));
  press(GamepadButton::a);
  QTRY_COMPARE(focusedName(w), QStringLiteral("anyoneButton"));
  press(GamepadButton::b);
  QTRY_COMPARE(focusedName(w), QStringLiteral("createSessionButton"));
  QVERIFY(!holder().isInSession());
  press(GamepadButton::a);
  QTRY_COMPARE(focusedName(w), QStringLiteral("anyoneButton"));
  press(GamepadButton::dpadLeft);
  QTRY_COMPARE(focusedName(w), QStringLiteral("hostOnlyButton"));
  press(GamepadButton::a);
  QTRY_VERIFY(shown(w, "sessionView"));
  QCOMPARE(holder().session()->controlMode, ControlMode::hostOnly);
  QTRY_COMPARE(focusedName(w), QStringLiteral("leaveSessionButton"));
  press(GamepadButton::a);
  QTRY_COMPARE(focusedName(w), QStringLiteral("confirmCancelButton"));
  press(GamepadButton::dpadRight);
  QTRY_COMPARE(focusedName(w), QStringLiteral("confirmLeaveButton"));
  press(GamepadButton::a);
  QTRY_VERIFY(shown(w, "notInSessionView"));
  QVERIFY(!holder().isInSession());
}

void TestWatchTogetherViews::notSetUp_data() { addThemeAndSizeRows(); }

// Without a relay address (or with a plain one to another machine) the page says so in words
// and offers nothing that would fail.
void TestWatchTogetherViews::notSetUp() {
  QFETCH(QString, theme);
  QFETCH(QSize, size);
  QVERIFY(wait(PreferencesStore::shared().setString(kRelayKey, QStringLiteral("ws://relay.example.org/relay"))));
  QVERIFY(!WatchTogetherPeerService::isRelayConfigured());
  open(theme, size);
  QQuickWindow* w = view_.get();
  QTRY_VERIFY(shown(w, "notSetUpText"));
  QCOMPARE(textOf(w, "notSetUpText"), t().watchTogether().notSetUp());
  QVERIFY(!shown(w, "createSessionButton"));
  QVERIFY(!shown(w, "joinSessionButton"));
  shot(QStringLiteral("not_set_up"));
}

void TestWatchTogetherViews::relayFailuresReadAsSentences_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<bool>("socketError");  // a socket that did not open, with the socket's words
  QTest::addColumn<bool>("joining");
  QTest::addColumn<QString>("language");
  QTest::addColumn<QString>("sentence");
  const int timeout = int(PeerErrorType::timeout), lost = int(PeerErrorType::connectionFailed),
            relay = int(PeerErrorType::serverError);
  QTest::newRow("join timed out") << timeout << false << true << "en"
                                  << "The watch-together server did not answer in time. Please try again.";
  QTest::newRow("create, socket closed") << lost << false << false << "en"
                                         << "Could not reach the watch-together server. Please check your network and try again.";
  QTest::newRow("join, socket error") << relay << true << true << "en"
                                      << "Could not reach the watch-together server. Please check your network and try again.";
  QTest::newRow("join refused by the relay") << relay << false << true << "en"
                                             << "No session could be joined with this code. Check the code with the host and try again.";
  QTest::newRow("create refused by the relay") << relay << false << false << "en"
                                               << "The watch-together server turned the request down. Please try again later.";
  QTest::newRow("join refused by the relay, Chinese") << relay << false << true << "zh"
                                                      << QStringLiteral("无法用此代码加入会话。请向主持人核对代码后重试。");
  QTest::newRow("join timed out, Chinese") << timeout << false << true << "zh"
                                           << QStringLiteral("一起看服务器未及时响应。请重试。");
}

// A failed create or join is told in the interface's language: the relay's and the socket's own
// English words ("room_not_found: Session not found", "Connection refused") stay in the log.
void TestWatchTogetherViews::relayFailuresReadAsSentences() {
  QFETCH(int, kind);
  QFETCH(bool, socketError);
  QFETCH(bool, joining);
  QFETCH(QString, language);
  QFETCH(QString, sentence);
  if (language == QLatin1String("zh")) wait(LocaleSettings::instance().setLocale(AppLocale::zh));
  const auto english = qScopeGuard([] { wait(LocaleSettings::instance().setLocale(AppLocale::en)); });
  const PeerError error(PeerErrorType(kind), QStringLiteral("room_not_found: Session not found"),
                        socketError ? std::optional<QString>(QStringLiteral("Connection refused")) : std::nullopt);
  QCOMPARE(WatchTogetherScreenState::failureSentence(std::make_exception_ptr(error), joining), sentence);
}

// The relay's address answers nothing (its port closed): the failed join's session says so.
void TestWatchTogetherViews::unreachableRelaySaysSo() {
  relay_.reset();
  WatchTogetherScreenState state;
  state.joinSession(QStringLiteral("ABCDEFGH"));
  QTRY_VERIFY(!state.joining());
  QCOMPARE(state.errorMessage(),
           QStringLiteral("Could not reach the watch-together server. Please check your network and try again."));
}

void TestWatchTogetherViews::relayRefusalGivesItsOwnReason_data() {
  QTest::addColumn<QString>("reason");  // the relay's "message"; left out when empty
  QTest::addColumn<QString>("shown");
  QTest::newRow("a reason") << "Room is full" << "Room is full";
  QTest::newRow("no reason") << ""
                             << "No session could be joined with this code. Check the code with the host and try again.";
  QTest::newRow("a reason over lines, in markup") << "<b>Room</b>\n is\tfull" << "<b>Room</b> is full";
}

// A join the relay refuses: its own reason, when it gives one, is what the page says.
void TestWatchTogetherViews::relayRefusalGivesItsOwnReason() {
  QFETCH(QString, reason);
  QFETCH(QString, shown);
  relay_->refuseSetup = true;
  relay_->errorCode = QStringLiteral("room_full");
  relay_->errorMessage = reason;
  WatchTogetherScreenState state;
  state.joinSession(QStringLiteral("ABCDEFGH"));
  QTRY_VERIFY(!state.joining());
  QCOMPARE(state.errorMessage(), shown);
}

// One word for the host on the page, as the glossary has it: "Host", never "Gastgeber".
void TestWatchTogetherViews::germanSaysHostThroughout() {
  wait(LocaleSettings::instance().setLocale(AppLocale::de));
  const auto english = qScopeGuard([] { wait(LocaleSettings::instance().setLocale(AppLocale::en)); });
  const auto& w = t().watchTogether();
  for (const QString& text : QStringList{w.host(), w.hostOnly(), w.hostControlsPlayback(), w.joinInstructions(),
                                          w.hostLeft(), w.joinRefused()}) {
    QVERIFY2(text.contains(QLatin1String("Host")), qPrintable(text));
    QVERIFY2(!text.contains(QLatin1String("Gastgeber")), qPrintable(text));
  }
}

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  MainAppState::start();
  TestWatchTogetherViews test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_watch_together_views.moc"
