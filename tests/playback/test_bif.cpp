// Trick-play stills: BIF files built by the test and a small committed corpus read back by
// time; broken files give no stills; a bounded replay of mutated files never crashes.
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include "bif_fixture.h"
#include "database/app_database.h"
#include "fake_plex_server.h"
#include "services/bif_thumbnail_service.h"
#include "services/plex_api_cache.h"
#include "services/plex_client.h"
#include "wait_task.h"

using namespace std::chrono_literals;
using bif_fixture::build;
using bif_fixture::image;
using bif_fixture::putU32;

namespace {

// Gives empty bytes when the file cannot be opened, so a caller has to tell that apart from a real
// corpus file.
QByteArray corpusFile(const QString& name) {
  QFile file(QStringLiteral(ORBEL_SOURCE_DIR "/tests/playback/bif_corpus/") + name);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every frame a parse returns lies inside the file and is not empty.
bool framesInside(const QList<BifFrame>& frames, qint64 size) {
  // An empty list passes, which the mutation run needs, since a damaged file may rightly give no
  // frames.
  for (const BifFrame& f : frames)
    if (f.offset < 0 || f.length <= 0 || f.offset + f.length > size) return false;
  return true;
}

}  // namespace

class BifTest : public QObject {
  Q_OBJECT

 private slots:
  void stillsByTime_data() {
    QTest::addColumn<qint64>("positionMs");
    QTest::addColumn<int>("frame");
    // The fixture's multiplier of 1000 turns the times 0, 10 and 20 into 0, 10000 and 20000 ms.
    // The expected still is the last one at or before the position, so 15000 gives frame 1; a
    // position before the first still gives frame 0.
    QTest::newRow("between frames") << qint64(15000) << 1;
    QTest::newRow("just before the second") << qint64(9999) << 0;
    QTest::newRow("on a frame") << qint64(10000) << 1;
    QTest::newRow("after the last") << qint64(25000) << 2;
    QTest::newRow("negative") << qint64(-500) << 0;
  }
  void stillsByTime() {
    QFETCH(qint64, positionMs);
    QFETCH(int, frame);
    BifThumbnailService service;
    QVERIFY(!service.isAvailable());
    wait(service.loadBytes(build({0, 10, 20})));
    QVERIFY(service.isAvailable());
    QCOMPARE(service.getThumbnail(std::chrono::milliseconds(positionMs)), std::optional(image(frame)));
  }

  void corpus_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QList<qint64>>("times");
    QTest::newRow("three frames") << "three_frames.bif" << QList<qint64>{0, 10000, 20000};
    QTest::newRow("multiplier 0 means seconds") << "multiplier_zero.bif" << QList<qint64>{0, 5000, 9000};
    QTest::newRow("no frames") << "no_frames.bif" << QList<qint64>{};
    // Entry 0 ends past the file, entry 1 ends before it starts: only entry 2 stays.
    QTest::newRow("bad entries drop alone") << "bad_entry.bif" << QList<qint64>{2000};
  }
  void corpus() {
    QFETCH(QString, file);
    QFETCH(QList<qint64>, times);
    const QByteArray bytes = corpusFile(file);
    // Without this check, an unreadable corpus file could pass the row that expects no frames.
    QVERIFY(!bytes.isEmpty());
    const QList<BifFrame> frames = parseBifBytes(bytes);
    QList<qint64> got;
    for (const BifFrame& f : frames) got << f.timestampMs;
    QCOMPARE(got, times);
    QVERIFY(framesInside(frames, bytes.size()));
  }

  void brokenFilesGiveNoStills_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray good = build({0, 10, 20});
    // One byte less than the 64-byte header.
    QTest::newRow("63 bytes") << good.left(63);
    QByteArray wrongMagic = good;
    wrongMagic[3] = 'G';
    QTest::newRow("wrong magic") << wrongMagic;
    // Three frames need four index entries, the terminator included, so the index ends at 64 + 8 *
    // 4 = 96. Cutting at 88 removes the terminator, which marks where the last image ends.
    QTest::newRow("index cut short") << good.left(64 + 8 * 3);
    QByteArray oversized = good;
    // With this count the index would take 8 * 2^32 bytes, a product that wraps to 0 in 32 bits. A
    // size check done in 32 bits would therefore let the file through.
    putU32(oversized, 12, 0xffffffffu);
    QTest::newRow("count near 2^32") << oversized;
    QByteArray farOffsets = good;
    // The offsets rise by one, terminator included, so each image seems to have a valid length of
    // 1 byte. Only a comparison with the file's size shows that they lie outside it.
    for (int i = 0; i <= 3; ++i) putU32(farOffsets, 68 + 8 * i, 0xfffffff0u + quint32(i));
    QTest::newRow("offsets near 2^32") << farOffsets;
    QTest::newRow("header only, no frames") << build({});
  }
  void brokenFilesGiveNoStills() {
    QFETCH(QByteArray, bytes);
    BifThumbnailService service;
    wait(service.loadBytes(bytes));
    QVERIFY(!service.isAvailable());
    QCOMPARE(service.getThumbnail(5s), std::nullopt);
  }

  // The index is read from the server; a new load forgets the old stills first, and a
  // missing index leaves none.
  void loadsFromTheServer() {
    QTemporaryDir folder;
    AppDatabase database(folder.path(), folder.path());
    PlexApiCache::initialize(database);
    testing_support::FakePlexServer server{QStringLiteral("tok")};
    QVERIFY(server.start());
    server.route("GET", "/library/parts/{id}/indexes/sd",
                 testing_support::HttpResponse{200, build({0, 10}), "application/octet-stream", {}});
    PlexConfig config;
    config.baseUrl = server.baseUrl();
    config.token = QStringLiteral("tok");
    PlexClient client(config, nullptr, {}, "srv", "Server");

    BifThumbnailService service;
    wait(service.load(client, 42));
    QCOMPARE(server.requests().last().path(), QStringLiteral("/library/parts/42/indexes/sd"));
    // The stills are at 0 and 10 s, so 12 s falls to the second one.
    QCOMPARE(service.getThumbnail(12s), std::optional(image(1)));

    // The same part now answers 404. The first load left stills behind, so this also shows that
    // they do not outlive a failed load.
    server.route("GET", "/library/parts/{id}/indexes/sd", testing_support::HttpResponse::text("missing", 404));
    wait(service.load(client, 42));
    QVERIFY(!service.isAvailable());
  }

  // Corpus files with bytes flipped, 32-bit fields overwritten with edge values, cut or
  // grown: a fixed seed keeps every run the same, and the count is bounded for CI.
  void mutationsNeverEscapeTheFile() {
    const QStringList files = QDir(QStringLiteral(ORBEL_SOURCE_DIR "/tests/playback/bif_corpus")).entryList(QDir::Files);
    // A missing or empty folder would otherwise leave the loop below with nothing to do, and the
    // test would pass.
    QVERIFY(files.size() >= 4);
    QRandomGenerator random(20261214);
    // Values around zero, the 64-byte header size and the signed and unsigned 32-bit limits, where
    // offset and count arithmetic tends to go wrong.
    const quint32 edges[] = {0, 1, 64, 0x7fffffffu, 0x80000000u, 0xfffffffeu, 0xffffffffu};
    int parsed = 0;
    for (const QString& name : files) {
      const QByteArray original = corpusFile(name);
      for (int round = 0; round < 1500; ++round) {
        QByteArray bytes = original;
        const int edits = 1 + int(random.bounded(4));
        // An earlier edit may have cut the file to nothing. The remaining edits are then skipped,
        // because the random picks below need a size above zero, and the empty file itself is
        // parsed.
        for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
          switch (random.bounded(4)) {
            case 0:
              bytes[random.bounded(bytes.size())] = char(random.bounded(256));
              break;
            case 1:
              if (bytes.size() >= 4) {
                // The last start that still fits four bytes is size - 4: with 72 bytes the pick is
                // 0 to 68, and a write at 68 ends exactly at the end. Starts need not be aligned
                // to a field.
                const qint64 at = random.bounded(bytes.size() - 3);
                // Half of the writes take an edge value, the others the file's size or one byte
                // either side of it: 71, 72 or 73 for a file of 72 bytes.
                const quint32 value = random.bounded(2) ? edges[random.bounded(7)] : quint32(bytes.size() + random.bounded(3) - 1);
                putU32(bytes, at, value);
              }
              break;
            case 2:
              // The new length runs from 0 to the full size, so a cut may also leave the file as
              // it was.
              bytes.truncate(random.bounded(bytes.size() + 1));
              break;
            default:
              // Adds 0 to 31 bytes, all of the same random value.
              bytes += QByteArray(int(random.bounded(32)), char(random.bounded(256)));
          }
        }
        const QList<BifFrame> frames = parseBifBytes(bytes);
        // The check ends the test at the first bad frame, and the message names the corpus file it
        // came from.
        QVERIFY2(framesInside(frames, bytes.size()), qPrintable(name));
        ++parsed;
      }
    }
    QCOMPARE(parsed, int(files.size()) * 1500);
  }
};

QTEST_GUILESS_MAIN(BifTest)
#include "test_bif.moc"
