// The page chrome and state views these screens stand on: the back-key protocol, the icon
// view, and the state message views with and without their button.
#include "focus/back_key.h"
#include "focus/hardware_keyboard.h"
#include "i18n/translations.h"
#include "main/app_navigator.h"
#include "widgets/qr_code_view.h"

#include "signin_test_util.h"
#include "test_classes.h"

#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

// Checks the pieces shared by the sign-in screens in two ways. The back-key tests call the handler
// directly with a callback that counts actions, while the view tests wrap a QML fragment from a
// data row in a small document, show it in a 600 by 400 window and look items up by object name.
// The back-key state is static and outlives a test, so those tests reset the suppressor first, and
// the data-driven one also waits for the scheduled reset before its next row. The QR test needs no
// window and looks only at the encoded matrix.
class TestPageChrome : public QObject {
  Q_OBJECT
 private slots:
  void backKeyActsOnceAtKeyUp_data();
  void backKeyActsOnceAtKeyUp();
  void backSuppressionAfterAnOverlay();
  void stateViews_data();
  void stateViews();
  void contentStates_data();
  void contentStates();
  void qrMatrixOfLongAndEmptyTexts();
};

void TestPageChrome::backKeyActsOnceAtKeyUp_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<bool>("isBack");
  QTest::newRow("Escape") << int(Qt::Key_Escape) << true;
  QTest::newRow("Back") << int(Qt::Key_Back) << true;
  QTest::newRow("Enter") << int(Qt::Key_Return) << false;
  QTest::newRow("Left") << int(Qt::Key_Left) << false;
}

void TestPageChrome::backKeyActsOnceAtKeyUp() {
  QFETCH(int, key);
  QFETCH(bool, isBack);
  // A suppression left by an earlier test would swallow the key-up below and leave the count at 0.
  BackKeyUpSuppressor::reset();
  int actions = 0;
  auto onBack = [&actions] { ++actions; };
  const KeyEventResult down = handleBackKeyAction(key, KeyEventKind::down, onBack);
  const KeyEventResult repeat = handleBackKeyAction(key, KeyEventKind::repeat, onBack);
  QCOMPARE(actions, 0);
  const KeyEventResult up = handleBackKeyAction(key, KeyEventKind::up, onBack);
  QCOMPARE(actions, isBack ? 1 : 0);
  // A key that is not a back key must come back ignored at all three stages, so that other
  // handlers can still take it.
  const KeyEventResult expected = isBack ? KeyEventResult::handled : KeyEventResult::ignored;
  QCOMPARE(down, expected);
  QCOMPARE(repeat, expected);
  QCOMPARE(up, expected);
  // For Enter and Left the mark must still be false, which holds only if no mark is left over from
  // the row before.
  QCOMPARE(BackKeyCoordinator::handledThisFrame, isBack);
  if (isBack) {
    // One pop request in the same frame is ignored by a handler that consumes the mark.
    QVERIFY(BackKeyCoordinator::consumeHandled());
    // The first call took the mark away, so a second one finds nothing to consume.
    QVERIFY(!BackKeyCoordinator::consumeHandled());
  }
  // The mark is cleared by a scheduled reset, not at once. Waiting for it lets the next row start
  // with none pending.
  QTRY_VERIFY(!BackKeyCoordinator::resetScheduled);
}

void TestPageChrome::backSuppressionAfterAnOverlay() {
  BackKeyUpSuppressor::reset();
  HardwareKeyboard& keyboard = HardwareKeyboard::instance();
  QWindow window;
  // Sends the key to the window only. The keyboard singleton has to notice it by itself, and the
  // handler is called separately, so the test decides which of the two sees the release first.
  auto send = [&window](QEvent::Type type) {
    QKeyEvent event(type, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &event);
  };
  // Never set back to 0: the counts checked below are running totals over the three cases.
  int actions = 0;
  auto onBack = [&actions] { ++actions; };
  // An overlay closed by the pointer or by select: no back key is held, so the next back press acts.
  QVERIFY(!keyboard.backKeyHeld());
  BackKeyUpSuppressor::suppressAfterClose();
  QCOMPARE(handleBackKeyAction(Qt::Key_Escape, KeyEventKind::down, onBack), KeyEventResult::handled);
  QCOMPARE(handleBackKeyAction(Qt::Key_Escape, KeyEventKind::up, onBack), KeyEventResult::handled);
  QCOMPARE(actions, 1);
  // An overlay closed by a back key-down: that key's up is swallowed, the next press acts.
  send(QEvent::KeyPress);
  QVERIFY(keyboard.backKeyHeld());
  // Has to come between press and release, because the suppression is armed only while a back key
  // is held.
  BackKeyUpSuppressor::suppressAfterClose();
  send(QEvent::KeyRelease);
  QVERIFY(!keyboard.backKeyHeld());
  // The keyboard already saw the release, yet the suppression is still waiting for the view's
  // key-up. That key-up is reported as handled although it does not act, so the count stays at 1.
  QCOMPARE(handleBackKeyAction(Qt::Key_Escape, KeyEventKind::up, onBack), KeyEventResult::handled);
  QCOMPARE(actions, 1);
  // One swallowed key-up uses up the suppression, so this one acts.
  handleBackKeyAction(Qt::Key_Escape, KeyEventKind::up, onBack);
  QCOMPARE(actions, 2);
  // An overlay closed by an acted-on key-up (the window saw the release before the view did):
  // the next press acts normally.
  send(QEvent::KeyPress);
  send(QEvent::KeyRelease);
  handleBackKeyAction(Qt::Key_Escape, KeyEventKind::up, onBack);
  BackKeyUpSuppressor::suppressAfterClose();
  handleBackKeyAction(Qt::Key_Escape, KeyEventKind::up, onBack);
  // Two from before, one for the key-up that closed the overlay and one for the next: closing
  // after the release armed nothing.
  QCOMPARE(actions, 4);
}

void TestPageChrome::stateViews_data() {
  QTest::addColumn<QByteArray>("qml");
  QTest::addColumn<bool>("button");
  // Compared only where a button is expected; the other rows leave it empty.
  QTest::addColumn<QString>("label");
  // The handler sets a property of the wrapping item that stateViews() builds, which is how the
  // click is seen from C++.
  QTest::newRow("error view with retry, default label")
      << QByteArray("ErrorStateWidget { anchors.fill: parent; message: \"Broken\";"
                    " onRetry: function() { clicked = true } }")
      << true << "Retry";
  QTest::newRow("error view with its own label")
      << QByteArray("ErrorStateWidget { anchors.fill: parent; message: \"Broken\"; retryLabel: \"Again\";"
                    " onRetry: function() {} }")
      << true << "Again";
  QTest::newRow("error view without retry")
      << QByteArray("ErrorStateWidget { anchors.fill: parent; message: \"Broken\" }") << false << "";
  // A label alone does not bring up the button; there must also be something to run.
  QTest::newRow("label without action")
      << QByteArray("StateMessageWidget { anchors.fill: parent; message: \"Note\"; actionLabel: \"Go\" }") << false
      << "";
  QTest::newRow("empty view")
      << QByteArray("EmptyStateWidget { anchors.fill: parent; message: \"Nothing\"; subtitle: \"Really\" }") << false
      << "";
  // Label and action are both given here, and the empty view still hides its button.
  QTest::newRow("empty view given an action anyway")
      << QByteArray("EmptyStateWidget { anchors.fill: parent; message: \"Nothing\"; actionLabel: \"Go\";"
                    " onAction: function() {} }")
      << false << "";
}

void TestPageChrome::stateViews() {
  QFETCH(QByteArray, qml);
  QFETCH(bool, button);
  QFETCH(QString, label);
  auto view = showView("import QtQuick\nimport Orbel\nItem { property bool clicked: false\n" + qml + "\n}",
                       QSize(600, 400));
  QVERIFY(view);
  QQuickItem* action = findItem(view->rootObject(), "stateAction");
  QVERIFY(action);
  // The action item exists in every row, so its visibility is what tells the cases apart.
  QCOMPARE(action->isVisible(), button);
  if (!button) return;
  QCOMPARE(action->property("text").toString(), label);
  // Only the default-label row has a handler that records the click; the one labelled "Again" does
  // nothing.
  if (label == QLatin1String("Retry")) {
    // The error colour for the icon and the line; the action runs the retry.
    QQuickItem* message = findItem(view->rootObject(), "stateMessage");
    QCOMPARE(message->property("color").value<QColor>(),
             findItem(view->rootObject(), "stateIcon")->property("color").value<QColor>());
    click(view.get(), action);
    QVERIFY(view->rootObject()->property("clicked").toBool());
  }
}

void TestPageChrome::contentStates_data() {
  // Property assignments pasted into the builder. The rows fix the precedence: items win over
  // loading, loading over an error, and the empty view comes last.
  QTest::addColumn<QByteArray>("state");
  QTest::addColumn<QString>("shown");
  QTest::newRow("loading with an error and no items: the progress")
      << QByteArray("isLoading: true; errorMessage: \"Broken\"") << "loading";
  QTest::newRow("failed with no items: the error view") << QByteArray("errorMessage: \"Broken\"") << "error";
  QTest::newRow("items stay through a load and a failure")
      << QByteArray("isLoading: true; errorMessage: \"Broken\"; items: [1, 2]") << "content";
  QTest::newRow("nothing: the empty view") << QByteArray("isLoading: false") << "empty";
}

void TestPageChrome::contentStates() {
  QFETCH(QByteArray, state);
  QFETCH(QString, shown);
  auto view = showView("import QtQuick\nimport Orbel\nItem { property bool retried: false\n"
                       "ContentStateBuilder { objectName: \"states\"; anchors.fill: parent; emptyIcon: 0xE2C7;\n"
                       "  emptyMessage: \"Nothing here\"; onRetry: function() { retried = true }\n"
                       "  builder: Component { ListView { objectName: \"content\"; property var items: []; "
                       "model: items; delegate: Text { text: modelData } } }\n  " +
                           state + " }\n}",
                       QSize(600, 400));
  QVERIFY(view);
  QObject* root = view->rootObject();
  QCOMPARE(findItem(root, "states")->property("shown").toString(), shown);
  QQuickItem* progress = findItem(root, "contentProgress");
  QQuickItem* content = findItem(root, "content");
  // May be null while loading or showing content, so it is read only in the error and empty
  // branches.
  QQuickItem* message = findItem(root, "stateMessage");
  // Progress and content must be absent in the other states, not merely hidden.
  QCOMPARE(progress != nullptr, shown == QLatin1String("loading"));
  QCOMPARE(content != nullptr, shown == QLatin1String("content"));
  // The list's own items start as an empty array, so a count of 2 shows that the builder passed
  // [1, 2] on to it.
  if (shown == QLatin1String("content")) QTRY_COMPARE(content->property("count").toInt(), 2);
  if (shown == QLatin1String("error")) {
    QCOMPARE(message->property("text").toString(), QStringLiteral("Broken"));
    QQuickItem* retry = findItem(root, "stateAction");
    QCOMPARE(retry->property("text").toString(), t().common().retry());
    click(view.get(), retry);
    QVERIFY(root->property("retried").toBool());
  }
  if (shown == QLatin1String("empty")) {
    QCOMPARE(message->property("text").toString(), QStringLiteral("Nothing here"));
    QCOMPARE(findItem(root, "stateIcon")->property("size").toReal(), 64.0);
    // A retry handler is set in every row, but the empty view must not offer it.
    QVERIFY(!findItem(root, "stateAction")->isVisible());
  }
}

void TestPageChrome::qrMatrixOfLongAndEmptyTexts() {
  QVERIFY(encodeQrMatrix(QString()).isEmpty());
  const QrMatrix small = encodeQrMatrix(QStringLiteral("https://example.invalid/auth#?code=1"));
  QVERIFY(!small.isEmpty());
  // The matrix is square with one entry per module: a width of 29 would mean 841 entries.
  QCOMPARE(small.modules.size(), small.width * small.width);
  // Longer texts take a larger symbol; text beyond any symbol gives none.
  QVERIFY(encodeQrMatrix(QString(400, QLatin1Char('a'))).width > small.width);
  // Lower-case letters need byte mode, where the largest QR symbol holds 2953 characters, so 4000
  // cannot fit at any error correction level.
  QVERIFY(encodeQrMatrix(QString(4000, QLatin1Char('a'))).isEmpty());
}

int runPageChromeTests(int argc, char** argv) {
  TestPageChrome test;
  // The result is passed back unchanged, so the caller can tell whether this class failed.
  return test_classes::run(test, argc, argv);
}

#include "test_page_chrome.moc"
