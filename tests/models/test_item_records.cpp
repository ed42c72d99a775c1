// Item and library-side records read from server JSON: strict reading, artwork extras, derived
// titles and images, spoilers, hubs, libraries, playlists, sorts, filters and letter buckets.
#include "fixtures.h"
#include "models/content_type_helper.h"
#include "models/packed_metadata.h"
#include "models/plex_filter.h"
#include "models/plex_first_character.h"
#include "models/plex_hub.h"
#include "models/plex_library.h"
#include "models/plex_metadata.h"
#include "models/plex_playlist.h"
#include "models/plex_sort.h"
#include "models/record_read_error.h"

#include <limits>

using nlohmann::json;

namespace {

// A minimal valid item with `patch` merged over it; a null in the patch removes the key.
json item(const QString& patch = QStringLiteral("{}")) {
  // These four keys are the base a plain read needs. The tests that patch key, type or title to
  // null rely on each of those being required on its own.
  json base = {{"ratingKey", "1"}, {"key", "/library/metadata/1"}, {"type", "movie"}, {"title", "Heat"}};
  // A merge patch works on objects, so an array in the patch replaces the old one whole. A null at
  // the top level therefore reaches the reader as a missing key, while a null inside an array
  // entry, such as {"image":null}, arrives as a real null.
  base.merge_patch(parse(patch));
  return base;
}

}  // namespace

// Qt Test calls each private slot as one test. A slot whose name ends in _data is not a test
// itself: it fills the table for the slot of the same name, which then runs once per row. Renaming
// one of such a pair without the other breaks the link.
class TestItemRecords : public QObject {
  Q_OBJECT
 private slots:
  // Server answers stored as fixtures cover the common path here. Most other slots build small
  // items from patches, so that one odd value can be tested at a time.
  void readsMovieDetailWithArtworkExtras();
  void readsShowSeasonAndEpisode();
  void artworkExtras_data();
  void artworkExtras();
  void numbersAreReadByKind();
  void repeatedTextsReadAsGiven();
  void countsAsTextAndIdsAsNumbers();
  void wrongTypesFailTheRead_data();
  void wrongTypesFailTheRead();
  void derivedTitlesAndKinds_data();
  void derivedTitlesAndKinds();
  void posterImages_data();
  void posterImages();
  void spoilers_data();
  void spoilers();
  void writtenItemReadsBackEqual();
  void packedItemUnpacksEqual();
  void absentAndEmptyStayApart();
  void copiesKeepUngivenFields();
  void contentRatingsAndLibraryIcons_data();
  void contentRatingsAndLibraryIcons();
  void hubsFromAHomeAnswer();
  void hubItemsAndCounts();
  void hubMoreFlag_data();
  void hubMoreFlag();
  void librariesAndTheirKeys();
  void playlists();
  void sortsFiltersAndLetters();
};

void TestItemRecords::readsMovieDetailWithArtworkExtras() {
  // The entry can't be const, because the reader with images changes it. The plain read has to
  // come first: once clearLogo is in the entry, fromJson would pick it up too and the check for an
  // absent logo would fail.
  json entry = firstItem("movie.json");
  const PlexMetadata plain = PlexMetadata::fromJson(entry);
  QVERIFY(!plain.imdbRating && !plain.tmdbId && !plain.clearLogo && !plain.serverId && !plain.serverName);

  // The second read of the same entry adds what the plain one leaves out: the logo from the image
  // list, the rating from the rating list and the id from the guid list.
  const PlexMetadata m = PlexMetadata::fromJsonWithImages(entry);
  QCOMPARE(m.ratingKey, QString("1001"));
  QCOMPARE(m.key, QString("/library/metadata/1001"));
  QCOMPARE(m.title, QString("The Shawshank Redemption"));
  QCOMPARE(m.titleSort, opt("Shawshank Redemption"));
  QCOMPARE(m.studio, opt("Castle Rock Entertainment"));
  QCOMPARE(m.year, std::optional<qint64>(1994));
  QCOMPARE(m.duration, std::optional<qint64>(8520000));
  QCOMPARE(m.viewOffset, std::optional<qint64>(120000));
  QCOMPARE(m.rating, std::optional<double>(9.1));
  QCOMPARE(m.librarySectionID, std::optional<qint64>(1));
  QCOMPARE(m.editionTitle, opt("Director's Cut"));
  QCOMPARE(formatContentRating(m.contentRating), QString("R"));
  QVERIFY(m.role);
  QCOMPARE(m.role->size(), 2);
  QCOMPARE(m.role->at(0).tag, QString("Tim Robbins"));
  QCOMPARE(m.role->at(0).role, opt("Andy Dufresne"));
  QCOMPARE(m.role->at(1).count, std::optional<qint64>(12));
  // A role entry may lack its optional parts without failing the read. The write test relies on
  // this same missing tagKey to see a null written.
  QVERIFY(!m.role->at(1).tagKey);

  // Each of these three values is searched for in a list of the answer. The search rules are
  // tested one by one in artworkExtras.
  QCOMPARE(m.clearLogo, opt("/library/metadata/1001/clearLogo/1700000000"));
  QCOMPARE(m.imdbRating, std::optional<double>(9.3));
  QCOMPARE(m.tmdbId, opt("278"));
  // The reader wrote the logo into the entry it was given.
  QVERIFY(entry["clearLogo"] == "/library/metadata/1001/clearLogo/1700000000");
  QCOMPARE(m.mediaType(), PlexMediaType::movie);
  QVERIFY(m.isMovie() && m.isVideoContent() && !m.isMusicContent());
}

void TestItemRecords::readsShowSeasonAndEpisode() {
  // One answer holds both records, the show at index 0 and its season at index 1, so reordering
  // the fixture breaks these reads.
  const json answer = fixture("show_and_season.json");
  const PlexMetadata show = PlexMetadata::fromJson(answer["MediaContainer"]["Metadata"][0]);
  const PlexMetadata season = PlexMetadata::fromJson(answer["MediaContainer"]["Metadata"][1]);
  const PlexMetadata episode = PlexMetadata::fromJson(firstItem("episode.json"));

  QCOMPARE(show.mediaType(), PlexMediaType::show);
  QCOMPARE(show.leafCount, std::optional<qint64>(62));
  QCOMPARE(show.viewedLeafCount, std::optional<qint64>(20));
  QCOMPARE(show.childCount, std::optional<qint64>(5));
  // A show uses its own title and has no subtitle. The season and the episode below move their own
  // title to the subtitle and put the show's name first.
  QCOMPARE(show.displayTitle(), QString("Breaking Bad"));
  QVERIFY(!show.displaySubtitle());

  QCOMPARE(season.mediaType(), PlexMediaType::season);
  QCOMPARE(season.displayTitle(), QString("Breaking Bad"));
  QCOMPARE(season.displaySubtitle(), opt("Season 5"));
  QCOMPARE(season.index, std::optional<qint64>(5));

  QCOMPARE(episode.mediaType(), PlexMediaType::episode);
  QCOMPARE(episode.displayTitle(), QString("Breaking Bad"));
  QCOMPARE(episode.displaySubtitle(), opt("Ozymandias"));
  QCOMPARE(episode.parentIndex, std::optional<qint64>(5));
  QCOMPARE(episode.index, std::optional<qint64>(14));
  QCOMPARE(episode.grandparentRatingKey, opt("2000"));
  QCOMPARE(episode.audienceRating, std::optional<double>(10.0));
  QCOMPARE(episode.grandparentTheme, opt("/library/metadata/2000/theme/1700000000"));
  QCOMPARE(formatContentRating(episode.contentRating), QString("TV-MA"));
}

// In the expected columns an empty text and 0.0 both stand for an absent value, and the test turns
// them back into one. Rows that must fail still fill these columns, because QFETCH reads each of
// them before the outcome is looked at.
void TestItemRecords::artworkExtras_data() {
  QTest::addColumn<QString>("patch");
  QTest::addColumn<bool>("fails");
  QTest::addColumn<QString>("clearLogo");
  QTest::addColumn<double>("imdb");  // 0 = none
  QTest::addColumn<QString>("tmdb");

  // The walk passes over the coverArt entry because of its type and over the 5 because it is no
  // object, then takes "/logo". The later "/b" must not replace it.
  QTest::newRow("logo is the first clearLogo entry")
      << R"({"Image":[{"type":"coverArt","url":"/a"},5,{"type":"clearLogo","url":"/logo"},{"type":"clearLogo","url":"/b"}]})"
      << false << "/logo" << 0.0 << "";
  // An entry without a url ends with nothing to write, so a clearLogo already present in the item
  // stays as it was.
  QTest::newRow("logo without url leaves nothing")
      << R"({"Image":[{"type":"clearLogo"}],"clearLogo":"/kept"})" << false << "/kept" << 0.0 << "";
  // The first imdb entry has the text "9.0" and is passed over, the null image and the themoviedb
  // entry do not match, and the last entry gives 8, read as 8.0. A reader that stopped at the
  // first imdb entry would find no rating.
  QTest::newRow("a text rating value is skipped and the walk goes on")
      << R"({"Rating":[{"image":"imdb://image.rating","value":"9.0"},{"image":null,"value":7},)"
         R"({"image":"themoviedb://image.rating","value":8.4},{"image":"imdb://image.rating","value":8}]})"
      << false << "" << 8.0 << "";
  QTest::newRow("tmdb after imdb")
      << R"({"Guid":[{"id":"imdb://tt0111161"},"x",{"id":null},{"id":"tmdb://278"},{"id":"tmdb://1"}]})" << false << ""
      << 0.0 << "278";
  QTest::newRow("null lists are fine") << R"({"Image":null,"Rating":null,"Guid":null})" << false << "" << 0.0 << "";
  // From here on the rows must throw. Stray entries inside a list are tolerated, but a list field
  // that holds something other than a list fails the whole item.
  QTest::newRow("Image not a list") << R"({"Image":{"type":"clearLogo"}})" << true << "" << 0.0 << "";
  QTest::newRow("Rating not a list") << R"({"Rating":"imdb"})" << true << "" << 0.0 << "";
  QTest::newRow("Guid not a list") << R"({"Guid":5})" << true << "" << 0.0 << "";
  // A null image is skipped, yet a number in its place throws. The same holds for the url in the
  // next row: missing is accepted, a wrong type is not.
  QTest::newRow("rating image not text") << R"({"Rating":[{"image":5,"value":1}]})" << true << "" << 0.0 << "";
  QTest::newRow("logo url not text") << R"({"Image":[{"type":"clearLogo","url":7}]})" << true << "" << 0.0 << "";
}

void TestItemRecords::artworkExtras() {
  QFETCH(QString, patch);
  QFETCH(bool, fails);
  QFETCH(QString, clearLogo);
  QFETCH(double, imdb);
  QFETCH(QString, tmdb);
  // Built afresh for each row, since the reader may write into it and must not pass a logo on to
  // the next row.
  json entry = item(patch);
  if (fails) {
    QVERIFY_THROWS_EXCEPTION(RecordReadError, PlexMetadata::fromJsonWithImages(entry));
    // Leaves before the comparisons, as the expected values of a failing row mean nothing.
    return;
  }
  const PlexMetadata m = PlexMetadata::fromJsonWithImages(entry);
  // opt turns the empty column into nullopt, so a row with "" demands an absent logo. A logo that
  // is present but empty could not be expected through this table.
  QCOMPARE(m.clearLogo, opt(clearLogo));
  // Since 0.0 marks "none", a row cannot expect a real rating of zero.
  QCOMPARE(m.imdbRating, imdb == 0.0 ? std::nullopt : std::optional<double>(imdb));
  QCOMPARE(m.tmdbId, opt(tmdb));
}

void TestItemRecords::numbersAreReadByKind() {
  // Whole-number fields accept a JSON real and drop its fraction, so 1999.7 becomes 1999. Real
  // fields accept a whole number, so 9 becomes 9.0.
  const PlexMetadata m = PlexMetadata::fromJson(
      item(R"({"year":1999.7,"viewOffset":-5.9,"rating":9,"userRating":7.5,"duration":null,"summary":null})"));
  QCOMPARE(m.year, std::optional<qint64>(1999));
  QCOMPARE(m.viewOffset, std::optional<qint64>(-5));  // truncated toward zero
  QCOMPARE(m.rating, std::optional<double>(9.0));
  QCOMPARE(m.userRating, std::optional<double>(7.5));
  QVERIFY(!m.duration);
  QVERIFY(!m.summary);
  QVERIFY(!m.addedAt);
  QVERIFY(!m.role);
  // An empty list is a value of its own: "Role":[] must be read as a present list with no entries,
  // not as the absent role checked just above.
  QCOMPARE(PlexMetadata::fromJson(item(R"({"Role":[]})")).role, std::optional<QList<PlexRole>>(QList<PlexRole>()));
}

// Real servers send some counts as text and some ids as numbers.
// A listing repeats a few texts (type, content rating, studio) across its items, and the reader
// shares equal ones: every item must still read its own, through values that come and go,
// empty texts and the same text in another field.
void TestItemRecords::repeatedTextsReadAsGiven() {
  // Six entries with repeats and one empty text. At i = 0 and i = 3 the rating is us/PG-13, with
  // other values in between, so an equal text returns after it has been replaced.
  const QStringList ratings{"us/PG-13", "us/R", "", "us/PG-13", "de/12", "us/R"};
  for (int i = 0; i < 300; ++i) {
    const QString rating = ratings[i % ratings.size()];
    // With 97 studios over 300 rounds, "Studio 0" appears at i = 0, 97, 194 and 291. Each return
    // comes after 96 other studios have passed.
    const QString studio = QStringLiteral("Studio %1").arg(i % 97);  // more values than are kept at once
    const QString type = i % 3 ? QStringLiteral("movie") : QStringLiteral("episode");
    // The rating is also put into subtype through the second %2. Two fields of one item then hold
    // equal text, and sharing must not make one of them read the other's earlier value.
    const PlexMetadata m = PlexMetadata::fromJson(item(
        QStringLiteral(R"({"type":"%1","contentRating":"%2","studio":"%3","subtype":"%2"})").arg(type, rating, studio)));
    QCOMPARE(m.type, type);
    // Written as a full optional instead of through opt, because the empty rating at i = 2 must
    // come back present and empty. opt would expect it to be absent.
    QCOMPARE(m.contentRating, std::optional<QString>(rating));
    QCOMPARE(m.subtype, std::optional<QString>(rating));
    QCOMPARE(m.studio, std::optional<QString>(studio));
  }
}

void TestItemRecords::countsAsTextAndIdsAsNumbers() {
  // Ids are kept as text, so the number 1001 becomes "1001". Counts are kept as numbers, so the
  // text "3" becomes 3, and a minus sign in text is accepted, as "-2" shows.
  const PlexMetadata m = PlexMetadata::fromJson(item(
      R"({"ratingKey":1001,"parentRatingKey":20,"grandparentRatingKey":"10","childCount":"3","year":"1999",)"
      R"("librarySectionID":"-2","Role":[{"id":"7","tag":"Al"}]})"));
  QCOMPARE(m.ratingKey, QString("1001"));
  QCOMPARE(m.parentRatingKey, opt("20"));
  QCOMPARE(m.grandparentRatingKey, opt("10"));
  QCOMPARE(m.childCount, std::optional<qint64>(3));
  QCOMPARE(m.year, std::optional<qint64>(1999));
  QCOMPARE(m.librarySectionID, std::optional<qint64>(-2));
  QCOMPARE(m.role->at(0).id, std::optional<qint64>(7));

  // The other records need the same tolerance: a playlist id and a library key sent as numbers
  // become text, and counts sent as text become numbers.
  const PlexPlaylist p = PlexPlaylist::fromJson(json::parse(
      R"({"ratingKey":90,"key":"/playlists/90/items","type":"playlist","title":"Mine","smart":false,)"
      R"("playlistType":"video","leafCount":"4"})"));
  QCOMPARE(p.ratingKey, QString("90"));
  QCOMPARE(p.leafCount, std::optional<qint64>(4));
  QCOMPARE(PlexLibrary::fromJson(json::parse(R"({"key":2,"title":"TV","type":"show"})")).key, QString("2"));
  QCOMPARE(PlexFirstCharacter::fromJson(json::parse(R"({"key":"A","title":"A","size":"12"})")).size, 12);
}

void TestItemRecords::wrongTypesFailTheRead_data() {
  QTest::addColumn<QString>("patch");
  // An id may be text or a whole number. A fraction or a flag is refused, as there is no single
  // text form that would match the id used elsewhere.
  QTest::newRow("ratingKey as real") << R"({"ratingKey":1001.5})";
  QTest::newRow("ratingKey as flag") << R"({"ratingKey":true})";
  QTest::newRow("missing key") << R"({"key":null})";
  QTest::newRow("missing type") << R"({"type":null})";
  QTest::newRow("missing title") << R"({"title":null})";
  // Text is accepted for a whole number if all of it is one. "1999" passes in
  // countsAsTextAndIdsAsNumbers, while words, a fraction, a leading space and an empty text all
  // throw here.
  QTest::newRow("year as words") << R"({"year":"nineteen"})";
  QTest::newRow("year as real text") << R"({"year":"1999.5"})";
  QTest::newRow("year as padded text") << R"({"year":" 1999"})";
  QTest::newRow("year as empty text") << R"({"year":""})";
  // The largest signed 64-bit value is 9223372036854775807, which has 19 digits. This text has 20,
  // so the read must throw instead of wrapping to a wrong number.
  QTest::newRow("count beyond 64 bits as text") << R"({"addedAt":"99999999999999999999"})";
  // The tolerance for numbers sent as text covers whole-number fields and not this real one. In
  // the "Rating" list the same kind of text is skipped instead of failing the item.
  QTest::newRow("rating as text") << R"({"rating":"9.1"})";
  QTest::newRow("viewCount as flag") << R"({"viewCount":true})";
  QTest::newRow("summary as number") << R"({"summary":5})";
  QTest::newRow("type as number") << R"({"type":1})";
  QTest::newRow("contentRating as number") << R"({"contentRating":13})";
  QTest::newRow("guid as list") << R"({"guid":["plex://movie/1"]})";
  // Roles are stricter than the image, rating and guid lists: one bad entry, whether a plain text,
  // an object without a tag or an id in words, fails the whole item.
  QTest::newRow("Role as object") << R"({"Role":{"tag":"Tim Robbins"}})";
  QTest::newRow("Role without tag") << R"({"Role":[{"id":1,"role":"Andy"}]})";
  QTest::newRow("Role entry not an object") << R"({"Role":["Tim Robbins"]})";
  QTest::newRow("role id as words") << R"({"Role":[{"id":"one","tag":"Tim Robbins"}]})";
  // The parser holds 1e300 as a double. Casting it to a 64-bit integer is undefined in C++, so the
  // range has to be checked before the fraction is cut.
  QTest::newRow("number beyond 64 bits") << R"({"addedAt":1e300})";
}

void TestItemRecords::wrongTypesFailTheRead() {
  QFETCH(QString, patch);
  QVERIFY_THROWS_EXCEPTION(RecordReadError, PlexMetadata::fromJson(item(patch)));
  // A record must be a JSON object at its root. This check does not depend on the row and simply
  // repeats with each one.
  QVERIFY_THROWS_EXCEPTION(RecordReadError, PlexMetadata::fromJson(json::array()));
}

void TestItemRecords::derivedTitlesAndKinds_data() {
  QTest::addColumn<QString>("patch");
  QTest::addColumn<QString>("displayTitle");
  QTest::addColumn<QString>("displaySubtitle");
  // The enum travels through the table as an int, so it needs no registration with Qt's type
  // system.
  QTest::addColumn<int>("mediaType");
  QTest::addColumn<bool>("isVideo");
  // A movie shows its own title even when parent titles are present, so the "x" and "y" given here
  // must appear nowhere.
  QTest::newRow("movie") << R"({"type":"movie","title":"Heat","parentTitle":"x","grandparentTitle":"y"})" << "Heat"
                         << "" << int(PlexMediaType::movie) << true;
  // The kind is matched without regard to case: "Episode" counts as an episode.
  QTest::newRow("episode, any case")
      << R"({"type":"Episode","title":"Pilot","grandparentTitle":"Lost"})" << "Lost" << "Pilot"
      << int(PlexMediaType::episode) << true;
  // With no show to name, the episode's title moves up to the main line. The subtitle is then
  // absent, so that "Pilot" is not shown twice.
  QTest::newRow("episode without show") << R"({"type":"episode","title":"Pilot"})" << "Pilot" << ""
                                        << int(PlexMediaType::episode) << true;
  QTest::newRow("season with only its show as parent")
      << R"({"type":"season","title":"Season 1","parentTitle":"Lost"})" << "Lost" << "Season 1"
      << int(PlexMediaType::season) << true;
  // The grandparent title wins over the parent title when both exist, so "G" is shown and "P" is
  // not. The row before shows the fallback to the parent.
  QTest::newRow("season with grandparent") << R"({"type":"season","title":"S1","parentTitle":"P","grandparentTitle":"G"})"
                                           << "G" << "S1" << int(PlexMediaType::season) << true;
  // An unlisted type still reads without error. It maps to unknown and keeps its title, so a new
  // server type does not fail the item.
  QTest::newRow("folder is unknown") << R"({"type":"folder","title":"Specials"})" << "Specials" << ""
                                     << int(PlexMediaType::unknown) << false;
  QTest::newRow("album is music") << R"({"type":"album","title":"Kind of Blue"})" << "Kind of Blue" << ""
                                  << int(PlexMediaType::album) << false;
  QTest::newRow("collection") << R"({"type":"collection","title":"Trilogy"})" << "Trilogy" << ""
                              << int(PlexMediaType::collection) << false;
}

void TestItemRecords::derivedTitlesAndKinds() {
  QFETCH(QString, patch);
  QFETCH(QString, displayTitle);
  QFETCH(QString, displaySubtitle);
  QFETCH(int, mediaType);
  QFETCH(bool, isVideo);
  const PlexMetadata m = PlexMetadata::fromJson(item(patch));
  QCOMPARE(m.displayTitle(), displayTitle);
  QCOMPARE(m.displaySubtitle(), opt(displaySubtitle));
  QCOMPARE(int(m.mediaType()), mediaType);
  QCOMPARE(m.isVideoContent(), isVideo);
  // Expected values come from the kind, which saves two columns. Album is the one music kind in
  // the table, so a row with another kind that counts as music would need this line widened.
  QCOMPARE(m.isMusicContent(), m.mediaType() == PlexMediaType::album);
  QCOMPARE(m.isCollection(), m.mediaType() == PlexMediaType::collection);
}

void TestItemRecords::posterImages_data() {
  QTest::addColumn<QString>("patch");
  QTest::addColumn<int>("mode");
  QTest::addColumn<bool>("mixed");
  QTest::addColumn<QString>("poster");
  QTest::addColumn<bool>("wide");
  // Four different paths, so that the path returned tells which field it came from.
  const QString episode =
      R"({"type":"episode","thumb":"/ep","art":"/art","parentThumb":"/season","grandparentThumb":"/show"})";
  const auto series = int(EpisodePosterMode::seriesPoster);
  const auto season = int(EpisodePosterMode::seasonPoster);
  const auto thumbnail = int(EpisodePosterMode::episodeThumbnail);
  QTest::newRow("episode, series poster") << episode << series << false << "/show" << false;
  QTest::newRow("episode, season poster") << episode << season << false << "/season" << false;
  QTest::newRow("episode, thumbnail") << episode << thumbnail << false << "/ep" << true;
  // Season mode finds neither a season nor a show image and falls back to the episode's own thumb.
  // The shape stays narrow, because it follows the mode and not the image found.
  QTest::newRow("episode, season poster, no parents") << R"({"type":"episode","thumb":"/ep"})" << season << false
                                                       << "/ep" << false;
  // The order of fallback in season mode is season, then show, then the episode itself. Here the
  // middle step applies and "/ep" is not reached.
  QTest::newRow("episode, season poster, show only")
      << R"({"type":"episode","thumb":"/ep","grandparentThumb":"/show"})" << season << false << "/show" << false;
  // Outside a mixed hub a season uses its show's poster, even though the mode asks for thumbnails
  // and the season has a thumb.
  QTest::newRow("season in its show") << R"({"type":"season","thumb":"/s","art":"/art","grandparentThumb":"/show"})"
                                      << thumbnail << false << "/show" << false;
  // The same season with the mixed flag set changes both answers: the wide art replaces the
  // poster.
  QTest::newRow("season in a mixed hub") << R"({"type":"season","thumb":"/s","art":"/art","grandparentThumb":"/show"})"
                                         << thumbnail << true << "/art" << true;
  QTest::newRow("season without show thumb") << R"({"type":"season","thumb":"/s"})" << series << true << "/s" << false;
  QTest::newRow("movie in a mixed hub") << R"({"type":"movie","thumb":"/m","art":"/art"})" << thumbnail << true
                                        << "/art" << true;
  // Without art the movie falls back to its thumb but still reports the wide shape. The caller
  // must therefore be ready to fit a poster into a wide frame.
  QTest::newRow("movie in a mixed hub, no art") << R"({"type":"movie","thumb":"/m"})" << thumbnail << true << "/m"
                                                << true;
  QTest::newRow("show elsewhere") << R"({"type":"show","thumb":"/sh","art":"/art"})" << thumbnail << false << "/sh"
                                  << false;
  // A clip has art and sits in a mixed hub, yet keeps its own thumb and the narrow shape. The
  // switch to art does not extend to this type.
  QTest::newRow("clip in a mixed hub") << R"({"type":"clip","thumb":"/c","art":"/art"})" << thumbnail << true << "/c"
                                       << false;
}

void TestItemRecords::posterImages() {
  QFETCH(QString, patch);
  QFETCH(int, mode);
  QFETCH(bool, mixed);
  QFETCH(QString, poster);
  QFETCH(bool, wide);
  const PlexMetadata m = PlexMetadata::fromJson(item(patch));
  // Image and shape are asked with the same mode and mixed flag. Passing different values to the
  // two calls could pair an image with the wrong frame.
  QCOMPARE(m.posterThumb(EpisodePosterMode(mode), mixed), opt(poster));
  QCOMPARE(m.usesWideAspectRatio(EpisodePosterMode(mode), mixed), wide);
}

void TestItemRecords::spoilers_data() {
  QTest::addColumn<QString>("patch");
  QTest::addColumn<bool>("hidden");
  // The offsets are milliseconds: 3540000 is 59 minutes, just under half of 7200000, so the
  // episode stays hidden. The next row has exactly half and is shown, so the limit itself counts
  // as far enough.
  QTest::newRow("unwatched at 59 of 120 minutes")
      << R"({"type":"episode","viewOffset":3540000,"duration":7200000})" << true;
  QTest::newRow("unwatched at 60 of 120 minutes")
      << R"({"type":"episode","viewOffset":3600000,"duration":7200000})" << false;
  QTest::newRow("unwatched, never started") << R"({"type":"episode","duration":7200000})" << true;
  // Progress cannot be worked out without a duration, so the episode is treated as unwatched and
  // hidden despite an hour of offset.
  QTest::newRow("unwatched, no duration") << R"({"type":"episode","viewOffset":3600000})" << true;
  QTest::newRow("watched") << R"({"type":"episode","viewCount":1})" << false;
  // When leaf counts are present they decide alone: 0 of 1 viewed means unwatched, although
  // viewCount is 3.
  QTest::newRow("leaf counts say unwatched, viewCount ignored")
      << R"({"type":"episode","viewCount":3,"leafCount":1,"viewedLeafCount":0})" << true;
  QTest::newRow("leaf counts say watched") << R"({"type":"episode","leafCount":1,"viewedLeafCount":1})" << false;
  // This show has no views at all, which would hide an episode. The type is what keeps it visible.
  QTest::newRow("a show is never hidden") << R"({"type":"show"})" << false;
}

void TestItemRecords::spoilers() {
  QFETCH(QString, patch);
  QFETCH(bool, hidden);
  QCOMPARE(PlexMetadata::fromJson(item(patch)).shouldHideSpoiler(), hidden);
}

void TestItemRecords::writtenItemReadsBackEqual() {
  json entry = firstItem("movie.json");
  // The server fields are filled in so that the checks below can prove that writing leaves them
  // out.
  const PlexMetadata original =
      PlexMetadata::fromJsonWithImages(entry).withServer(QString("srv"), QString("Living Room"));
  const nlohmann::ordered_json written = original.toJson();
  // Absent fields are written as nulls, so the count does not depend on the item. Adding a field
  // to the written form changes this number, and the first and last keys below pin the order.
  QCOMPARE(written.size(), 50u);
  QCOMPARE(written.begin().key(), std::string("ratingKey"));
  QCOMPARE((--written.end()).key(), std::string("editionTitle"));
  QVERIFY(written["grandparentTitle"].is_null());  // nulls are written
  QVERIFY(written["Role"][1]["tagKey"].is_null());
  QVERIFY(!written.contains("serverId") && !written.contains("imdbRating") && !written.contains("tmdbId"));

  // Four fields are lost on purpose when writing: the two found in lists and the two about the
  // server. clearLogo is written, so it must stay in the expected record.
  PlexMetadata expected = original;
  expected.imdbRating = std::nullopt;
  expected.tmdbId = std::nullopt;
  expected.serverId = std::nullopt;
  expected.serverName = std::nullopt;
  QVERIFY(PlexMetadata::fromJson(written) == expected);
  // Going through text as well checks that numbers and strings survive being dumped and parsed,
  // not just passed on in memory.
  QVERIFY(PlexMetadata::fromJson(json::parse(written.dump())) == expected);
}

// Lists keep their items packed: every field comes back as it was, absent ones absent.
void TestItemRecords::packedItemUnpacksEqual() {
  json entry = firstItem("movie.json");
  PlexMetadata full = PlexMetadata::fromJsonWithImages(entry).withServer(QString("srv"), QString("Living Room"));
  full.guid = QString("plex://movie/1");
  full.audienceRating = 8.25;
  full.ratingImage = QString("imdb://image.rating");
  full.audienceRatingImage = QString("rottentomatoes://image.rating.upright");
  full.originallyAvailableAt = QString("1994-09-23");
  full.art = QString("/art");
  full.addedAt = 1;
  full.updatedAt = 2;
  full.lastViewedAt = 3;
  // Outside ASCII the number of characters differs from the number of encoded bytes, so a length
  // counted in the wrong unit would cut or shift the fields that follow.
  full.grandparentTitle = QString("Ünïcödé ✓ 日本");
  full.grandparentThumb = QString("/gpt");
  full.grandparentArt = QString("/gpa");
  full.grandparentRatingKey = QString("7");
  full.parentTitle = QString("Season 1");
  full.parentThumb = QString("/pt");
  full.parentRatingKey = QString("8");
  full.parentIndex = 1;
  // A negative number makes sure that the sign survives packing.
  full.index = -4;
  full.grandparentTheme = QString("/theme");
  // A zero, like the empty subtitleLanguage below, must come back as present. Packing that left
  // out "empty-looking" values would lose both.
  full.viewCount = 0;
  full.leafCount = 10;
  full.viewedLeafCount = 9;
  full.childCount = 2;
  full.audioLanguage = QString("fr");
  full.subtitleLanguage = QString("");
  full.playlistItemID = 11;
  full.playQueueItemID = 12;
  full.librarySectionTitle = QString("Movies");
  full.userRating = 7.5;
  full.tagline = QString("t").repeated(300);  // longer than a one-byte length
  full.originalTitle = QString("Original");
  full.subtype = QString("trailer");
  full.extraType = 1;
  // These fields come from the fixture and not from the lines above. If the fixture lost one, the
  // round trip would still pass without having tested it, so their presence is checked first.
  QVERIFY(full.role && full.imdbRating && full.tmdbId && full.clearLogo && full.summary);
  QVERIFY(PackedMetadata::unpack(PackedMetadata::pack(full)) == full);

  PlexMetadata sparse;
  sparse.ratingKey = QString("1");
  sparse.title = QString("Heat");
  sparse.role = QList<PlexRole>{};  // an empty list stays a list
  const QByteArray packed = PackedMetadata::pack(sparse);
  QVERIFY(PackedMetadata::unpack(packed) == sparse);
  // Two short texts and an empty list must stay small, which holds only if the many absent fields
  // cost next to nothing.
  QVERIFY(packed.size() < 100);
  // Cut bytes give an empty record, never a half-read one.
  QVERIFY(PackedMetadata::unpack(packed.left(packed.size() - 3)) == PlexMetadata());
}

// Optional fields keep "absent" as a value the field never takes: a present empty text, a null
// text given as a value and a NaN that arithmetic made must all stay present.
void TestItemRecords::absentAndEmptyStayApart() {
  // The patch takes "art" out of the item, while "thumb" stays as an empty text. One read thus
  // gives both cases to compare.
  const PlexMetadata read = PlexMetadata::fromJson(item(R"({"thumb": "", "art": null, "summary": "x"})"));
  QVERIFY(read.thumb.has_value() && read.thumb->isEmpty());
  QVERIFY(!read.art.has_value());
  QVERIFY(read.thumb != read.art);
  // Writing turns the absent art into a null and the thumb into "". Reading back must map the null
  // to absent and leave the empty text present, or the two records differ.
  QCOMPARE(PlexMetadata::fromJson(read.toJson()), read);
  QCOMPARE(PackedMetadata::unpack(PackedMetadata::pack(read)), read);

  PlexMetadata given;
  given.guid = QString();  // a null text given as a value is the empty text
  QVERIFY(given.guid.has_value() && !given.guid->isNull());
  // NaN does not compare equal to itself, so the check asks for presence and not for the value.
  given.userRating = std::numeric_limits<double>::quiet_NaN();
  QVERIFY(given.userRating.has_value());
  given.viewOffset = 0;
  QVERIFY(given.viewOffset.has_value() && !given.viewCount.has_value());
  // Conversion to a standard optional must carry the presence over, not just the text, as other
  // code may hold the field in that form.
  const std::optional<QString> asStd = given.guid;
  QVERIFY(asStd && asStd->isEmpty());
  // Assigning an empty optional clears the field again, unlike the null text assigned earlier,
  // which counted as a value.
  given.guid = std::optional<QString>();
  QVERIFY(!given.guid && given.guid == std::nullopt);
}

void TestItemRecords::copiesKeepUngivenFields() {
  const PlexMetadata m = PlexMetadata::fromJson(item()).withServer(QString("srv"), QString("Den"));
  // The global key joins server and item as "srv:1", which keeps equal ids of two servers apart.
  // Without a server it is the bare id.
  QCOMPARE(m.globalKey(), QString("srv:1"));
  QCOMPARE(PlexMetadata::fromJson(item()).globalKey(), QString("1"));

  // In copyWith an empty optional means "not given", so the server id is kept and cannot be
  // cleared this way. The designated names have to follow the order in which the struct declares
  // them.
  const PlexMetadata same = m.copyWith({.serverId = std::nullopt, .viewOffset = 5000});
  QCOMPARE(same.serverId, opt("srv"));
  QCOMPARE(same.serverName, opt("Den"));
  QCOMPARE(same.viewOffset, std::optional<qint64>(5000));
  QCOMPARE(m.withUserRating(8.0).userRating, std::optional<double>(8.0));
  QCOMPARE(m.withViewOffset(42).viewOffset, std::optional<qint64>(42));
  // The with and copy methods return new records, so the source still has no offset after three of
  // them ran.
  QVERIFY(!m.viewOffset);
}

void TestItemRecords::contentRatingsAndLibraryIcons_data() {
  QTest::addColumn<QString>("rating");
  QTest::addColumn<QString>("formatted");
  QTest::newRow("region prefix") << "us/PG-13" << "PG-13";
  QTest::newRow("upper-case region") << "DE/16" << "16";
  // A region of three letters is cut off like one of two, and in either case of letters, as
  // "DE/16" shows.
  QTest::newRow("three letters") << "gbr/15" << "15";
  QTest::newRow("plain") << "TV-MA" << "TV-MA";
  // With nothing behind the slash there is no rating to show, so the text is returned whole. In
  // "us/ " a blank follows the slash: the region is cut off first, then trimming leaves an empty
  // text.
  QTest::newRow("nothing after the slash") << "gb/" << "gb/";
  QTest::newRow("empty") << "" << "";
  QTest::newRow("blank") << "  " << "";
  QTest::newRow("blank after the region") << "us/ " << "";
  QTest::newRow("padded") << " TV-14 " << "TV-14";
}

void TestItemRecords::contentRatingsAndLibraryIcons() {
  QFETCH(QString, rating);
  QFETCH(QString, formatted);
  // opt hands the "empty" row over as an absent rating, while the blank row arrives as real text
  // and has to be trimmed.
  QCOMPARE(formatContentRating(opt(rating)), formatted);
  QCOMPARE(formatContentRating(std::nullopt), QString());

  // The icons are code points in Unicode's private use area, so they show the intended picture
  // only in a font that defines them. "Movie" with a capital checks that case does not matter
  // here.
  QCOMPARE(ContentTypeHelper::getLibraryIcon("Movie"), QChar(0xE404));
  QCOMPARE(ContentTypeHelper::getLibraryIcon("show"), QChar(0xE63B));
  QCOMPARE(ContentTypeHelper::getLibraryIcon("artist"), QChar(0xE405));
  QCOMPARE(ContentTypeHelper::getLibraryIcon("photo"), QChar(0xE432));
  QCOMPARE(ContentTypeHelper::getLibraryIcon("mixed"), QChar(0xE2C7));
}

void TestItemRecords::hubsFromAHomeAnswer() {
  const json answer = fixture("hubs.json");
  const PlexHub continueWatching = PlexHub::fromJson(answer["MediaContainer"]["Hub"][0]);
  QCOMPARE(continueWatching.title, QString("Continue Watching"));
  QCOMPARE(continueWatching.key, QString("/hubs/home/continueWatching"));
  QCOMPARE(continueWatching.type, QString("mixed"));
  QCOMPARE(continueWatching.hubIdentifier, opt("home.continue"));
  QCOMPARE(continueWatching.size, 2);
  QVERIFY(continueWatching.more);
  QCOMPARE(continueWatching.items.size(), 2);
  QCOMPARE(continueWatching.items[1].displayTitle(), QString("Breaking Bad"));
  // The server is not part of a hub's JSON, so it is absent after a plain read.
  QVERIFY(!continueWatching.serverId);

  const PlexHub recent = PlexHub::fromJson(answer["MediaContainer"]["Hub"][1]);
  QCOMPARE(recent.size, 2);  // no "size": the items read
  QVERIFY(!recent.more);
  QCOMPARE(recent.items[0].type, QString("show"));    // a directory with counts
  QCOMPARE(recent.items[1].type, QString("folder"));  // one without
}

void TestItemRecords::hubItemsAndCounts() {
  // Six entries cover the cases: three valid or nearly valid items, a plain text, a directory
  // without a type and one with a type.
  const json hub = json::parse(R"({
    "Metadata": [
      {"ratingKey":"1","key":"/library/metadata/1","type":"movie","title":"A"},
      {"ratingKey":"2","key":"/library/metadata/2","type":"movie"},
      {"ratingKey":"3","key":"/library/metadata/3","type":"movie","title":"C"},
      "not an item"
    ],
    "Directory": [
      {"ratingKey":"4","key":"/library/metadata/4/children","title":"D","childCount":2},
      {"ratingKey":"5","key":"/library/metadata/5","title":"E","type":"collection","leafCount":3}
    ]})");
  const PlexHub h = PlexHub::fromJson(hub);
  QCOMPARE(h.items.size(), 4);  // the entry without a title is dropped
  // With no "size" given, the count is taken after dropping the untitled entry and the text: 6
  // entries leave 4.
  QCOMPARE(h.size, 4);
  QStringList order;
  for (const auto& i : h.items) order << i.ratingKey + "/" + i.type;
  // Metadata entries come before Directory entries, each in the order given. Entry 4 has no type,
  // and its childCount makes it a show, while entry 5 keeps its stated type although it has a
  // leafCount.
  QCOMPARE(order, QStringList({"1/movie", "3/movie", "4/show", "5/collection"}));
  QCOMPARE(h.title, QString("Unknown"));
  QCOMPARE(h.type, QString("hub"));
  QCOMPARE(h.key, QString());
  QVERIFY(!h.hubIdentifier);

  // Bad entries inside a list are dropped, but a wrong type for the list, the title or the size
  // fails the hub. An absent title is different: it gave "Unknown" above.
  QVERIFY_THROWS_EXCEPTION(RecordReadError, PlexHub::fromJson(json::parse(R"({"Metadata":{}})")));
  QVERIFY_THROWS_EXCEPTION(RecordReadError, PlexHub::fromJson(json::parse(R"({"Directory":"x"})")));
  QVERIFY_THROWS_EXCEPTION(RecordReadError, PlexHub::fromJson(json::parse(R"({"title":5})")));
  QVERIFY_THROWS_EXCEPTION(RecordReadError, PlexHub::fromJson(json::parse(R"({"size":"three"})")));
}

void TestItemRecords::hubMoreFlag_data() {
  QTest::addColumn<QString>("more");
  QTest::addColumn<bool>("expected");
  QTest::newRow("true") << "true" << true;
  QTest::newRow("1") << "1" << true;
  // The cell is a JSON string in quotes, unlike the bare number in the row before. The text "1"
  // does not count as true, although counts are accepted as text elsewhere.
  QTest::newRow("text 1") << R"("1")" << false;
  QTest::newRow("0") << "0" << false;
  QTest::newRow("false") << "false" << false;
  QTest::newRow("null") << "null" << false;
}

void TestItemRecords::hubMoreFlag() {
  QFETCH(QString, more);
  QFETCH(bool, expected);
  // The cell is spliced in as raw JSON, which lets one text column carry flags, numbers, strings
  // and null.
  QCOMPARE(PlexHub::fromJson(parse(R"({"size":10,"more":)" + more + "}")).more, expected);
}

void TestItemRecords::librariesAndTheirKeys() {
  const json sections = fixture("section_options.json")["sections"]["MediaContainer"]["Directory"];
  const PlexLibrary movies = PlexLibrary::fromJson(sections[0]);
  const PlexLibrary music = PlexLibrary::fromJson(sections[1]);
  QCOMPARE(movies.key, QString("1"));
  QCOMPARE(movies.title, QString("Movies"));
  QCOMPARE(movies.agent, opt("tv.plex.agents.movie"));
  QCOMPARE(movies.hidden, std::optional<qint64>(0));
  QCOMPARE(music.hidden, std::optional<qint64>(2));
  QVERIFY(!ContentTypeHelper::isMusicLibrary(movies));
  QVERIFY(ContentTypeHelper::isMusicLibrary(music));

  QCOMPARE(movies.globalKey(), QString("1"));
  // Stamping returns a copy, so movies stays without a server and can serve below as the expected
  // result of the read back.
  const PlexLibrary stamped = movies.copyWith(QString("srv"), QString("Den"));
  QCOMPARE(stamped.globalKey(), QString("srv:1"));
  QCOMPARE(stamped.serverName, opt("Den"));

  const nlohmann::ordered_json written = stamped.toJson();
  QCOMPARE(written.size(), 10u);
  QCOMPARE(written.begin().key(), std::string("key"));
  QVERIFY(!written.contains("serverId"));
  // The written form has no server, so it equals the record from before stamping and not the
  // stamped one.
  QVERIFY(PlexLibrary::fromJson(written) == movies);
  QVERIFY_THROWS_EXCEPTION(RecordReadError, PlexLibrary::fromJson(json::parse(R"({"key":"1","type":"movie"})")));
  // A numeric library key is accepted and turned into text, but a flag is refused, as with item
  // ids.
  QVERIFY_THROWS_EXCEPTION(RecordReadError,
                           PlexLibrary::fromJson(json::parse(R"({"key":true,"title":"Movies","type":"movie"})")));
}

void TestItemRecords::playlists() {
  const json list = fixture("playlists.json")["MediaContainer"]["Metadata"];
  const PlexPlaylist friday = PlexPlaylist::fromJson(list[0]);
  const PlexPlaylist smart = PlexPlaylist::fromJson(list[1]);
  QCOMPARE(friday.title, QString("Friday Movies"));
  QVERIFY(!friday.smart);
  QCOMPARE(friday.leafCount, std::optional<qint64>(3));
  QCOMPARE(friday.summary, std::optional<QString>(QString("")));  // present but empty stays empty, not null
  QVERIFY(smart.smart);
  QVERIFY(smart.content);
  QCOMPARE(smart.playlistType, QString("video"));

  const nlohmann::ordered_json written = friday.copyWith(QString("srv"), std::nullopt).toJson();
  QCOMPARE(written.size(), 17u);
  // The copy carried a server id, and the read back still equals the original, so the id was not
  // written.
  QVERIFY(PlexPlaylist::fromJson(written) == friday);

  json zero = list[0];
  // The flag must be a JSON boolean: 0 throws, although a hub's "more" accepts the number 1.
  // Leaving it out throws as well, so there is no default of false.
  zero["smart"] = 0;
  QVERIFY_THROWS_EXCEPTION(RecordReadError, PlexPlaylist::fromJson(zero));
  zero.erase("smart");
  QVERIFY_THROWS_EXCEPTION(RecordReadError, PlexPlaylist::fromJson(zero));
  // A fresh copy of the playlist, since zero has lost its "smart" by now and would throw for that
  // reason alone.
  json noType = list[0];
  noType.erase("playlistType");
  QVERIFY_THROWS_EXCEPTION(RecordReadError, PlexPlaylist::fromJson(noType));
}

void TestItemRecords::sortsFiltersAndLetters() {
  const json options = fixture("section_options.json");
  const json sortList = options["sorts"]["MediaContainer"]["Directory"];
  const PlexSort title = PlexSort::fromJson(sortList[0]);
  const PlexSort added = PlexSort::fromJson(sortList[1]);
  const PlexSort released = PlexSort::fromJson(sortList[2]);
  QCOMPARE(title.getSortKey(false), QString("titleSort"));
  QCOMPARE(title.getSortKey(true), QString("titleSort:desc"));
  // When the sort brings no descending key, one is built from the plain key and ":desc".
  QCOMPARE(released.getSortKey(true), QString("originallyAvailableAt:desc"));  // no descKey
  QVERIFY(!title.isDefaultDescending());
  QVERIFY(added.isDefaultDescending());
  // The direction is compared without regard to case. A sort with no direction at all, as in the
  // next check, counts as ascending.
  QVERIFY(released.isDefaultDescending());  // "DESC"
  QVERIFY(!PlexSort::fromJson(json::parse(R"({"key":"k","title":"t"})")).isDefaultDescending());
  // Two sorts are equal when their keys are, whatever their titles say, so a comparison will not
  // notice a renamed sort.
  QVERIFY(title == PlexSort::fromJson(json::parse(R"({"key":"titleSort","title":"Other"})")));
  QVERIFY(!(title == added));
  // The text form prints the direction as it was read, in capitals here, not a normalised one.
  QCOMPARE(released.toString(),
           QString("PlexSort(key: originallyAvailableAt, title: Release Date, defaultDirection: DESC)"));
  QVERIFY_THROWS_EXCEPTION(RecordReadError, PlexSort::fromJson(json::parse(R"({"key":"k"})")));

  const PlexFilter genre = PlexFilter::fromJson(options["filters"]["MediaContainer"]["Directory"][0]);
  QCOMPARE(genre.filter, QString("genre"));
  QCOMPARE(genre.key, QString("/library/sections/1/genre"));
  QVERIFY(genre.toJson() == nlohmann::ordered_json::parse(
                                R"({"filter":"genre","filterType":"string","key":"/library/sections/1/genre",)"
                                R"("title":"Genre","type":"filter"})"));
  // A filter with just a key is valid: its two kinds get the defaults "string" and "filter", and
  // the name and title become empty texts.
  const PlexFilter bare = PlexFilter::fromJson(json::parse(R"({"key":"/library/sections/1/year"})"));
  QCOMPARE(bare.filterType, QString("string"));
  QCOMPARE(bare.type, QString("filter"));
  QCOMPARE(bare.filter, QString());
  QCOMPARE(bare.title, QString());
  QVERIFY_THROWS_EXCEPTION(RecordReadError, PlexFilter::fromJson(json::parse(R"({"title":true})")));

  const json values = options["filterValues"]["MediaContainer"]["Directory"];
  // Comparing the dumped text pins the order of the keys as well as their values.
  QCOMPARE(PlexFilterValue::fromJson(values[0]).toJson().dump(), std::string(R"({"key":"11","title":"Drama","type":"genre"})"));
  // An absent type is left out here, whereas an item writes its absent fields as nulls.
  QCOMPARE(PlexFilterValue::fromJson(values[1]).toJson().dump(), std::string(R"({"key":"12","title":"Crime"})"));

  const json letters = options["firstCharacters"]["MediaContainer"]["Directory"];
  QCOMPARE(PlexFirstCharacter::fromJson(letters[1]).size, 12);
  QCOMPARE(PlexFirstCharacter::fromJson(letters[1]).title, QString("A"));
  QCOMPARE(PlexFirstCharacter::fromJson(letters[2]).size, 0);
  QVERIFY_THROWS_EXCEPTION(RecordReadError, PlexFirstCharacter::fromJson(json::parse(R"({"size":12.0,"title":"A"})")));
  QVERIFY_THROWS_EXCEPTION(RecordReadError, PlexFirstCharacter::fromJson(json::parse(R"({"key":1,"title":"A"})")));
}

// Starts a core application without a GUI, so the tests run on a machine with no display. The moc
// include below is needed because the class with Q_OBJECT is defined in this source file and not
// in a header.
QTEST_GUILESS_MAIN(TestItemRecords)
#include "test_item_records.moc"
