// Delegates a Repeater lets go of are handed to the application and deleted later (Qt's way of
// not leaking them). A window closed after the event loop has ended leaves such delegates
// behind; deleted by the application's own teardown, after the font database has gone, one
// whose text is laid out once more (its width follows its parent's) aborted the program at its
// exit. This program leaves such delegates behind on purpose: its exit status is the check.
#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryFile>
#include <QTest>
#include <cstdio>
#include <cstdlib>

namespace {
int itemsUnder(QQuickItem* item) {
  int count = 0;
  for (QQuickItem* child : item->childItems()) count += 1 + itemsUnder(child);
  return count;
}
}  // namespace

class TestExitOrphans : public QObject {
  Q_OBJECT
 private slots:
  void releasedDelegatesGoBeforeTheApplication();
  // Qt Test delivers deferred deletes after each test function, not after this one.
  void cleanupTestCase();

 private:
  std::unique_ptr<QQuickView> view_;
};

void TestExitOrphans::releasedDelegatesGoBeforeTheApplication() {
  // Nested as the player's statistics panel nests its sections (the application's own types,
  // as a window of the application loads them): the outer model is replaced, so outer and
  // inner delegates are let go together, the inner still inside the outer.
  QTemporaryFile file(QDir::tempPath() + QStringLiteral("/orphans-XXXXXX.qml"));
  QVERIFY(file.open());
  file.write(R"(
    import QtQuick
    import Orbel
    Item {
        id: root
        objectName: "root"
        width: 400; height: 300
        property var sections: [["a", "b"], ["c"]]
        Column {
            width: 300
            Repeater {
                model: root.sections
                Column {
                    required property var modelData
                    width: parent.width
                    Repeater {
                        model: modelData
                        Column {
                            required property var modelData
                            width: parent.width
                            Row { AppIcon { icon: 0xE429; size: 14 } Text { text: "title" } }
                            Text { width: parent.width; text: modelData; elide: Text.ElideRight }
                        }
                    }
                }
            }
        }
    }
  )");
  file.close();
  view_ = std::make_unique<QQuickView>();
  QQuickView* view = view_.get();
  view->engine()->addImportPath(QStringLiteral(ORBEL_BIN_DIR "/data"));
  view->setSource(QUrl::fromLocalFile(file.fileName()));
  QVERIFY(view->rootObject());
  view->show();
  QVERIFY(QTest::qWaitForWindowExposed(view));
  QTRY_VERIFY(itemsUnder(view->rootObject()) > 10);
}

void TestExitOrphans::cleanupTestCase() {
  QVERIFY(view_);
  // Replaced and closed with no event loop turn between: the released delegates' deletes wait.
  view_->rootObject()->setProperty("sections", QVariant::fromValue(QVariantList{QVariantList{QStringLiteral("d")}}));
  view_.reset();
  // Each must go while the application still stands; one deleted by its teardown ends this
  // program with a failure status (and the message below), whether or not a text is laid out.
  int orphans = 0;
  for (QObject* child : QCoreApplication::instance()->children()) {
    if (!qobject_cast<QQuickItem*>(child)) continue;
    ++orphans;
    QObject::connect(child, &QObject::destroyed, [] {
      if (QCoreApplication::instance()) return;
      std::fputs("FAIL: a released delegate was deleted after the application had gone\n", stderr);
      std::_Exit(3);
    });
  }
  QVERIFY2(orphans > 0, "the case this program checks did not arise");
}

QTEST_MAIN(TestExitOrphans)
#include "test_exit_orphans.moc"
