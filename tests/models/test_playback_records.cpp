// Playback and file records read from server JSON: media versions and their labels, tracks,
// chapters and markers, play queues, file facts with their format flags and texts, codec names.
#include <QScopeGuard>

#include "fixtures.h"
#include "log_test_util.h"
#include "models/codec_utils.h"
#include "models/play_queue_response.h"
#include "models/plex_file_info.h"
#include "models/plex_media_info.h"
#include "models/plex_media_version.h"
#include "models/plex_playback_extras.h"
#include "models/plex_video_playback_data.h"
#include "models/record_read_error.h"
#include "utils/formatters.h"

using nlohmann::json;

namespace {

// The flags of a file, by name, in a fixed order.
QStringList flags(const PlexFileInfo& f) {
  // The list keeps the order of the table below, and the comparisons in the tests are
  // order-sensitive, so an expected list such as {"Atmos", "DD+"} must follow that order. A new
  // flag needs its place here and in the rows that turn it on.
  QStringList out;
  const std::pair<const char*, bool> all[] = {
      {"4K", f.is4K()},         {"HD", f.isHD()},           {"SD", f.isSD()},
      {"DV", f.isDolbyVision},  {"HDR10+", f.isHDR10Plus()}, {"HDR10", f.isHDR10()},
      {"HLG", f.isHLG()},       {"Atmos", f.isDolbyAtmos()}, {"DD+", f.isDolbyDigitalPlus()},
      {"DD", f.isDolbyDigital()}, {"DTS-HD", f.isDTSHD()},   {"7.1", f.is71()},
      {"5.1", f.is51()},        {"CC", f.hasClosedCaptions}};
  // A flag that is off leaves no trace in the result, so each comparison also proves the absence
  // of the flags that are not named.
  for (const auto& [name, on] : all) {
    if (on) out << QString::fromLatin1(name);
  }
  return out;
}

// An item with one media entry, one part and the given streams.
json itemWith(const QString& media, const QString& streams) {
  // A "Part" in the media text would be overwritten by the next line. The part built here has an
  // id, a key and streams but no size, which is why the rows of fileTexts expect "Unknown" as the
  // file size.
  json m = parse(media);
  m["Part"] = json::array({{{"id", 1}, {"key", "/library/parts/1/file.mkv"}, {"Stream", parse(streams)}}});
  // json::array is spelled out because a brace list around a single json value may be taken as a
  // copy of that value instead of a list with one element.
  return json{{"Media", json::array({m})}};
}

}  // namespace

// Qt Test runs the private slots as tests. A slot ending in _data is no test of its own: it
// supplies the rows for the slot with the same name before the suffix, which then runs once per
// row, so the two must be renamed together.
class TestPlaybackRecords : public QObject {
  Q_OBJECT
 private slots:
  void mediaVersionsOfAMovie();
  void versionLabels_data();
  void versionLabels();
  void versionsAreReadStrictly();
  void tracksOfAPart();
  void trackFlags_data();
  void trackFlags();
  void streamsAreReadStrictly_data();
  void streamsAreReadStrictly();
  void boolOrIntConverter_data();
  void boolOrIntConverter();
  void trackLabels_data();
  void trackLabels();
  void chaptersAndMarkers();
  void playQueues();
  void fileInfoOfAMovieAndAnEpisode();
  void fileInfoPicksTheHighestBitrate();
  void fileFlags_data();
  void fileFlags();
  void fileTexts_data();
  void fileTexts();
  void codecNames_data();
  void codecNames();
};

void TestPlaybackRecords::mediaVersionsOfAMovie() {
  const json entry = firstItem("movie.json");
  QList<PlexMediaVersion> versions;
  // The versions keep the order of the server's list, so index 0 and 1 below stand for the first
  // and second media entry of the fixture.
  for (const auto& media : entry["Media"]) versions << PlexMediaVersion::fromJson(media);
  QCOMPARE(versions.size(), 2);
  QCOMPARE(versions[0].displayLabel(), QString("1080p H.264 MKV (8.5 Mbps)"));
  // The label puts "p" behind the resolution text as it stands, so "4k" becomes "4kp", just as
  // "sd" becomes "sdp" in the rows of versionLabels.
  QCOMPARE(versions[1].displayLabel(), QString("4kp HEVC MKV (24.0 Mbps)"));
  QCOMPARE(versions[1].toString(), versions[1].displayLabel());
  QCOMPARE(versions[1].height, std::optional<qint64>(2160));

  PlexVideoPlaybackData data{std::nullopt, std::nullopt, versions};
  QVERIFY(!data.hasValidVideoUrl());
  // The optional now holds a value, but that value is a null text. Holding something is not enough
  // for a valid address, so this case is checked apart from the unset one above.
  data.videoUrl = QString();
  QVERIFY(!data.hasValidVideoUrl());
  data.videoUrl = QString("http://127.0.0.1:32400/library/parts/3001/1700000000/file.mkv?X-Plex-Token=t");
  QVERIFY(data.hasValidVideoUrl());
}

// A label joins the resolution with "p", the codec name and the upper-cased container with spaces,
// then adds the bitrate in brackets. Missing pieces drop out without leaving a gap, and "Unknown"
// appears when none is left.
void TestPlaybackRecords::versionLabels_data() {
  QTest::addColumn<QString>("media");
  QTest::addColumn<QString>("label");
  // The bitrate is in kbps: 8500 / 1000 gives 8.5 Mbps.
  QTest::newRow("full") << R"({"videoResolution":"1080","videoCodec":"h264","container":"mkv","bitrate":8500})"
                        << "1080p H.264 MKV (8.5 Mbps)";
  QTest::newRow("sd only") << R"({"videoResolution":"sd"})" << "sdp";
  QTest::newRow("nothing") << R"({})" << "Unknown";
  // Without a resolution text the height takes its place, and a bitrate of 0 counts as not known,
  // so no "(0 kbps)" is added.
  QTest::newRow("height and zero bitrate") << R"({"height":720,"bitrate":0})" << "720p";
  QTest::newRow("empty resolution falls back to height") << R"({"videoResolution":"","height":576})" << "576p";
  // Below 1000 the bitrate stays in kbps. The next row sits exactly on the limit, where 1000
  // already reads as 1.0 Mbps with one decimal.
  QTest::newRow("low bitrate") << R"({"videoCodec":"vc1","bitrate":900})" << "VC-1 (900 kbps)";
  QTest::newRow("unknown codec, bitrate only") << R"({"bitrate":1000,"container":"avi"})" << "AVI (1.0 Mbps)";
}

void TestPlaybackRecords::versionLabels() {
  QFETCH(QString, media);
  QFETCH(QString, label);
  QCOMPARE(PlexMediaVersion::fromJson(parse(media)).displayLabel(), label);
}

void TestPlaybackRecords::versionsAreReadStrictly() {
  // Each text is well-formed JSON with one value of the wrong kind. A real such as 1920.0 is
  // refused even though it is whole, and "Part" must be a list, not a single object.
  for (const char* bad : {R"({"width":1920.0})", R"({"id":"2001a"})", R"({"bitrate":"fast"})", R"({"height":720.5})",
                          R"({"Part":[{"key":5}]})", R"({"Part":{"key":"/x"}})", R"({"container":1})"}) {
    // The check accepts RecordReadError, not just any exception. A typing slip in one of the texts
    // would raise the JSON library's own parse error and fail the test instead of passing by
    // accident.
    QVERIFY_THROWS_EXCEPTION(RecordReadError, PlexMediaVersion::fromJson(json::parse(bad)));
  }
  // An empty part list is allowed, unlike a part of the wrong kind, and leaves the version without
  // any facts to show.
  QCOMPARE(PlexMediaVersion::fromJson(json::parse(R"({"Part":[]})")).displayLabel(), QString("Unknown"));
  // Digits in quotes are read as a number, so "8500" becomes 8500, while "2001a" in the list above
  // is refused because of its trailing letter.
  QCOMPARE(PlexMediaVersion::fromJson(json::parse(R"({"id":"2001","bitrate":"8500"})")).bitrate,
           std::optional<qint64>(8500));  // counts as decimal text
}

void TestPlaybackRecords::tracksOfAPart() {
  // The part is copied into a value. The indexing runs on a temporary returned by firstItem, so a
  // reference to the part would dangle once this statement ends.
  const json episodePart = firstItem("episode.json")["Media"][0]["Part"][0];
  const PlexMediaInfo info = PlexMediaInfo::fromPartJson(episodePart);
  QCOMPARE(info.partId, std::optional<qint64>(2301));
  QCOMPARE(info.audioTracks.size(), 2);  // the video stream is skipped
  QCOMPARE(info.subtitleTracks.size(), 1);
  // Tracks keep the order of the streams in the part, and the selected flag stays with its own
  // track: here the first is selected and the second is not.
  QCOMPARE(info.audioTracks[0].id, 2402);
  QCOMPARE(info.audioTracks[0].channels, std::optional<qint64>(2));
  QCOMPARE(info.audioTracks[0].languageCode, opt("eng"));
  QVERIFY(info.audioTracks[0].selected);
  QCOMPARE(info.audioTracks[1].id, 2403);
  QCOMPARE(info.audioTracks[1].title, opt("Doblaje"));
  QVERIFY(!info.audioTracks[1].selected);
  QCOMPARE(info.subtitleTracks[0].codec, opt("eia_608"));
  QVERIFY(!info.subtitleTracks[0].key);

  // The second media entry is taken here, the one labelled "4kp" in mediaVersionsOfAMovie.
  const json moviePart = firstItem("movie.json")["Media"][1]["Part"][0];
  const PlexMediaInfo movie = PlexMediaInfo::fromPartJson(moviePart);
  QCOMPARE(movie.subtitleTracks.size(), 2);
  QVERIFY(movie.subtitleTracks[0].forced);
  QCOMPARE(movie.subtitleTracks[1].key, opt("/library/streams/4105"));
  QCOMPARE(movie.subtitleTracks[1].language, opt("Español"));
  QVERIFY(movie.subtitleTracks[1].selected);

  // Neither an id nor a stream list is required of a part. Both lists come out empty and the id
  // stays unset, with no exception.
  const PlexMediaInfo noStreams = PlexMediaInfo::fromPartJson(json::parse(R"({"key":"/x"})"));
  QVERIFY(noStreams.audioTracks.isEmpty() && noStreams.subtitleTracks.isEmpty() && !noStreams.partId);
}

// The values are pieces of raw JSON pasted into a larger text, so "1" is a number while R"("1")"
// keeps its quotes and is a text. The number 1 and true switch a flag on; the other rows, the
// quoted 1 among them, leave it off without an error.
void TestPlaybackRecords::trackFlags_data() {
  QTest::addColumn<QString>("value");
  QTest::addColumn<bool>("on");
  QTest::newRow("1") << "1" << true;
  QTest::newRow("true") << "true" << true;
  QTest::newRow("0") << "0" << false;
  QTest::newRow("false") << "false" << false;
  QTest::newRow("text 1") << R"("1")" << false;
  QTest::newRow("2") << "2" << false;
  QTest::newRow("null") << "null" << false;
}

void TestPlaybackRecords::trackFlags() {
  QFETCH(QString, value);
  QFETCH(bool, on);
  // For the row "true" this builds {"id":1,"forced":true,"selected":true}, so one value tests both
  // flags of a subtitle. The audio track below is checked with the same value.
  const auto sub = PlexSubtitleTrack::fromJson(parse(R"({"id":1,"forced":)" + value + R"(,"selected":)" + value + "}"));
  QCOMPARE(sub.forced, on);
  QCOMPARE(sub.selected, on);
  QCOMPARE(PlexAudioTrack::fromJson(parse(R"({"id":1,"selected":)" + value + "}")).selected, on);
  // A flag that is missing altogether is off, just like one that is null.
  QVERIFY(!PlexSubtitleTrack::fromJson(parse(R"({"id":1})")).forced);
}

// The streams here have one fault each. An id is required for audio and subtitle streams, whole
// numbers may not be written as reals, and a text field may not hold a number.
void TestPlaybackRecords::streamsAreReadStrictly_data() {
  QTest::addColumn<QString>("stream");
  QTest::newRow("audio without id") << R"({"streamType":2,"codec":"aac"})";
  QTest::newRow("subtitle id as words") << R"({"streamType":3,"id":"seven"})";
  QTest::newRow("audio id as real") << R"({"streamType":2,"id":7.0})";
  QTest::newRow("stream type as real") << R"({"streamType":2.0,"id":7})";
  QTest::newRow("channels as words") << R"({"streamType":2,"id":7,"channels":"two"})";
  QTest::newRow("audio index as real") << R"({"streamType":2,"id":7,"index":1.0})";
  QTest::newRow("audio language as number") << R"({"streamType":2,"id":7,"language":1})";
  QTest::newRow("subtitle index as words") << R"({"streamType":3,"id":7,"index":"third"})";
  QTest::newRow("subtitle key as number") << R"({"streamType":3,"id":7,"key":5})";
  // An entry that is no object at all is an error as well; it is not passed over the way a video
  // stream is.
  QTest::newRow("stream not an object") << R"("audio")";
}

void TestPlaybackRecords::streamsAreReadStrictly() {
  QFETCH(QString, stream);
  // A sound video stream comes first, so the exception has to come from the second entry, after
  // reading has moved past a stream that yields no track.
  const json part = json{{"id", 1}, {"Stream", json::array({json{{"streamType", 1}, {"id", 0}}, parse(stream)})}};
  QVERIFY_THROWS_EXCEPTION(RecordReadError, PlexMediaInfo::fromPartJson(part));
}

// This converter is more lenient than the track flags: -1 and the quoted 1 count as true here but
// a quoted 1 does not in trackFlags. The two readings can't be swapped for each other.
void TestPlaybackRecords::boolOrIntConverter_data() {
  QTest::addColumn<QString>("value");
  QTest::addColumn<bool>("expected");
  QTest::newRow("1") << "1" << true;
  QTest::newRow("-1") << "-1" << true;
  QTest::newRow("TRUE") << R"("TRUE")" << true;
  QTest::newRow("text 1") << R"("1")" << true;
  QTest::newRow("true") << "true" << true;
  QTest::newRow("0") << "0" << false;
  QTest::newRow("text 0") << R"("0")" << false;
  QTest::newRow("yes") << R"("yes")" << false;
  // Reals, null and lists give false instead of an exception, so 1.0 is false although the whole
  // number 1 is true.
  QTest::newRow("1.0") << "1.0" << false;
  QTest::newRow("null") << "null" << false;
  QTest::newRow("list") << "[1]" << false;
}

void TestPlaybackRecords::boolOrIntConverter() {
  QFETCH(QString, value);
  QFETCH(bool, expected);
  QCOMPARE(BoolOrIntConverter::fromJson(parse(value)), expected);
}

// The pieces come in the order title, language, codec parts, joined with " · ". The number is used
// when there are no pieces at all, and it is the zero-based index plus one: index 1 with the
// prefix "Audio Track" gives "Audio Track 2".
void TestPlaybackRecords::trackLabels_data() {
  QTest::addColumn<QStringList>("codecParts");
  QTest::addColumn<int>("index");
  QTest::addColumn<QString>("language");
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("prefix");
  QTest::addColumn<QString>("label");
  QTest::newRow("language and codec") << QStringList({"AAC", "2ch"}) << 0 << "ENG" << "" << "" << "ENG · AAC · 2ch";
  QTest::newRow("title first") << QStringList({"AC3"}) << 1 << "GER" << "Kommentar" << ""
                               << "Kommentar · GER · AC3";
  QTest::newRow("nothing") << QStringList() << 0 << "" << "" << "" << "Track 1";
  QTest::newRow("nothing, audio prefix") << QStringList() << 1 << "" << "" << "Audio Track" << "Audio Track 2";
}

void TestPlaybackRecords::trackLabels() {
  QFETCH(QStringList, codecParts);
  QFETCH(int, index);
  QFETCH(QString, language);
  QFETCH(QString, title);
  QFETCH(QString, prefix);
  QFETCH(QString, label);
  // An empty prefix column selects the call without that argument, so those rows also pin the
  // default prefix "Track".
  const QString built = prefix.isEmpty() ? buildTrackLabel(codecParts, index, opt(language), opt(title))
                                         : buildTrackLabel(codecParts, index, opt(language), opt(title), prefix);
  QCOMPARE(built, label);
  // An empty text counts as missing.
  QCOMPARE(buildTrackLabel({}, 2, QString(""), QString("")), QString("Track 3"));
}

void TestPlaybackRecords::chaptersAndMarkers() {
  const json entry = firstItem("episode.json");
  // The reader takes a pointer to the item, so that a null pointer can stand for no metadata at
  // all, as tested further down.
  const PlaybackExtras extras = PlaybackExtras::fromMetadataJson(&entry);
  QCOMPARE(extras.chapters.size(), 2);
  QCOMPARE(extras.chapters[0].label(), QString("Cold Open"));
  QCOMPARE(extras.chapters[1].label(), QString("Chapter 3"));  // unnamed, index 2
  QCOMPARE(extras.chapters[1].startTime(), std::chrono::milliseconds(600000));
  QCOMPARE(extras.chapters[0].thumb, opt("/library/media/2201/chapterImages/1"));
  QCOMPARE(extras.markers.size(), 2);
  QCOMPARE(extras.markers[0].type, QString("intro"));
  QVERIFY(!extras.markers[0].isCredits());
  QVERIFY(extras.markers[1].isCredits());
  QCOMPARE(extras.markers[1].endTime(), std::chrono::milliseconds(2820000));

  // The index counts from zero, so an unnamed chapter with index 4 is shown as 5.
  QCOMPARE(PlexChapter::fromJson(json::parse(R"({"id":1,"index":4})")).label(), QString("Chapter 5"));
  QCOMPARE(PlexChapter::fromJson(json::parse(R"({"id":1,"index":9223372036854775807})")).label(),
           QString("Chapter 9223372036854775808"));  // no overflow at the largest index
  // A chapter needs nothing but its id. A missing index counts as 0, which gives "Chapter 1", and
  // a missing start counts as 0 ms.
  const PlexChapter bare = PlexChapter::fromJson(json::parse(R"({"id":1})"));
  QCOMPARE(bare.label(), QString("Chapter 1"));
  QCOMPARE(bare.startTime(), std::chrono::milliseconds(0));
  // The capitalised type is not taken for credits, so the type has to be spelled as the server's
  // marker in the fixture has it.
  QVERIFY(!PlexMarker::fromJson(json::parse(R"({"id":1,"type":"Credits","startTimeOffset":0,"endTimeOffset":1})"))
               .isCredits());

  // A json value can itself be built from nullptr, so the cast makes plain that a null pointer is
  // meant. The result is an empty record, not an exception.
  const PlaybackExtras none = PlaybackExtras::fromMetadataJson(static_cast<const json*>(nullptr));
  QVERIFY(none.chapters.isEmpty() && none.markers.isEmpty());
  const json noLists = json::parse(R"({"ratingKey":"1"})");
  QVERIFY(PlaybackExtras::fromMetadataJson(&noLists).chapters.isEmpty());

  // One bad entry fails the whole record, unlike a play queue, which drops an unreadable item.
  // Chapters and markers need an id; a marker also needs its type and its end, while a chapter may
  // lack its start but not have a fractional one.
  for (const char* bad : {R"({"Chapter":[{"index":1}]})", R"({"Chapter":[{"id":1,"startTimeOffset":1.5}]})",
                          R"({"Marker":[{"id":1,"type":"intro","startTimeOffset":0}]})",
                          R"({"Marker":[{"id":1,"startTimeOffset":0,"endTimeOffset":1}]})",
                          R"({"Marker":[{"type":"intro","startTimeOffset":0,"endTimeOffset":1}]})",
                          R"({"Chapter":{"id":1}})"}) {
    // The item gets a name because the reader wants its address.
    const json item = json::parse(bad);
    QVERIFY_THROWS_EXCEPTION(RecordReadError, PlaybackExtras::fromMetadataJson(&item));
  }
}

void TestPlaybackRecords::playQueues() {
  const json answer = fixture("play_queue.json");
  // The whole answer and its inner "MediaContainer" are both accepted and must give equal records.
  // The server id and name are handed in by the caller and end up on the items, as the checks on
  // the first and last entry show.
  const PlayQueueResponse wrapped = PlayQueueResponse::fromJson(answer, QString("srv"), QString("Den"));
  const PlayQueueResponse bare = PlayQueueResponse::fromJson(answer["MediaContainer"], QString("srv"), QString("Den"));
  QVERIFY(wrapped == bare);
  QCOMPARE(wrapped.playQueueID, 777);
  QCOMPARE(wrapped.playQueueVersion, 1);
  QVERIFY(!wrapped.playQueueShuffled);
  QCOMPARE(wrapped.playQueueTotalCount, std::optional<qint64>(3));
  QCOMPARE(wrapped.playQueueSelectedMetadataItemID, opt("2105"));
  QCOMPARE(wrapped.metadata->size(), 3);
  QCOMPARE(wrapped.metadata->at(0).serverId, opt("srv"));
  QCOMPARE(wrapped.metadata->at(2).serverName, opt("Den"));
  // The selected item is looked up through playQueueSelectedItemID; the next block changes just
  // that id to one with no match and gets no item.
  QCOMPARE(wrapped.selectedItem()->title, QString("Ozymandias"));

  json other = answer;
  other["MediaContainer"]["playQueueSelectedItemID"] = 99;
  // The shuffled flag accepts the text "1" as true, as BoolOrIntConverter does, whereas a track's
  // own flags would read it as false.
  other["MediaContainer"]["playQueueShuffled"] = "1";
  other["MediaContainer"]["playQueueID"] = 777.0;  // any number
  const PlayQueueResponse unmatched = PlayQueueResponse::fromJson(other, std::nullopt, std::nullopt);
  QVERIFY(!unmatched.selectedItem());
  QVERIFY(unmatched.playQueueShuffled);
  QCOMPARE(unmatched.playQueueID, 777);
  // Without a server handed in, the items keep no server id.
  QVERIFY(!unmatched.metadata->at(0).serverId);

  // The selected item's id comes as a number from real servers; an unreadable entry is skipped.
  json numeric = answer;
  // The number 2105 is turned into the text "2105", so callers compare ids as text whichever form
  // the server sends.
  numeric["MediaContainer"]["playQueueSelectedMetadataItemID"] = 2105;
  // A title that is a number makes the first entry unreadable. It is dropped and two remain, yet
  // the selected item is still found: the lookup does not depend on the position in the list.
  numeric["MediaContainer"]["Metadata"][0]["title"] = 5;
  // The log is emptied first, so the message checked below can't stem from an earlier test.
  MemoryLogOutput::clearLogs();
  const PlayQueueResponse numericQueue = PlayQueueResponse::fromJson(numeric, std::nullopt, std::nullopt);
  QCOMPARE(numericQueue.playQueueSelectedMetadataItemID, opt("2105"));
  QCOMPARE(numericQueue.metadata->size(), 2);
  QCOMPARE(numericQueue.selectedItem()->title, QString("Ozymandias"));
  QVERIFY(logged(QStringLiteral("\"title\" must be a string")));

  json noItems = answer["MediaContainer"];
  noItems.erase("Metadata");
  // A missing item list leaves the field unset, which differs from an empty list, and selectedItem
  // must cope with that state too.
  QVERIFY(!PlayQueueResponse::fromJson(noItems, std::nullopt, std::nullopt).metadata);
  QVERIFY(!PlayQueueResponse::fromJson(noItems, std::nullopt, std::nullopt).selectedItem());

  // These three fields are required. Each is first removed and then set to null, since null has to
  // count as missing; the assignment puts the erased key back into the object.
  for (const char* key : {"playQueueID", "playQueueVersion", "playQueueShuffled"}) {
    json missing = answer;
    missing["MediaContainer"].erase(key);
    QVERIFY_THROWS_EXCEPTION(RecordReadError, PlayQueueResponse::fromJson(missing, std::nullopt, std::nullopt));
    missing["MediaContainer"][key] = nullptr;
    QVERIFY_THROWS_EXCEPTION(RecordReadError, PlayQueueResponse::fromJson(missing, std::nullopt, std::nullopt));
  }
}

void TestPlaybackRecords::fileInfoOfAMovieAndAnEpisode() {
  // The 4K version has the higher bitrate.
  const auto movie = PlexFileInfo::fromMetadataJson(firstItem("movie.json"));
  QVERIFY(movie);
  QCOMPARE(movie->videoCodec, opt("hevc"));
  QCOMPARE(movie->size, std::optional<qint64>(61234567890));
  QCOMPARE(movie->bitDepth, std::optional<qint64>(10));
  QCOMPARE(movie->audioChannelLayout, opt("7.1"));
  QVERIFY(movie->hasAtmosTrack);  // TrueHD with 8 channels and no profile
  // Some flags shut out others: 4K replaces HD, Dolby Vision hides the HDR kinds, and Atmos hides
  // 7.1 even though the layout is 7.1.
  QCOMPARE(flags(*movie), QStringList({"4K", "DV", "Atmos"}));
  // Sizes use steps of 1024: 61234567890 / 1073741824 is about 57.029, shown as 57.03 GB.
  QCOMPARE(movie->fileSizeFormatted(), QString("57.03 GB"));
  QCOMPARE(movie->resolutionFormatted(), QString("3840x2160"));

  const auto episode = PlexFileInfo::fromMetadataJson(firstItem("episode.json"));
  QVERIFY(episode);
  QVERIFY(episode->optimizedForStreaming);
  QVERIFY(!episode->has64bitOffsets);
  QCOMPARE(episode->file, opt("/media/tv/Breaking Bad/Season 05/Breaking Bad - S05E14 - Ozymandias.mp4"));
  QCOMPARE(episode->videoDisplayTitle, opt("720p (H.264)"));
  QCOMPARE(episode->audioDisplayTitle, opt("English (AAC Stereo)"));
  // A 720p file counts as SD, not HD, and CC comes from its eia_608 subtitle stream.
  QCOMPARE(flags(*episode), QStringList({"SD", "CC"}));
  QCOMPARE(episode->durationFormatted(), QString("47m 0s"));
  QCOMPARE(episode->audioChannelsFormatted(), QString("2 channels (stereo)"));
  QCOMPARE(episode->frameRateFormatted(), QString("23.976 fps"));

  // No "Media" and an empty list both mean that there is no file, so the result is empty. A
  // "Media" of the wrong kind, checked next, is a read error instead.
  QVERIFY(!PlexFileInfo::fromMetadataJson(json::parse(R"({"ratingKey":"1"})")));
  QVERIFY(!PlexFileInfo::fromMetadataJson(json::parse(R"({"Media":[]})")));
  QVERIFY_THROWS_EXCEPTION(RecordReadError, PlexFileInfo::fromMetadataJson(json::parse(R"({"Media":{}})")));
  QVERIFY_THROWS_EXCEPTION(RecordReadError,
                           PlexFileInfo::fromMetadataJson(json::parse(R"({"Media":[{"width":1920.0}]})")));
  // Without a part or streams the media facts are still there.
  const auto partless = PlexFileInfo::fromMetadataJson(json::parse(R"({"Media":[{"videoResolution":"720"}]})"));
  QCOMPARE(partless->videoResolution, opt("720"));
  QVERIFY(!partless->file && !partless->colorSpace && !partless->isDolbyVision);
}

void TestPlaybackRecords::fileInfoPicksTheHighestBitrate() {
  // The second entry wins with 12000. The third ties with it but comes later, so the first of
  // equals is kept, and the entry without a bitrate can't beat a rated one.
  const json item = json::parse(R"({"Media":[{"bitrate":8000,"container":"a"},{"bitrate":12000,"container":"b"},
      {"bitrate":12000,"container":"c"},{"container":"d"}]})");
  QCOMPARE(PlexFileInfo::fromMetadataJson(item)->container, opt("b"));
  const json unrated = json::parse(R"({"Media":[{"container":"a"},{"container":"b"}]})");
  // With no bitrate anywhere the first entry is taken.
  QCOMPARE(PlexFileInfo::fromMetadataJson(unrated)->container, opt("a"));
}

void TestPlaybackRecords::fileFlags_data() {
  QTest::addColumn<QString>("media");
  QTest::addColumn<QString>("streams");
  QTest::addColumn<QStringList>("expected");
  // The resolution text settles it here: "4k" is enough although the width is below 3840. The next
  // row shows the same for "1080" with a width of 1916.
  QTest::newRow("4k with a narrow width") << R"({"videoResolution":"4k","width":3996})" << "[]" << QStringList{"4K"};
  QTest::newRow("1080 with a narrow width") << R"({"videoResolution":"1080","width":1916})" << "[]"
                                            << QStringList{"HD"};
  // The width can also raise the class: 3840 pixels make it 4K against the text "1080".
  QTest::newRow("wide enough for 4K") << R"({"videoResolution":"1080","width":3840})" << "[]" << QStringList{"4K"};
  QTest::newRow("720 without width") << R"({"videoResolution":"720"})" << "[]" << QStringList{"SD"};
  // With neither a resolution nor a width none of the three classes is set; SD is not a fallback
  // for the unknown.
  QTest::newRow("nothing known") << R"({})" << "[]" << QStringList();
  // Apart from the Dolby Vision marker this stream would count as HDR10+ by its title, so the row
  // proves that the marker takes precedence.
  QTest::newRow("Dolby Vision hides HDR")
      << R"({})"
      << R"([{"streamType":1,"DOVIPresent":1,"colorSpace":"bt2020nc","colorTrc":"smpte2084","displayTitle":"4K HDR10+"}])"
      << QStringList{"DV"};
  QTest::newRow("HDR10") << R"({})" << R"([{"streamType":1,"colorSpace":"bt2020nc","colorTrc":"smpte2084"}])"
                         << QStringList{"HDR10"};
  // HDR10+ replaces plain HDR10 although the colour values match the row above. The second raw
  // string uses the delimiter j because its text contains a closing bracket followed by a quote,
  // which would end a plain raw string early.
  QTest::newRow("HDR10+ by title") << R"({})"
                                   << R"([{"streamType":1,"colorSpace":"bt2020nc","colorTrc":"smpte2084",)"
                                      R"j("displayTitle":"4K HDR10+ (HEVC)"}])j"
                                   << QStringList{"HDR10+"};
  QTest::newRow("HDR10+ by profile") << R"({"videoProfile":"Main 10 HDR10+"})" << "[]" << QStringList{"HDR10+"};
  QTest::newRow("hdr10+ in the title is case-sensitive")
      << R"({})" << R"([{"streamType":1,"displayTitle":"hdr10+"}])" << QStringList();
  // The transfer curve alone is enough for HLG; no colour space is given.
  QTest::newRow("HLG") << R"({})" << R"([{"streamType":1,"colorTrc":"arib-std-b67"}])" << QStringList{"HLG"};
  // The second video stream would set both HLG and DV, so an empty result shows that the video
  // facts come from the first one.
  QTest::newRow("a second video stream is ignored")
      << R"({})" << R"([{"streamType":1},{"streamType":1,"colorTrc":"arib-std-b67","DOVIPresent":true}])"
      << QStringList();
  // The stream spells its codec "TrueHD" and still matches, so case doesn't matter here. The next
  // row adds a profile, which takes Atmos away and lets 7.1 show from the 8 channels.
  QTest::newRow("TrueHD 8 channels, no profile, is Atmos")
      << R"({"audioChannels":8,"audioCodec":"truehd"})" << R"([{"streamType":2,"codec":"TrueHD","channels":8}])"
      << QStringList{"Atmos"};
  QTest::newRow("TrueHD with a profile is not")
      << R"({"audioChannels":8,"audioCodec":"truehd"})"
      << R"([{"streamType":2,"codec":"truehd","channels":8,"profile":"ma"}])" << QStringList{"7.1"};
  // The search for Atmos goes past the first audio stream and also looks at the display title. DD+
  // stays on beside it, but 5.1 is hidden.
  QTest::newRow("Atmos in a later audio stream")
      << R"({"audioChannels":6,"audioCodec":"eac3"})"
      << R"j([{"streamType":2,"codec":"eac3","channels":6},{"streamType":2,"extendedDisplayTitle":"English (EAC3 5.1 Atmos)"}])j"
      << QStringList{"Atmos", "DD+"};
  QTest::newRow("Atmos in the media profile") << R"({"audioProfile":"Atmos","audioCodec":"truehd"})" << "[]"
                                              << QStringList{"Atmos"};
  QTest::newRow("AC3 5.1") << R"({"audioChannels":6,"audioCodec":"AC3"})" << "[]" << QStringList{"DD", "5.1"};
  QTest::newRow("7.1 by channels") << R"({"audioChannels":8})" << "[]" << QStringList{"7.1"};
  // The layout alone makes it 7.1 although the channel count says 2, and text after "7.1" doesn't
  // hurt. For 5.1 the next row shows the opposite: a layout without a channel count is not enough.
  QTest::newRow("7.1 by layout") << R"({"audioChannels":2})" << R"j([{"streamType":2,"audioChannelLayout":"7.1(wide)"}])j"
                                 << QStringList{"7.1"};
  QTest::newRow("5.1 layout needs a channel count") << R"({})" << R"([{"streamType":2,"audioChannelLayout":"5.1"}])"
                                                    << QStringList();
  // The codec dca counts as DTS-HD when the profile is ma or hra, in either case; without a
  // profile it sets no flag.
  QTest::newRow("DCA MA") << R"({"audioCodec":"DCA","audioProfile":"MA"})" << "[]" << QStringList{"DTS-HD"};
  QTest::newRow("dca hra") << R"({"audioCodec":"dca","audioProfile":"hra"})" << "[]" << QStringList{"DTS-HD"};
  QTest::newRow("dca without profile") << R"({"audioCodec":"dca"})" << "[]" << QStringList();
  // The codec names for closed captions are matched with their case. The closedCaptions marker in
  // the next row works regardless of the codec.
  QTest::newRow("EIA_608 in upper case is not CC") << R"({})" << R"([{"streamType":3,"codec":"EIA_608"}])"
                                                   << QStringList();
  QTest::newRow("closedCaptions marker") << R"({})" << R"([{"streamType":3,"codec":"EIA_608","closedCaptions":true}])"
                                         << QStringList{"CC"};
  // The first subtitle stream has no captions, so the search must go on to the later ones.
  QTest::newRow("eia_708") << R"({})" << R"([{"streamType":3,"codec":"srt"},{"streamType":3,"codec":"eia_708"}])"
                           << QStringList{"CC"};
}

void TestPlaybackRecords::fileFlags() {
  QFETCH(QString, media);
  QFETCH(QString, streams);
  QFETCH(QStringList, expected);
  const auto info = PlexFileInfo::fromMetadataJson(itemWith(media, streams));
  // QVERIFY leaves the test function when it fails, so the optional is not dereferenced while
  // empty.
  QVERIFY(info);
  QCOMPARE(flags(*info), expected);
}

void TestPlaybackRecords::fileTexts_data() {
  QTest::addColumn<QString>("media");
  QTest::addColumn<QString>("streams");
  QTest::addColumn<QStringList>("texts");  // duration, size, channels, aspect, frame rate, bitrate, resolution
  QTest::newRow("nothing known") << R"({})" << "[]"
                                 << QStringList{"Unknown", "Unknown", "Unknown", "Unknown", "Unknown", "Unknown",
                                                "Unknown"};
  // 7384000 ms are 7384 s, which is 2 * 3600 + 3 * 60 + 4. The size of 1.777 for the aspect ratio
  // is rounded to two decimals, 1.78.
  QTest::newRow("hours")
      << R"({"duration":7384000,"audioChannels":6,"aspectRatio":1.777,"bitrate":8500,"width":1920,"height":1080})"
      << R"j([{"streamType":1,"frameRate":23.976},{"streamType":2,"audioChannelLayout":"5.1(side)"}])j"
      << QStringList{"2h 3m 4s", "Unknown", "6 channels (5.1(side))", "1.78", "23.976 fps", "8.5 Mbps", "1920x1080"};
  // The fallbacks: with no frame rate in a stream the text "24p" is shown as it stands, and a
  // width without a height isn't enough for "1920x...", so the resolution text is used. A single
  // channel is written in the singular.
  QTest::newRow("one hour exactly") << R"({"duration":3600000,"audioChannels":1,"bitrate":640,"videoFrameRate":"24p",)"
                                       R"("videoResolution":"1080","width":1920})"
                                    << "[]"
                                    << QStringList{"1h 0m 0s", "Unknown", "1 channel", "Unknown", "24p", "640 kbps",
                                                   "1080"};
  // Part seconds are cut off, not rounded: 59999 ms stay 59 s. Minutes are shown even when they
  // are 0, while hours appear from one hour on.
  QTest::newRow("under a minute") << R"({"duration":59999,"aspectRatio":2})" << "[]"
                                  << QStringList{"0m 59s", "Unknown", "Unknown", "2.00", "Unknown", "Unknown",
                                                 "Unknown"};
  QTest::newRow("minutes") << R"({"duration":65000,"audioChannels":2})" << "[]"
                           << QStringList{"1m 5s", "Unknown", "2 channels", "Unknown", "Unknown", "Unknown", "Unknown"};
}

void TestPlaybackRecords::fileTexts() {
  QFETCH(QString, media);
  QFETCH(QString, streams);
  QFETCH(QStringList, texts);
  const auto info = PlexFileInfo::fromMetadataJson(itemWith(media, streams));
  QCOMPARE(QStringList({info->durationFormatted(), info->fileSizeFormatted(), info->audioChannelsFormatted(),
                        info->aspectRatioFormatted(), info->frameRateFormatted(), info->bitrateFormatted(),
                        info->resolutionFormatted()}),
           texts);

  PlexFileInfo sized;
  // The sizes sit on both sides of the first step: 1023 is still in bytes, 1024 is 1.00 KB, and
  // 1536 / 1024 gives 1.50. The list type is written out because the nested braces alone don't
  // tell the compiler what the pairs are.
  for (const auto& [bytes, text] : std::initializer_list<std::pair<qint64, const char*>>{
           {1023, "1023 B"}, {1024, "1.00 KB"}, {1536, "1.50 KB"}, {1048576, "1.00 MB"}, {1073741824, "1.00 GB"}}) {
    // The last size, 1073741824, stays in the record after the loop; the German check below relies
    // on it for "1,00 GB".
    sized.size = bytes;
    QCOMPARE(sized.fileSizeFormatted(), QString(text));
  }
  // Decimals take the interface language's separator.
  setFormatterLanguage("de");
  // The formatter language outlives this function, and a failing QCOMPARE returns early, so a
  // guard resets it on every way out. It must be kept in a named variable, or it would reset the
  // language at once.
  const auto english = qScopeGuard([] { setFormatterLanguage("en"); });
  sized.aspectRatio = 1.777;
  sized.frameRate = 23.976;
  sized.bitrate = 8500;
  QCOMPARE(QStringList({sized.fileSizeFormatted(), sized.aspectRatioFormatted(), sized.frameRateFormatted(),
                        sized.bitrateFormatted()}),
           QStringList({"1,00 GB", "1,78", "23,976 fps", "8,5 Mbps"}));
}

// The first column selects the function under test. Codec names are matched regardless of case,
// and several spellings can share one label, as H264 and avc1 do.
void TestPlaybackRecords::codecNames_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("codec");
  QTest::addColumn<QString>("expected");
  QTest::newRow("H264") << "video" << "H264" << "H.264";
  QTest::newRow("avc1") << "video" << "avc1" << "H.264";
  QTest::newRow("hev1") << "video" << "hev1" << "HEVC";
  QTest::newRow("mpeg2video") << "video" << "mpeg2video" << "MPEG-2";
  QTest::newRow("vc1") << "video" << "vc1" << "VC-1";
  // No special name exists for this one; it comes back in upper case, as alac does for audio.
  QTest::newRow("prores") << "video" << "prores" << "PRORES";
  QTest::newRow("ec3") << "audio" << "ec3" << "E-AC3";
  QTest::newRow("truehd") << "audio" << "truehd" << "TrueHD";
  QTest::newRow("dca") << "audio" << "DCA" << "DTS";
  QTest::newRow("dts-hd") << "audio" << "dts-hd" << "DTS-HD";
  QTest::newRow("mp3float") << "audio" << "mp3float" << "MP3";
  QTest::newRow("pcm_s24le") << "audio" << "pcm_s24le" << "PCM";
  QTest::newRow("opus") << "audio" << "OPUS" << "Opus";
  QTest::newRow("alac") << "audio" << "alac" << "ALAC";
  QTest::newRow("subrip") << "subtitle" << "subrip" << "SRT";
  QTest::newRow("hdmv_pgs_subtitle") << "subtitle" << "hdmv_pgs_subtitle" << "PGS";
  // The label and the file extension of a codec may differ: mov_text is shown as MOV but gets the
  // extension srt below.
  QTest::newRow("mov_text") << "subtitle" << "mov_text" << "MOV";
  QTest::newRow("ass") << "subtitle" << "ass" << "ASS";
  QTest::newRow("ext PGS") << "extension" << "PGS" << "sup";
  QTest::newRow("ext mov_text") << "extension" << "mov_text" << "srt";
  QTest::newRow("ext ssa") << "extension" << "ssa" << "ass";
  QTest::newRow("ext WebVTT") << "extension" << "WebVTT" << "vtt";
  QTest::newRow("ext dvdsub") << "extension" << "dvdsub" << "sub";
  // A codec without an extension of its own falls back to srt, the same answer as for no codec at
  // all.
  QTest::newRow("ext unlisted") << "extension" << "eia_608" << "srt";
}

void TestPlaybackRecords::codecNames() {
  QFETCH(QString, kind);
  QFETCH(QString, codec);
  QFETCH(QString, expected);
  // A row of a new kind needs its own line here; otherwise it would check nothing but the fallback
  // at the end.
  if (kind == "video") QCOMPARE(CodecUtils::formatVideoCodec(codec), expected);
  if (kind == "audio") QCOMPARE(CodecUtils::formatAudioCodec(codec), expected);
  if (kind == "subtitle") QCOMPARE(CodecUtils::formatSubtitleCodec(codec), expected);
  if (kind == "extension") QCOMPARE(CodecUtils::getSubtitleExtension(codec), expected);
  QCOMPARE(CodecUtils::getSubtitleExtension(std::nullopt), QString("srt"));
}

// This main creates a QCoreApplication without a GUI, so the tests need no display. The moc file
// is included after it because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestPlaybackRecords)
#include "test_playback_records.moc"
