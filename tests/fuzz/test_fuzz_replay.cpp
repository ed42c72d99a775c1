// Replays the committed fuzz corpora through the fuzz targets' entry points, so every input
// that once found something (and every seed) keeps being checked in the normal test run.
#include "fuzz_targets.h"

#include <QDir>
#include <QFile>
#include <QTest>

class TestFuzzReplay : public QObject {
  Q_OBJECT
 private slots:
  void corpusFile_data();
  void corpusFile();
};

using Target = int (*)(const std::uint8_t*, std::size_t);
// Test data columns store their cells by meta type, so the function pointer type is declared
// before addColumn and QFETCH use it.
Q_DECLARE_METATYPE(Target)

void TestFuzzReplay::corpusFile_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<Target>("target");
  const QList<QPair<QString, Target>> targets{{QStringLiteral("record_readers"), &fuzzRecordReaders},
                                              {QStringLiteral("log_redaction"), &fuzzLogRedaction},
                                              {QStringLiteral("relay_frames"), &fuzzRelayFrames}};
  for (const auto& [name, target] : targets) {
    const QDir dir(QStringLiteral(ORBEL_SOURCE_DIR "/tests/fuzz/corpus/") + name);
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    // A missing folder lists as empty, so a wrong source path or an emptied corpus fails here
    // instead of leaving that target unreplayed without notice.
    QVERIFY2(!files.isEmpty(), qPrintable(name + QStringLiteral(" has no corpus")));
    for (const QString& file : files)
      QTest::newRow(qPrintable(name + QLatin1Char('/') + file)) << dir.filePath(file) << target;
  }
}

void TestFuzzReplay::corpusFile() {
  QFETCH(QString, path);
  QFETCH(Target, target);
  QFile file(path);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  // A target reports a fault by aborting, which ends the whole program at that row; getting back
  // here with 0 is the pass. An empty file is valid input too.
  QCOMPARE(target(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())), 0);
}

// This main creates the application object, so ensureApplication() in the relay target returns
// early and leaves the logger level alone.
QTEST_GUILESS_MAIN(TestFuzzReplay)
#include "test_fuzz_replay.moc"
