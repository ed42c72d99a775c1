// The automatic track choice as a table of cases over one set of player tracks: two audio
// languages and English subtitles plain, forced and SDH, plus German. Then the pairing of
// player tracks with server streams, the filters and the labels.
#include <QTest>

#include "services/track_label_builder.h"
#include "services/track_matching.h"
#include "services/track_selection_service.h"
#include "utils/language_codes.h"
#include "wait_task.h"

#include "profile_fixture.h"

namespace {

using P = TrackSelectionPriority;
using OptText = std::optional<QString>;

// The German track is second but carries the default flag, so a fallback to the default gives "2"
// and can't be mistaken for taking the first entry. Audio and subtitle ids are numbered
// separately: "1" exists in both lists.
const QList<AudioTrack> kAudio = {
    {"1", QString("English"), QString("eng"), QString("aac"), 2, false},
    {"2", QString("Deutsch"), QString("ger"), QString("ac3"), 6, true},
};
// The three English entries differ only in id and title, so the SDH and forced filters have
// nothing but the title to tell them apart.
const QList<SubtitleTrack> kSubtitles = {
    {"1", QString("English"), QString("eng"), QString("subrip"), false, {}},
    {"2", QString("English (Forced)"), QString("eng"), QString("subrip"), false, {}},
    {"3", QString("English SDH"), QString("eng"), QString("subrip"), false, {}},
    {"4", QString("Deutsch"), QString("ger"), QString("subrip"), false, {}},
};
// Ids 1 and 4, with no forced or SDH title among them. It copies from kSubtitles by position, so
// it must stay below that list, and reordering that list changes what is picked here.
const QList<SubtitleTrack> kPlainSubtitles = {kSubtitles[0], kSubtitles[3]};

// The rows in cases() fill this by position, so a field added in the middle shifts the values
// after it. An empty optional means that source has no say in the choice.
struct Case {
  const char* name;
  std::optional<PlexUserProfile> profile;
  OptText itemAudio, itemSubtitle;
  std::optional<PlexMediaInfo> media;
  std::optional<AudioTrack> preferredAudio;
  std::optional<SubtitleTrack> preferredSubtitle;
  QList<SubtitleTrack> subtitles;
  // Expected results start here. The priority is checked beside the id because one id can be
  // reached by several routes: audio "2" appears as the default, the server's selection and the
  // profile's choice.
  QString audioId;
  P audioPriority;
  QString subtitleId;
  P subtitlePriority;
};

// German streams marked as selected, used in a row whose profile asks for English, so the expected
// "2" and "4" show that the selection wins. The codes "de" and "srt" are spelled unlike the
// player's "ger" and "subrip".
PlexMediaInfo selectedStreams() {
  PlexMediaInfo media;
  PlexAudioTrack audio;
  audio.languageCode = "de";
  audio.codec = "ac3";
  audio.channels = 6;
  audio.selected = true;
  PlexSubtitleTrack subtitle;
  subtitle.languageCode = "de";
  subtitle.codec = "srt";
  subtitle.title = "Deutsch";
  subtitle.selected = true;
  media.audioTracks = {audio};
  media.subtitleTracks = {subtitle};
  return media;
}

// The last two numbers given to trackProfile are the SDH mode and the forced mode. In the
// forced-only row they are 0 and 2: of the English tracks 1, 2 and 3, the first drops 3 and the
// second keeps only 2. With the plain list and modes 2 and 2 nothing would remain, so the expected
// "1" depends on the fallback.
const QList<Case>& cases() {
  static const QList<Case> table = {
      {"nothing chooses: default audio, subtitles off", {}, {}, {}, {}, {}, {}, kSubtitles,
       "2", P::defaultTrack, "no", P::off},
      {"previous item's tracks carry over by title and language", {}, {}, {}, {},
       AudioTrack{"9", QString("English"), QString("eng"), {}, {}, false},
       SubtitleTrack{"8", QString("English SDH"), QString("eng"), {}, false, {}}, kSubtitles,
       "1", P::navigation, "3", P::navigation},
      {"previous item had subtitles off, this one has none", {}, {}, {}, {}, {}, SubtitleTrack::off(), {},
       "2", P::defaultTrack, "no", P::navigation},
      {"server-selected streams", trackProfile("en", 2, "en"), {}, {}, selectedStreams(), {}, {}, kSubtitles,
       "2", P::plexSelected, "4", P::plexSelected},
      {"item language preference before the profile", trackProfile("de", 2, "de"), QString("en"), QString("en"), {}, {}, {},
       kSubtitles, "1", P::perMedia, "1", P::perMedia},
      {"item subtitle preference none turns them off", trackProfile("en", 2, "en"), {}, QString("none"), {}, {}, {},
       kSubtitles, "1", P::profile, "no", P::perMedia},
      {"profile: subtitles never", trackProfile("en", 0, "en"), {}, {}, {}, {}, {}, kSubtitles,
       "1", P::profile, "no", P::profile},
      {"profile: foreign-audio only, audio already English", trackProfile("en", 1, "en"), {}, {}, {}, {}, {}, kSubtitles,
       "1", P::profile, "no", P::profile},
      {"profile: foreign-audio only, German audio", trackProfile("de", 1, "en"), {}, {}, {}, {}, {}, kSubtitles,
       "2", P::profile, "1", P::profile},
      {"profile: forced only", trackProfile("de", 2, "en", 0, 2), {}, {}, {}, {}, {}, kSubtitles,
       "2", P::profile, "2", P::profile},
      {"profile: SDH only, not forced", trackProfile("de", 2, "en", 2, 3), {}, {}, {}, {}, {}, kSubtitles,
       "2", P::profile, "3", P::profile},
      {"profile: SDH wanted but none, whole list", trackProfile("de", 2, "en", 2, 2), {}, {}, {}, {}, {}, kPlainSubtitles,
       "2", P::profile, "1", P::profile},
      {"profile language missing from the tracks", trackProfile("fr", 2, "fr"), {}, {}, {}, {}, {}, kSubtitles,
       "2", P::defaultTrack, "no", P::off},
  };
  return table;
}

}  // namespace

class TrackSelectionTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs this once before the first test function, and the wait makes sure the language
  // codes are ready before codes such as "ger" and "de" are compared.
  void initTestCase() { wait(LanguageCodes::initialize()); }

  void priorities_data() {
    QTest::addColumn<int>("index");
    // Only the index travels through the data column; the test looks the case up again, and the
    // static table keeps that reference valid.
    for (int i = 0; i < cases().size(); ++i) QTest::newRow(cases()[i].name) << i;
  }
  void priorities() {
    QFETCH(int, index);
    const Case& c = cases()[index];
    PlexMetadata item;
    item.audioLanguage = c.itemAudio;
    item.subtitleLanguage = c.itemSubtitle;
    TrackSelectionService service(nullptr, c.profile, item, c.media);
    // Audio has to be chosen first, because the subtitle choice depends on it: in foreign-audio
    // mode the English track gives "no", while the German one gives subtitle "1".
    const auto audio = service.selectAudioTrack(kAudio, c.preferredAudio);
    QVERIFY(audio);
    QCOMPARE(audio->track.id, c.audioId);
    QCOMPARE(trackSelectionPriorityName(audio->priority), trackSelectionPriorityName(c.audioPriority));
    // Unlike the audio choice this is not optional: subtitles turned off come back as a track with
    // the id "no".
    const auto subtitle = service.selectSubtitleTrack(c.subtitles, c.preferredSubtitle, audio->track);
    QCOMPARE(subtitle.track.id, c.subtitleId);
    QCOMPARE(trackSelectionPriorityName(subtitle.priority), trackSelectionPriorityName(c.subtitlePriority));
  }

  void noAudioTracksGiveNoAudioChoice() {
    TrackSelectionService service(nullptr, std::nullopt, PlexMetadata{}, std::nullopt);
    QVERIFY(!service.selectAudioTrack({}, std::nullopt));
  }

  // Modes 1 and 2 give the same ids on the full list, since it has a match for both filters. Only
  // the plain list at the end of filters() separates them. An unknown mode such as 7 filters
  // nothing.
  void filters_data() {
    QTest::addColumn<qint64>("mode");
    QTest::addColumn<QStringList>("bySDH");
    QTest::addColumn<QStringList>("byForced");
    QTest::newRow("0: without") << qint64(0) << QStringList{"1", "2", "4"} << QStringList{"1", "3", "4"};
    QTest::newRow("1: with, else all") << qint64(1) << QStringList{"3"} << QStringList{"2"};
    QTest::newRow("2: only with") << qint64(2) << QStringList{"3"} << QStringList{"2"};
    QTest::newRow("3: only without") << qint64(3) << QStringList{"1", "2", "4"} << QStringList{"1", "3", "4"};
    QTest::newRow("other: unchanged") << qint64(7) << QStringList{"1", "2", "3", "4"} << QStringList{"1", "2", "3", "4"};
  }
  void filters() {
    QFETCH(qint64, mode);
    QFETCH(QStringList, bySDH);
    QFETCH(QStringList, byForced);
    const auto ids = [](const QList<SubtitleTrack>& tracks) {
      QStringList out;
      for (const auto& t : tracks) out << t.id;
      return out;
    };
    QCOMPARE(ids(filterSubtitlesBySDH(kSubtitles, mode)), bySDH);
    QCOMPARE(ids(filterSubtitlesByForced(kSubtitles, mode)), byForced);
    // Without any SDH track: modes 0 and 1 keep the whole list, 2 leaves nothing.
    const qsizetype expected = mode == 2 ? 0 : 2;
    QCOMPARE(filterSubtitlesBySDH(kPlainSubtitles, mode).size(), expected);
  }

  void pairingScores() {
    // Two player tracks that tie: the earlier wins.
    PlexAudioTrack stream;
    stream.languageCode = "en";
    // The twins are identical except for their ids, so they must tie and list order decides.
    QList<AudioTrack> twins = {{"1", {}, QString("eng"), {}, {}, false}, {"2", {}, QString("eng"), {}, {}, false}};
    QCOMPARE(findMpvTrackForPlexAudio(stream, twins)->id, QString("1"));
    // Without the language, codec (5), channels (3) and title (2) just reach 10 ...
    stream.languageCode = "fr";
    // Track 2 reports "ac3", so the codec points come from the table of equivalents and not from
    // equal names.
    stream.codec = "a52";
    stream.channels = 6;
    stream.title = "Deutsch";
    QCOMPARE(findMpvTrackForPlexAudio(stream, kAudio)->id, QString("2"));
    // ... and without the channels no track reaches it.
    stream.channels = 2;
    // The German track now has 5 + 2 = 7, and the English one only 3 for its two channels, so both
    // stay below 10.
    QVERIFY(!findMpvTrackForPlexAudio(stream, kAudio));
    // The codec table is directional: eac3 counts as ac3, a52 not as eac3.
    QVERIFY(audioCodecEquivalents("eac3").contains("ac3"));
    QVERIFY(!audioCodecEquivalents("a52").contains("eac3"));

    // A player subtitle without title matches any server title; external files pair by key.
    PlexSubtitleTrack sub;
    sub.languageCode = "en";
    sub.key = "/library/streams/77";
    // The stream's key is found inside the URL despite the host and query around it. This track
    // has no language, yet it must beat the embedded English track that matches the stream's "en".
    SubtitleTrack external{"5", {}, {}, {}, true, QString("http://srv/library/streams/77?X-Plex-Token=t")};
    QCOMPARE(findMpvTrackForPlexSubtitle(sub, kSubtitles + QList{external})->id, QString("5"));
    QCOMPARE(findPlexTrackForMpvSubtitle(external, {sub})->key, sub.key);
    // An embedded player track skips external server streams.
    QVERIFY(!findPlexTrackForMpvSubtitle(kSubtitles[0], {sub}));
  }

  void languageMatching() {
    QVERIFY(languageMatches(QString("ger"), QString("de")));
    QVERIFY(languageMatches(QString("en-US"), QString("en-GB")));
    QVERIFY(!languageMatches(QString("eng"), QString("fr")));
    // A missing language is not a wildcard: it matches nothing here.
    QVERIFY(!languageMatches(std::nullopt, QString("en")));
  }

  // Labels join the known parts and skip the missing ones. The index shows only when there is no
  // other part, counted from one: index 1 becomes "Audio Track 2".
  void labels() {
    QCOMPARE(TrackLabelBuilder::buildAudioLabel(6, QString("eac3"), 0, QString("eng"), QString("Main")),
             QString("Main \u00B7 ENG \u00B7 E-AC3 \u00B7 6ch"));
    QCOMPARE(TrackLabelBuilder::buildAudioLabel({}, {}, 0, QString("eng"), QString("Main")), QString("Main \u00B7 ENG"));
    QCOMPARE(TrackLabelBuilder::buildAudioLabel({}, {}, 1, {}, {}), QString("Audio Track 2"));
    QCOMPARE(TrackLabelBuilder::buildSubtitleLabel(QString("subrip"), 0, QString("ger"), {}), QString("GER \u00B7 SRT"));
    QCOMPARE(TrackLabelBuilder::buildSubtitleLabel({}, 2, {}, {}), QString("Track 3"));
  }
};

// The guiless main runs without a display. The moc include below is needed because the Q_OBJECT
// class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TrackSelectionTest)
#include "test_track_selection.moc"
