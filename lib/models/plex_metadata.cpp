/*
 * Reads items and their roles from server JSON, writes them back, and derives from them what a
 * view shows. readMetadata fills the fields that lie directly in the object; the image variant
 * first searches the nested lists, then calls it and adds what it found. The server id and name do
 * not come from the JSON: withServer or copyWith adds them, and globalKey depends on them. Titles,
 * posters and spoiler hiding all branch on the type tests, which compare the stored type text
 * ignoring case.
 */
#include "models/plex_metadata.h"

#include "models/json_fields.h"
#include "utils/global_key.h"

namespace {

// Compares through views, so no lowercased copy is made for a test that the display methods repeat
// often.
bool is(const QString& type, QStringView name) { return QStringView(type).compare(name, Qt::CaseInsensitive) == 0; }

// Only the tag is mandatory. Neither this function nor readMetadata catches a failure, so one role
// that does not fit makes the whole item fail.
template <class J>
PlexRole readRole(const J& object) {
  const JsonFields<J> f(object, "PlexRole");
  PlexRole r;
  r.id = f.intFromNumber("id");
  r.filter = f.text("filter");
  r.tag = f.requiredText("tag");
  r.tagKey = f.text("tagKey");
  r.role = f.text("role");
  r.thumb = f.text("thumb");
  r.count = f.intFromNumber("count");
  return r;
}

// ratingKey, key, type and title are mandatory; the other fields may be absent. In a hub,
// appendItem turns a failure here into one skipped entry.
template <class J>
PlexMetadata readMetadata(const J& object) {
  const JsonFields<J> f(object, "PlexMetadata");
  PlexMetadata m;
  m.ratingKey = f.requiredIdText("ratingKey");
  m.key = f.requiredText("key");
  m.guid = f.text("guid");
  m.studio = f.sharedText("studio");
  m.type = f.requiredSharedText("type");
  m.title = f.requiredText("title");
  m.titleSort = f.text("titleSort");
  m.contentRating = f.sharedText("contentRating");
  m.summary = f.text("summary");
  m.rating = f.realFromNumber("rating");
  m.audienceRating = f.realFromNumber("audienceRating");
  m.ratingImage = f.sharedText("ratingImage");
  m.audienceRatingImage = f.sharedText("audienceRatingImage");
  m.year = f.intFromNumber("year");
  m.originallyAvailableAt = f.text("originallyAvailableAt");
  m.thumb = f.text("thumb");
  m.art = f.text("art");
  m.duration = f.intFromNumber("duration");
  m.addedAt = f.intFromNumber("addedAt");
  m.updatedAt = f.intFromNumber("updatedAt");
  m.lastViewedAt = f.intFromNumber("lastViewedAt");
  m.grandparentTitle = f.text("grandparentTitle");
  m.grandparentThumb = f.text("grandparentThumb");
  m.grandparentArt = f.text("grandparentArt");
  m.grandparentRatingKey = f.idText("grandparentRatingKey");
  m.parentTitle = f.text("parentTitle");
  m.parentThumb = f.text("parentThumb");
  m.parentRatingKey = f.idText("parentRatingKey");
  m.parentIndex = f.intFromNumber("parentIndex");
  m.index = f.intFromNumber("index");
  m.grandparentTheme = f.text("grandparentTheme");
  m.viewOffset = f.intFromNumber("viewOffset");
  m.viewCount = f.intFromNumber("viewCount");
  m.leafCount = f.intFromNumber("leafCount");
  m.viewedLeafCount = f.intFromNumber("viewedLeafCount");
  m.childCount = f.intFromNumber("childCount");
  // A missing list leaves the role field empty, while an empty list is stored as an empty list.
  // toJson keeps the two apart as null and [].
  if (const J* roles = f.list("Role")) {
    QList<PlexRole> list;
    list.reserve(qsizetype(roles->size()));
    for (const auto& r : *roles) list.append(readRole(r));
    m.role = std::move(list);
  }
  m.audioLanguage = f.text("audioLanguage");
  m.subtitleLanguage = f.text("subtitleLanguage");
  m.playlistItemID = f.intFromNumber("playlistItemID");
  m.playQueueItemID = f.intFromNumber("playQueueItemID");
  m.librarySectionID = f.intFromNumber("librarySectionID");
  m.librarySectionTitle = f.sharedText("librarySectionTitle");
  m.userRating = f.realFromNumber("userRating");
  m.tagline = f.text("tagline");
  m.originalTitle = f.text("originalTitle");
  m.subtype = f.sharedText("subtype");
  m.extraType = f.intFromNumber("extraType");
  // Also picks up a logo that fromJsonWithImages wrote into the object earlier, so a later plain
  // read still finds it.
  m.clearLogo = f.text("clearLogo");
  m.editionTitle = f.text("editionTitle");
  return m;
}

// The record with its clear logo, IMDb rating and TMDB id; the logo is also written into
// `writeBack` when given.
template <class J>
PlexMetadata readMetadataWithImages(const J& object, J* writeBack) {
  const JsonFields<J> f(object, "PlexMetadata");

  std::optional<QString> clearLogo;
  if (const J* images = f.list("Image")) {
    for (const auto& image : *images) {
      if (!image.is_object()) continue;
      const auto type = image.find("type");
      // The order of the tests matters: get_ref throws when the value is not a string, so
      // is_string must come first.
      if (type != image.end() && type->is_string() && type->template get_ref<const std::string&>() == "clearLogo") {
        clearLogo = JsonFields<J>(image, "PlexMetadata.Image").text("url");
        // The first logo image ends the search even when it yields no URL; clearLogo then stays
        // empty and nothing is written back.
        break;
      }
    }
  }
  // In fromJsonWithImages this changes the very object being read. ordered_json keeps its members
  // in a vector, so a new key can move them and leave earlier pointers into the object dangling.
  // "Rating" and "Guid" are therefore looked up only after this write; keep that order.
  if (clearLogo && writeBack) (*writeBack)["clearLogo"] = clearLogo->toStdString();

  std::optional<double> imdbRating;
  if (const J* ratings = f.list("Rating")) {
    for (const auto& rating : *ratings) {
      if (!rating.is_object()) continue;
      const JsonFields<J> rf(rating, "PlexMetadata.Rating");
      const auto image = rf.text("image");
      if (!image) continue;
      const J* value = rf.get("value");
      // A matching entry whose value is not a number is passed over and the search goes on; the
      // first one with a number wins.
      if (image->contains(QLatin1String("imdb://")) && value && value->is_number()) {
        imdbRating = value->template get<double>();
        break;
      }
    }
  }

  std::optional<QString> tmdbId;
  if (const J* guids = f.list("Guid")) {
    for (const auto& guid : *guids) {
      if (!guid.is_object()) continue;
      const auto id = JsonFields<J>(guid, "PlexMetadata.Guid").text("id");
      if (id && id->startsWith(QLatin1String("tmdb://"))) {
        tmdbId = id->mid(7);
        break;
      }
    }
  }

  PlexMetadata m = readMetadata(object);
  // The logo from the image list takes precedence over a plain "clearLogo" key; without one, the
  // value readMetadata found is kept.
  if (clearLogo) m.clearLogo = clearLogo;
  m.imdbRating = imdbRating;
  m.tmdbId = tmdbId;
  return m;
}

}  // namespace

PlexRole PlexRole::fromJson(const nlohmann::json& object) { return readRole(object); }
PlexRole PlexRole::fromJson(const nlohmann::ordered_json& object) { return readRole(object); }

nlohmann::ordered_json PlexRole::toJson() const {
  nlohmann::ordered_json j;
  j["id"] = jsonValue(id);
  j["filter"] = jsonValue(filter);
  j["tag"] = jsonValue(tag);
  j["tagKey"] = jsonValue(tagKey);
  j["role"] = jsonValue(role);
  j["thumb"] = jsonValue(thumb);
  j["count"] = jsonValue(count);
  return j;
}

PlexMetadata PlexMetadata::fromJson(const nlohmann::json& object) { return readMetadata(object); }
PlexMetadata PlexMetadata::fromJson(const nlohmann::ordered_json& object) { return readMetadata(object); }
// The same object serves as source and as target of the write, which is why the parameter is not
// const.
PlexMetadata PlexMetadata::fromJsonWithImages(nlohmann::json& object) {
  return readMetadataWithImages(object, &object);
}
PlexMetadata PlexMetadata::fromJsonWithImages(nlohmann::ordered_json& object) {
  return readMetadataWithImages(object, &object);
}
// The template argument is spelled out because J cannot be deduced from a bare nullptr. With no
// target given, the logo goes into the record only.
PlexMetadata PlexMetadata::readWithImages(const nlohmann::json& object) {
  return readMetadataWithImages<nlohmann::json>(object, nullptr);
}

// The IMDb rating and TMDB id do not survive writing and reading back, since they have no key
// here; the clear logo does. The statement order is the key order.
nlohmann::ordered_json PlexMetadata::toJson() const {
  nlohmann::ordered_json j;
  j["ratingKey"] = jsonValue(ratingKey);
  j["key"] = jsonValue(key);
  j["guid"] = jsonValue(guid);
  j["studio"] = jsonValue(studio);
  j["type"] = jsonValue(type);
  j["title"] = jsonValue(title);
  j["titleSort"] = jsonValue(titleSort);
  j["contentRating"] = jsonValue(contentRating);
  j["summary"] = jsonValue(summary);
  j["rating"] = jsonValue(rating);
  j["audienceRating"] = jsonValue(audienceRating);
  j["ratingImage"] = jsonValue(ratingImage);
  j["audienceRatingImage"] = jsonValue(audienceRatingImage);
  j["year"] = jsonValue(year);
  j["originallyAvailableAt"] = jsonValue(originallyAvailableAt);
  j["thumb"] = jsonValue(thumb);
  j["art"] = jsonValue(art);
  j["duration"] = jsonValue(duration);
  j["addedAt"] = jsonValue(addedAt);
  j["updatedAt"] = jsonValue(updatedAt);
  j["lastViewedAt"] = jsonValue(lastViewedAt);
  j["grandparentTitle"] = jsonValue(grandparentTitle);
  j["grandparentThumb"] = jsonValue(grandparentThumb);
  j["grandparentArt"] = jsonValue(grandparentArt);
  j["grandparentRatingKey"] = jsonValue(grandparentRatingKey);
  j["parentTitle"] = jsonValue(parentTitle);
  j["parentThumb"] = jsonValue(parentThumb);
  j["parentRatingKey"] = jsonValue(parentRatingKey);
  j["parentIndex"] = jsonValue(parentIndex);
  j["index"] = jsonValue(index);
  j["grandparentTheme"] = jsonValue(grandparentTheme);
  j["viewOffset"] = jsonValue(viewOffset);
  j["viewCount"] = jsonValue(viewCount);
  j["leafCount"] = jsonValue(leafCount);
  j["viewedLeafCount"] = jsonValue(viewedLeafCount);
  j["childCount"] = jsonValue(childCount);
  if (role) {
    auto roles = nlohmann::ordered_json::array();
    for (const PlexRole& r : *role) roles.push_back(r.toJson());
    j["Role"] = std::move(roles);
  } else {
    j["Role"] = nullptr;
  }
  j["audioLanguage"] = jsonValue(audioLanguage);
  j["subtitleLanguage"] = jsonValue(subtitleLanguage);
  j["playlistItemID"] = jsonValue(playlistItemID);
  j["playQueueItemID"] = jsonValue(playQueueItemID);
  j["librarySectionID"] = jsonValue(librarySectionID);
  j["librarySectionTitle"] = jsonValue(librarySectionTitle);
  j["userRating"] = jsonValue(userRating);
  j["tagline"] = jsonValue(tagline);
  j["originalTitle"] = jsonValue(originalTitle);
  j["subtype"] = jsonValue(subtype);
  j["extraType"] = jsonValue(extraType);
  j["clearLogo"] = jsonValue(clearLogo);
  j["editionTitle"] = jsonValue(editionTitle);
  return j;
}

// Tests whether a value is given, not whether it is nonzero: a userRating of 0.0 is applied. This
// method can therefore set or replace a field but not clear one.
PlexMetadata PlexMetadata::copyWith(const Changes& c) const {
  PlexMetadata m = *this;
  if (c.imdbRating) m.imdbRating = c.imdbRating;
  if (c.serverId) m.serverId = c.serverId;
  if (c.serverName) m.serverName = c.serverName;
  if (c.tmdbId) m.tmdbId = c.tmdbId;
  if (c.userRating) m.userRating = c.userRating;
  if (c.viewOffset) m.viewOffset = c.viewOffset;
  return m;
}

// Inherits the rule of copyWith: an empty id or name leaves the present one in place. Designated
// initialisers must follow the order in which Changes declares its fields.
PlexMetadata PlexMetadata::withServer(const std::optional<QString>& id, const std::optional<QString>& name) const& {
  return copyWith({.serverId = id, .serverName = name});
}

// Chosen for temporaries and moved records. It repeats the keep-when-empty rule by hand, so a
// change to the rule in copyWith must be made here too. The record it was called on is moved from
// afterwards.
PlexMetadata PlexMetadata::withServer(const std::optional<QString>& id, const std::optional<QString>& name) && {
  if (id) serverId = id;
  if (name) serverName = name;
  return std::move(*this);
}

PlexMetadata PlexMetadata::withUserRating(double value) const { return copyWith({.userRating = value}); }

// An offset of 0 is stored as 0 and does not clear the field; shouldHideSpoiler treats both as not
// started.
PlexMetadata PlexMetadata::withViewOffset(qint64 value) const { return copyWith({.viewOffset = value}); }

// Episodes and seasons show the name of their series. A season falls back on parentTitle; an
// episode without grandparentTitle shows its own title even when parentTitle is set.
QString PlexMetadata::displayTitle() const {
  if ((isEpisode() || isSeason()) && grandparentTitle) return *grandparentTitle;
  if (isSeason() && parentTitle) return *parentTitle;
  return title;
}

// Returns the item's own title exactly when displayTitle has put another one in its place. The
// conditions mirror each other, so change both together, or a title shows twice or not at all.
std::optional<QString> PlexMetadata::displaySubtitle() const {
  if (!isEpisode() && !isSeason()) return std::nullopt;
  if (grandparentTitle || (isSeason() && parentTitle)) return title;
  return std::nullopt;
}

PlexMediaType PlexMetadata::mediaType() const { return plexMediaTypeFromString(type); }

// Without a server id the result is the bare ratingKey, so the key changes once withServer has
// stamped the record.
QString PlexMetadata::globalKey() const {
  return serverId ? buildGlobalKey(*serverId, ratingKey) : ratingKey;
}

std::optional<QString> PlexMetadata::posterThumb(EpisodePosterMode mode, bool mixedHubContext) const {
  // Takes pointers because an initializer_list of values would copy each candidate. The first one
  // that is set wins, so the order of the arguments is the order of preference.
  const auto firstOf = [](std::initializer_list<const OptionalText*> options) -> std::optional<QString> {
    for (const auto* o : options) {
      if (*o) return *o;
    }
    return std::nullopt;
  };
  // The lists run from the wanted picture to the nearest substitute: a season poster falls back on
  // the series poster, then on the episode's own picture. A mode without a case would drop through
  // to the final thumb.
  if (isEpisode()) {
    switch (mode) {
      case EpisodePosterMode::seriesPoster:
        return firstOf({&grandparentThumb, &thumb});
      case EpisodePosterMode::seasonPoster:
        return firstOf({&parentThumb, &grandparentThumb, &thumb});
      case EpisodePosterMode::episodeThumbnail:
        return thumb;
    }
  }
  // Outside episodes, wide art is used only in a mixed row that shows episode thumbnails, so that
  // the cards match. usesWideAspectRatio states the same condition and must change with this one.
  const bool wide = mixedHubContext && mode == EpisodePosterMode::episodeThumbnail;
  if (isSeason()) {
    if (wide) return firstOf({&art, &thumb});
    return firstOf({&grandparentThumb, &thumb});
  }
  if (isMovie() || isShow()) {
    if (wide) return firstOf({&art, &thumb});
    return thumb;
  }
  return thumb;
}

// Episodes are wide in thumbnail mode in any row; movies, shows and seasons only in a mixed one.
// Other types, such as clips, are not wide.
bool PlexMetadata::usesWideAspectRatio(EpisodePosterMode mode, bool mixedHubContext) const {
  if (isEpisode() && mode == EpisodePosterMode::episodeThumbnail) return true;
  return mixedHubContext && mode == EpisodePosterMode::episodeThumbnail && (isMovie() || isShow() || isSeason());
}

bool PlexMetadata::isMovie() const { return is(type, u"movie"); }
bool PlexMetadata::isShow() const { return is(type, u"show"); }
bool PlexMetadata::isSeason() const { return is(type, u"season"); }
bool PlexMetadata::isEpisode() const { return is(type, u"episode"); }
bool PlexMetadata::isClip() const { return is(type, u"clip"); }
bool PlexMetadata::isCollection() const { return is(type, u"collection"); }
bool PlexMetadata::isMusicContent() const { return is(type, u"artist") || is(type, u"album") || is(type, u"track"); }
bool PlexMetadata::isVideoContent() const { return isMovie() || isShow() || isSeason() || isEpisode(); }

bool PlexMetadata::shouldHideSpoiler() const {
  if (!isEpisode()) return false;
  // The leaf counts decide when both are present: 0 viewed of 1 is unwatched. Otherwise viewCount
  // does, and a missing one counts as 0.
  const bool unwatched = (leafCount && viewedLeafCount) ? *viewedLeafCount < *leafCount : (!viewCount || *viewCount < 1);
  if (!unwatched) return false;
  if (!viewOffset || *viewOffset <= 0) return true;
  // The check for a positive duration prevents a division by zero, and the doubles keep the
  // fraction that integer division would cut to 0. An offset of 1200000 in 2400000 ms gives 0.5
  // and ends the hiding; 1190000 does not. With no known duration the episode stays hidden.
  if (duration && *duration > 0 && double(*viewOffset) / double(*duration) >= 0.5) return false;
  return true;
}

// The enum value is the index into this table, so the names must stand in the declaration order of
// PlexMediaType. A new kind needs its name at the same position, or the later ones shift.
QString plexMediaTypeName(PlexMediaType type) {
  static const char* const names[] = {"movie",      "show",     "season", "episode", "artist", "album",
                                      "track",      "collection", "playlist", "clip",    "photo",  "unknown"};
  return QString::fromLatin1(names[int(type)]);
}

// The loop relies on `unknown` being declared last: a kind placed after it would not be found. The
// text "unknown" matches nothing in the loop and reaches the fallback like an empty or strange
// one.
PlexMediaType plexMediaTypeFromString(QStringView type) {
  for (int i = 0; i < int(PlexMediaType::unknown); ++i) {
    const auto value = PlexMediaType(i);
    if (type.compare(plexMediaTypeName(value), Qt::CaseInsensitive) == 0) return value;
  }
  return PlexMediaType::unknown;
}
