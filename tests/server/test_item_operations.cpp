// Item operations against a fake server: details with the response cache as fallback, the
// collapsing of detail requests in flight, playback data, chapters and markers, file facts,
// the trick-play index and play queues.
#include <QTest>
#include <nlohmann/json.hpp>

#include "operations_fixture.h"
#include "utils/app_logger.h"
#include "utils/log_redaction.h"
#include "test_classes.h"

using testing_support::FakePlexServer;
using testing_support::HttpRequest;
using testing_support::HttpResponse;
using nlohmann::json;

namespace {

// Level and full text both have to match, so a reworded log message in the client makes the tests
// that call this fail.
bool logged(LogLevel level, const QString& message) {
  for (const LogEntry& entry : MemoryLogOutput::getLogs())
    if (entry.level == level && entry.message == message) return true;
  return false;
}

// A movie with two media versions; the first has an audio, a subtitle and a video stream.
json twoVersionMovie(const QString& ratingKey) {
  // The versions differ in what the tests look for: part 11 has one audio and one subtitle track
  // beside its video, part 12 is given no streams here and is the 4k one.
  json movie = FakePlexServer::movie(ratingKey, "Versions");
  json first = FakePlexServer::media(1, 11,
                                     json::array({{{"id", 200}, {"streamType", 1}, {"codec", "h264"}},
                                                  FakePlexServer::audioStream(201, "eng", true),
                                                  FakePlexServer::subtitleStream(301, "ger")}));
  json second = FakePlexServer::media(2, 12);
  second["videoResolution"] = "4k";
  movie["Media"] = json::array({first, second});
  return movie;
}

}  // namespace

class PlexItemOperationsTest : public QObject, public OperationsFixture {
  Q_OBJECT

 private slots:
  void init() { setUp(); }
  void cleanup() { tearDown(); }

  void clientRegistersItsSecretsForRedaction() {
    PlexConfig config;
    config.baseUrl = "http://plex.example.test:32400";
    config.token = "tok-redact-77";
    // Building the client is enough: its token and address are known to LogRedactionManager
    // afterwards, and no request is needed. The last text checked holds no token, which shows that
    // the address is hidden on its own account.
    PlexClient c(config, nullptr, {}, "srv", "Server");
    QVERIFY(LogRedactionManager::trackedTokens().contains("tok-redact-77"));
    QVERIFY(!LogRedactionManager::redact("token tok-redact-77 at http://plex.example.test:32400/x").contains("tok-redact-77"));
    QVERIFY(!LogRedactionManager::redact("at http://plex.example.test:32400/x").contains("plex.example.test"));
  }

  // Details come from the server and are kept; when the server stops they come from the cache.
  void detailsFallBackToTheCache() {
    json movie = FakePlexServer::movie("101", "Kept");
    movie["Image"] = json::array({{{"type", "clearLogo"}, {"url", "/library/metadata/101/clearLogo/1"}}});
    server().addItem(movie);
    auto c = client();

    // The result is nested: the outer optional is set when the call returned, the inner one when
    // there is an item. Hence ok() and *value are both checked before the double dereference.
    const auto live = settle(c->getMetadataWithImages("101"));
    QVERIFY(live.ok() && *live.value);
    const PlexMetadata item = **live.value;
    QCOMPARE(item.title, QStringLiteral("Kept"));
    QCOMPARE(item.clearLogo, std::optional<QString>("/library/metadata/101/clearLogo/1"));
    QCOMPARE(item.serverId, std::optional<QString>("srv-1"));
    QCOMPARE(item.serverName, std::optional<QString>("Fake Plex"));
    QCOMPARE(queryText(only("/library/metadata/101")), QStringLiteral("includeChapters=1&includeMarkers=1&includeGuids=1"));

    server().refuse();
    const auto offline = settle(c->getMetadataWithImages("101"));
    QVERIFY(offline.ok());
    // The whole item is compared, so the cached answer has to carry the server id and name as well
    // as the title and logo.
    QCOMPARE(*offline.value, std::optional(item));
    QVERIFY(logged(LogLevel::warning, "Network request failed for /library/metadata/101, trying cache"));

    // Never fetched: the request failure itself.
    const auto never = settle(c->getMetadataWithImages("102"));
    QCOMPARE(never.failureKind(), std::optional(PlexHttpFailureKind::connectionError));

    // Any client of the same server reads the same rows.
    auto other = client("http://127.0.0.1:1");
    // Nothing listens at this address, so the item can come from nowhere but the cache, and the
    // rows cannot depend on the client's address. make_optional() is needed for the outer layer:
    // std::optional around an optional would copy it and not nest.
    QCOMPARE(settle(other->getMetadataWithImages("101")).value, std::make_optional(std::optional(item)));
  }

  void detailsWithTheEpisodeToContinue() {
    json show = FakePlexServer::show("110", "Show");
    show["OnDeck"] = {{"Metadata", FakePlexServer::episode("113", "112", "110", 2)}};
    server().addItem(show);
    auto c = client();

    const auto live = settle(c->getMetadataWithImagesAndOnDeck("110"));
    QVERIFY(live.ok());
    QCOMPARE(live.value->metadata->title, QStringLiteral("Show"));
    QVERIFY(live.value->onDeckEpisode);
    QCOMPARE(live.value->onDeckEpisode->ratingKey, QStringLiteral("113"));
    QCOMPARE(live.value->onDeckEpisode->serverId, std::optional<QString>("srv-1"));
    QCOMPARE(queryText(only("/library/metadata/110")),
             QStringLiteral("includeChapters=1&includeMarkers=1&includeOnDeck=1&includeGuids=1"));

    server().refuse();
    const auto cached = settle(c->getMetadataWithImagesAndOnDeck("110"));
    QVERIFY(cached.ok());
    QCOMPARE(cached.value->metadata->title, QStringLiteral("Show"));
    // Offline the details come without the episode, though the live answer had one; callers have
    // to take a missing episode as normal. An item with no cached row still raises the request
    // failure.
    QVERIFY(!cached.value->onDeckEpisode);
    QCOMPARE(settle(c->getMetadataWithImagesAndOnDeck("111")).failureKind(),
             std::optional(PlexHttpFailureKind::connectionError));
  }

  void childrenFallBackToTheCache() {
    server().setChildren("110", json::array({FakePlexServer::season("111", "110", 1), FakePlexServer::season("112", "110", 2)}));
    auto c = client();
    const auto live = settle(c->getChildren("110"));
    QCOMPARE(live.value->size(), 2);
    QCOMPARE(live.value->at(1).title, QStringLiteral("Season 2"));
    QCOMPARE(live.value->at(1).serverName, std::optional<QString>("Fake Plex"));

    server().refuse();
    QCOMPARE(settle(c->getChildren("110")).value, live.value);
    QCOMPARE(settle(c->getChildren("999")).failureKind(), std::optional(PlexHttpFailureKind::connectionError));
  }

  // Answers that hold no item: an error answer gives none and does not replace the cached
  // item; a body that is no JSON object, or JSON that does not parse, fails without the
  // cache being asked (the server did answer).
  void answersWithoutAnItem() {
    server().addItem(FakePlexServer::movie("130", "Good"));
    auto c = client();
    // Puts a good row into the cache. The three bad answers below must leave it alone, which the
    // last check in this method proves by reading it back with the server gone.
    QVERIFY(settle(c->getMetadataWithImages("130")).ok());

    server().route("GET", "/library/metadata/{key}", FakePlexServer::json(json{{"errors", json::array()}}, 404));
    // A 404 whose body is a JSON object counts as an answer: the call succeeds with an empty inner
    // optional, and the cached movie is not offered in its place.
    QCOMPARE(settle(c->getMetadataWithImages("130")).value, std::make_optional(std::optional<PlexMetadata>()));

    server().route("GET", "/library/metadata/{key}", HttpResponse::text("not found", 404));
    const auto text = settle(c->getMetadataWithImages("130"));
    // There is an error but no HTTP failure: the server was reached and its body could not be
    // used, so the call fails although a cached row exists.
    QVERIFY(text.error && !text.httpFailure());
    QVERIFY(logged(LogLevel::error, "Unexpected error for /library/metadata/130"));

    server().route("GET", "/library/metadata/{key}", HttpResponse::json("{\"MediaContainer\": {", 200));
    const auto broken = settle(c->getMetadataWithImages("130"));
    QVERIFY(broken.error && !broken.httpFailure());
    QVERIFY(logged(LogLevel::error, "JSON parsing failed for /library/metadata/130"));

    server().refuse();
    QCOMPARE((*settle(c->getMetadataWithImages("130")).value)->title, QStringLiteral("Good"));
  }

  void detailRequestsInFlightCollapse() {
    server().addItem(FakePlexServer::movie("120", "Once"));
    auto c = client();
    // All three start before the first has finished. The two equal calls share one request and the
    // on-deck call sends its own, as it asks for more, so the server sees 2 requests and not 3.
    auto a = start(c->getMetadataWithImages("120"));
    auto b = start(c->getMetadataWithImages("120"));
    auto withDeck = start(c->getMetadataWithImagesAndOnDeck("120"));  // a map of its own
    QTRY_VERIFY(a->done && b->done && withDeck->done);
    QVERIFY(a->ok() && b->ok() && withDeck->ok());
    QCOMPARE(*a->value, *b->value);
    QCOMPARE((*a->value)->title, QStringLiteral("Once"));
    QCOMPARE(server().requestsTo("/library/metadata/120").size(), 2);

    // Once done, the next call asks again.
    QVERIFY(settle(c->getMetadataWithImages("120")).ok());
    QCOMPARE(server().requestsTo("/library/metadata/120").size(), 3);

    // A failure reaches every sharer and is forgotten, so the next call retries.
    auto f1 = start(c->getMetadataWithImages("121"));
    auto f2 = start(c->getMetadataWithImages("121"));
    QTRY_VERIFY(f1->done && f2->done);
    QVERIFY(f1->error && f2->error);
    QCOMPARE(server().requestsTo("/library/metadata/121").size(), 1);
    // The server has the item from here on, so the title below can come through just because the
    // failed request was not kept for later callers.
    server().addItem(FakePlexServer::movie("121", "Later"));
    QCOMPARE((*settle(c->getMetadataWithImages("121")).value)->title, QStringLiteral("Later"));
  }

  void playbackData_data() {
    QTest::addColumn<int>("mediaIndex");
    QTest::addColumn<int>("partId");
    QTest::newRow("first") << 0 << 11;
    QTest::newRow("second") << 1 << 12;
    // An index outside the list falls back to the first version: with two versions, 5 and -1 both
    // give part 11.
    QTest::newRow("past the end") << 5 << 11;
    QTest::newRow("negative") << -1 << 11;
  }
  void playbackData() {
    QFETCH(int, mediaIndex);
    QFETCH(int, partId);
    server().addItem(twoVersionMovie("140"));
    auto c = client();
    const auto data = settle(c->getVideoPlaybackData("140", mediaIndex));
    QVERIFY(data.ok());
    // The address is the client's base URL, the part key and the token as a query parameter. The
    // media index picks the part; the list of versions holds both, whichever is picked.
    QCOMPARE(data.value->videoUrl, std::optional<QString>(server().baseUrl() + QStringLiteral("/library/parts/%1/file.mkv?X-Plex-Token=tok-ops-123").arg(partId)));
    QCOMPARE(data.value->mediaVersions.size(), 2);
    QCOMPARE(data.value->mediaVersions.at(1).videoResolution, std::optional<QString>("4k"));
    QVERIFY(data.value->mediaInfo);
    QCOMPARE(data.value->mediaInfo->partId, std::optional<qint64>(partId));
    // Tracks belong to the picked part: 1 audio and 1 subtitle for part 11, none for part 12. The
    // video stream of part 11 shows up in neither list.
    QCOMPARE(data.value->mediaInfo->audioTracks.size(), partId == 11 ? 1 : 0);
    QCOMPARE(data.value->mediaInfo->subtitleTracks.size(), partId == 11 ? 1 : 0);
    if (partId == 11) {
      QCOMPARE(data.value->mediaInfo->audioTracks.at(0).id, qint64(201));
      QCOMPARE(data.value->mediaInfo->subtitleTracks.at(0).id, qint64(301));
    }
    QCOMPARE(queryText(only("/library/metadata/140")), QStringLiteral("includeMarkers=1&includeChapters=1"));
  }

  void playbackDataWithoutUrl_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("versions");
    QTest::newRow("empty part list") << "noParts" << 1;
    QTest::newRow("no media") << "noMedia" << 0;
    // A key that is a full address on another host gives no URL, so the token is not appended to
    // it.
    QTest::newRow("part key off the server") << "foreignKey" << 1;
    QTest::newRow("unreachable, never fetched") << "unreachable" << 0;
  }
  void playbackDataWithoutUrl() {
    QFETCH(QString, kind);
    QFETCH(int, versions);
    json movie = FakePlexServer::movie("150", "Odd");
    if (kind == "noParts") movie["Media"][0]["Part"] = json::array();
    if (kind == "noMedia") movie.erase("Media");
    if (kind == "foreignKey") movie["Media"][0]["Part"][0]["key"] = "http://elsewhere.example/file.mkv";
    server().addItem(movie);
    auto c = client();
    if (kind == "unreachable") server().refuse();
    const auto data = settle(c->getVideoPlaybackData("150"));
    // Even with neither server nor cached row the call succeeds with empty data, unlike
    // getMetadataWithImages(), which raises the failure. Callers have to check videoUrl and
    // mediaInfo.
    QVERIFY(data.ok());
    QVERIFY(!data.value->videoUrl);
    QVERIFY(!data.value->mediaInfo);
    QCOMPARE(data.value->mediaVersions.size(), versions);
  }

  // Offline, the URL is built from the answering client's address and token and the cached part key.
  void playbackDataFromTheCache() {
    server().addItem(twoVersionMovie("160"));
    auto c = client();
    QVERIFY(settle(c->getVideoPlaybackData("160")).ok());
    server().refuse();
    // The row was stored through another client, so an address kept with it would show here. Index
    // 1 picks part 12, and the host comes from this client.
    auto elsewhere = client("http://127.0.0.1:1");
    const auto data = settle(elsewhere->getVideoPlaybackData("160", 1));
    QVERIFY(data.ok());
    QCOMPARE(data.value->videoUrl, std::optional<QString>("http://127.0.0.1:1/library/parts/12/file.mkv?X-Plex-Token=tok-ops-123"));
  }

  void playbackExtras() {
    json movie = FakePlexServer::movie("170", "Chapters");
    movie["Chapter"] = json::array({FakePlexServer::chapter(1, 0, 0, 600000, "Opening"),
                                    FakePlexServer::chapter(2, 1, 600000, 5400000, "Rest")});
    movie["Marker"] = json::array({FakePlexServer::marker(9, "intro", 1000, 31000),
                                   FakePlexServer::marker(10, "credits", 5300000, 5400000)});
    server().addItem(movie);
    auto c = client();

    // Not cached: asked for and stored.
    const auto live = settle(c->getPlaybackExtras("170"));
    QVERIFY(live.ok());
    QCOMPARE(live.value->chapters.size(), 2);
    QCOMPARE(live.value->chapters.at(1).title, std::optional<QString>("Rest"));
    QCOMPARE(live.value->markers.size(), 2);
    QVERIFY(live.value->markers.at(1).isCredits());
    QCOMPARE(queryText(only("/library/metadata/170")), QStringLiteral("includeChapters=1&includeMarkers=1"));

    // Cached: the server is not asked, even when the row holds no chapters.
    server().clearRequests();
    // Extras come from the cache first, where the details calls ask the server first. The recorded
    // requests were cleared so that the last check can prove that neither read here went out.
    QCOMPARE(settle(c->getPlaybackExtras("170")).value, live.value);
    // The row is stored by hand under the server id and the path without its query. Empty extras
    // alone would not prove that it was found, as a failed request gives them too; the empty
    // request list below does.
    QVERIFY(settle(PlexApiCache::instance().put("srv-1", "/library/metadata/171",
                                                FakePlexServer::container({{"Metadata", json::array({FakePlexServer::movie("171", "Bare")})}})))
                .ok());
    QCOMPARE(settle(c->getPlaybackExtras("171")).value, std::optional(PlaybackExtras()));
    QVERIFY(server().requests().isEmpty());

    // Neither cached nor reachable: empty extras.
    server().refuse();
    const auto none = settle(c->getPlaybackExtras("172"));
    QVERIFY(none.ok());
    QCOMPARE(*none.value, PlaybackExtras());
    QVERIFY(logged(LogLevel::warning, "Network request failed for playback extras"));
  }

  void fileInfo() {
    json movie = FakePlexServer::movie("180", "Facts");
    json low = FakePlexServer::media(1, 11);
    json high = FakePlexServer::media(2, 12);
    json tie = FakePlexServer::media(3, 13);
    low["bitrate"] = 8000;
    high["bitrate"] = 12000;
    high["container"] = "mp4";
    tie["bitrate"] = 12000;
    tie["container"] = "avi";
    // The highest bitrate wins and the first of equals is kept: of 8000, 12000 and 12000 the
    // second is taken, which mp4 shows, as the tie has avi.
    movie["Media"] = json::array({low, high, tie});
    server().addItem(movie);
    json bare = FakePlexServer::movie("181", "Bare");
    bare.erase("Media");
    server().addItem(bare);
    auto c = client();

    const auto info = settle(c->getFileInfo("180"));
    QVERIFY(info.ok() && *info.value);
    QCOMPARE((*info.value)->container, std::optional<QString>("mp4"));
    QCOMPARE((*info.value)->bitrate, std::optional<qint64>(12000));
    QCOMPARE((*info.value)->file, std::optional<QString>("/media/file.mkv"));
    // An item without media gives an empty inner optional, not an error; the same holds for 182
    // below, which is neither cached nor reachable.
    QCOMPARE(settle(c->getFileInfo("181")).value, std::make_optional(std::optional<PlexFileInfo>()));

    server().refuse();
    QCOMPARE((*settle(c->getFileInfo("180")).value)->container, std::optional<QString>("mp4"));  // cached
    QCOMPARE(settle(c->getFileInfo("182")).value, std::make_optional(std::optional<PlexFileInfo>()));
  }

  void trickPlayIndex() {
    // 72 bytes in all, the 8 from the hex text and 64 filler bytes, and they have to come back
    // unchanged.
    const QByteArray bif = QByteArray::fromHex("894249460d0a1a0a") + QByteArray(64, '\1');
    server().route("GET", "/library/parts/{id}/indexes/sd", HttpResponse{200, bif, "application/octet-stream", {}});
    auto c = client();
    QCOMPARE(settle(c->downloadBifFile(11)).value, std::make_optional(std::optional(bif)));
    QCOMPARE(server().requests().last().path(), QStringLiteral("/library/parts/11/indexes/sd"));

    server().route("GET", "/library/parts/{id}/indexes/sd", HttpResponse::text("missing", 404));
    // A 404 and a refused connection both end in an empty inner optional, so callers cannot tell
    // them apart. The bytes loaded before are not offered instead: unlike item details, the index
    // has no fallback.
    QCOMPARE(settle(c->downloadBifFile(11)).value, std::make_optional(std::optional<QByteArray>()));
    server().refuse();
    QCOMPARE(settle(c->downloadBifFile(11)).value, std::make_optional(std::optional<QByteArray>()));
  }

  void playQueues() {
    const json items = json::array({FakePlexServer::movie("120", "A"), FakePlexServer::movie("121", "B")});
    server().route("GET", "/playQueues/{id}", FakePlexServer::playQueue(7, items, 1));
    server().route("POST", "/playQueues", FakePlexServer::playQueue(8, items));
    auto c = client();

    const auto queue = settle(c->getPlayQueue(7, QString("121")));
    QVERIFY(queue.ok() && *queue.value);
    QCOMPARE((*queue.value)->playQueueID, qint64(7));
    QCOMPARE((*queue.value)->metadata->size(), 2);
    QCOMPARE((*queue.value)->selectedItem()->ratingKey, QStringLiteral("121"));
    QCOMPARE((*queue.value)->selectedItem()->serverId, std::optional<QString>("srv-1"));
    QCOMPARE(queryText(only("/playQueues/7")), QStringLiteral("window=50&includeBefore=1&includeAfter=1&center=121"));

    // The arguments are the uri, the playlist id, the key and the shuffle flag. An absent optional
    // leaves its parameter out of the query, while shuffle=0 is written out when the flag is not
    // set.
    const auto created = settle(c->createPlayQueue(QString("library://x/item/1"), std::nullopt, QString("/library/metadata/120"), true));
    QCOMPARE((*created.value)->playQueueID, qint64(8));
    QCOMPARE(queryText(server().requestsTo("/playQueues").last()),
             QStringLiteral("type=video&shuffle=1&repeat=0&continuous=0&uri=library://x/item/1&key=/library/metadata/120"));
    QVERIFY(settle(c->createPlayQueue(std::nullopt, QString("90"))).ok());
    QCOMPARE(queryText(server().requestsTo("/playQueues").last()),
             QStringLiteral("type=video&shuffle=0&repeat=0&continuous=0&playlistID=90"));

    // The rating key 42 is expanded to a path for the key, and the uri is put together from the
    // machine id the server reports at its root and the children path of show 110.
    const auto show = settle(c->createShowPlayQueue("110", false, QString("42")));
    QVERIFY(show.ok() && *show.value);
    QCOMPARE(queryText(server().requestsTo("/playQueues").last()),
             QStringLiteral("type=video&shuffle=0&repeat=0&continuous=0&uri=server://fake-machine-id/"
                            "com.plexapp.plugins.library/library/metadata/110/children&key=/library/metadata/42"));

    // Failures give nothing; the requesting forms raise the failure instead.
    server().route("GET", "/", HttpResponse::text("gone", 404));
    // Counted while the root path already answers 404: without the machine id there is no uri, so
    // neither form gets as far as a POST and the count has to stay the same.
    const int posts = server().requestsTo("/playQueues").size();
    QCOMPARE(settle(c->createShowPlayQueue("110", true)).value, std::make_optional(std::optional<PlayQueueResponse>()));
    QCOMPARE(server().requestsTo("/playQueues").size(), posts);
    QVERIFY(logged(LogLevel::error, "Failed to create show play queue"));
    QCOMPARE(settle(c->requestShowPlayQueue("110", true)).failureStatus(), std::optional(404));
    QCOMPARE(server().requestsTo("/playQueues").size(), posts);
    server().route("POST", "/playQueues", HttpResponse::text("busy", 503));
    // The same 503 ends in two ways: createPlayQueue() gives an empty inner optional,
    // requestPlayQueue() raises the failure with its status, for callers that have to tell what
    // went wrong.
    QCOMPARE(settle(c->createPlayQueue(std::nullopt, QString("90"))).value,
             std::make_optional(std::optional<PlayQueueResponse>()));
    QCOMPARE(settle(c->requestPlayQueue(std::nullopt, QString("90"), std::nullopt, false)).failureStatus(),
             std::optional(503));
    server().route("GET", "/playQueues/{id}", HttpResponse::text("gone", 404));
    QCOMPARE(settle(c->getPlayQueue(7)).value, std::make_optional(std::optional<PlayQueueResponse>()));
    server().answerAll(500);
    QCOMPARE(settle(c->createPlayQueue(QString("u"))).value, std::make_optional(std::optional<PlayQueueResponse>()));
  }
};

int runItemOperationsTests(int argc, char** argv) {
  PlexItemOperationsTest test;
  return test_classes::run(test, argc, argv);
}

#include "test_item_operations.moc"
