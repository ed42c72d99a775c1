// Readers and writers of the library-side records: sections, hubs, playlists, sorts, filters
// and first-letter buckets.
#include "models/content_type_helper.h"
#include "models/json_fields.h"
#include "models/list_entries.h"
#include "models/plex_filter.h"
#include "models/plex_first_character.h"
#include "models/plex_hub.h"
#include "models/plex_library.h"
#include "models/plex_playlist.h"
#include "models/plex_sort.h"
#include "utils/global_key.h"

#include <QRegularExpression>

namespace {

// Key, title and type are mandatory, the rest may be absent. The server fields are not read from
// JSON: they stay empty until copyWith sets them, and until then globalKey returns the bare
// section key.
template <class J>
PlexLibrary readLibrary(const J& object) {
  const JsonFields<J> f(object, "PlexLibrary");
  PlexLibrary l;
  l.key = f.requiredIdText("key");
  l.title = f.requiredText("title");
  l.type = f.requiredText("type");
  l.agent = f.text("agent");
  l.scanner = f.text("scanner");
  l.language = f.text("language");
  l.uuid = f.text("uuid");
  l.updatedAt = f.intFromNumber("updatedAt");
  l.createdAt = f.intFromNumber("createdAt");
  l.hidden = f.intFromNumber("hidden");
  return l;
}

// Adds one entry to the row or drops it: a non-object goes silently, a record that throws
// RecordReadError goes with a warning. Any other exception still leaves readHub.
template <class J>
void appendItem(QList<PlexMetadata>& items, const J& entry) {
  if (!entry.is_object()) return;
  try {
    items.append(PlexMetadata::fromJson(entry));
  } catch (const RecordReadError& failure) {
    // One bad entry never costs the row.
    warnUnreadableEntry("hub item", failure);
  }
}

// The items are read before the header fields because the size falls back on their number. The
// list lookups and header reads stand outside appendItem's try block, so a failure there loses the
// whole hub, not one entry.
template <class J>
PlexHub readHub(const J& object) {
  const JsonFields<J> f(object, "PlexHub");
  PlexHub h;
  const J* metadata = f.list("Metadata");
  const J* directories = f.list("Directory");
  if (metadata) {
    for (const auto& entry : *metadata) appendItem(h.items, entry);
  }
  if (directories) {
    for (const auto& entry : *directories) {
      // PlexMetadata requires a type, so without this step appendItem would drop an untyped
      // directory. A "type" key that is present is left alone, whatever it holds.
      if (entry.is_object() && !entry.contains("type")) {
        // Folders and shows listed as directories often carry no type.
        J typed = entry;
        // The input is const, so the type goes into a copy. The presence of either count decides,
        // not its value: {"leafCount": 0} becomes a "show", an entry with neither count a
        // "folder".
        typed["type"] = (entry.contains("leafCount") || entry.contains("childCount")) ? "show" : "folder";
        appendItem(h.items, typed);
      } else {
        appendItem(h.items, entry);
      }
    }
  }
  h.key = f.text("key").value_or(QString());
  h.title = f.text("title").value_or(QStringLiteral("Unknown"));
  h.type = f.text("type").value_or(QStringLiteral("hub"));
  h.hubIdentifier = f.text("hubIdentifier");
  // The fallback counts the items kept, not those sent: 12 entries of which 2 did not read, with
  // no "size", give 10.
  h.size = f.intFromNumber("size").value_or(h.items.size());
  h.more = f.oneOrTrue("more");
  return h;
}

// Unlike the home user's flags, "smart" has no default here: it is read as a mandatory field. The
// server fields are left for copyWith to fill.
template <class J>
PlexPlaylist readPlaylist(const J& object) {
  const JsonFields<J> f(object, "PlexPlaylist");
  PlexPlaylist p;
  p.ratingKey = f.requiredIdText("ratingKey");
  p.key = f.requiredText("key");
  p.type = f.requiredText("type");
  p.title = f.requiredText("title");
  p.summary = f.text("summary");
  p.smart = f.requiredStrictFlag("smart");
  p.playlistType = f.requiredText("playlistType");
  p.duration = f.intFromNumber("duration");
  p.leafCount = f.intFromNumber("leafCount");
  p.composite = f.text("composite");
  p.addedAt = f.intFromNumber("addedAt");
  p.updatedAt = f.intFromNumber("updatedAt");
  p.lastViewedAt = f.intFromNumber("lastViewedAt");
  p.viewCount = f.intFromNumber("viewCount");
  p.content = f.text("content");
  p.guid = f.text("guid");
  p.thumb = f.text("thumb");
  return p;
}

// Only key and title are mandatory. An absent descKey or defaultDirection stays empty, and
// getSortKey and isDefaultDescending settle what that means.
template <class J>
PlexSort readSort(const J& object) {
  const JsonFields<J> f(object, "PlexSort");
  PlexSort s;
  s.key = f.requiredText("key");
  s.descKey = f.text("descKey");
  s.title = f.requiredText("title");
  s.defaultDirection = f.text("defaultDirection");
  return s;
}

// No field is mandatory: an empty object reads as filterType "string", type "filter" and empty
// texts, and toJson writes those defaults like values that were sent.
template <class J>
PlexFilter readFilter(const J& object) {
  const JsonFields<J> f(object, "PlexFilter");
  PlexFilter r;
  r.filter = f.text("filter").value_or(QString());
  r.filterType = f.text("filterType").value_or(QStringLiteral("string"));
  r.key = f.text("key").value_or(QString());
  r.title = f.text("title").value_or(QString());
  r.type = f.text("type").value_or(QStringLiteral("filter"));
  return r;
}

// The type keeps its absence where key and title become empty texts, because toJson tells a
// missing type from a present one.
template <class J>
PlexFilterValue readFilterValue(const J& object) {
  const JsonFields<J> f(object, "PlexFilterValue");
  PlexFilterValue v;
  v.key = f.text("key").value_or(QString());
  v.title = f.text("title").value_or(QString());
  v.type = f.text("type");
  return v;
}

template <class J>
PlexFirstCharacter readFirstCharacter(const J& object) {
  const JsonFields<J> f(object, "PlexFirstCharacter");
  f.text("key");  // must be text when present; not kept
  PlexFirstCharacter c;
  c.title = f.text("title").value_or(QString());
  c.size = f.strictInt("size").value_or(0);
  return c;
}

}  // namespace

// --- PlexLibrary ---

PlexLibrary PlexLibrary::fromJson(const nlohmann::json& object) { return readLibrary(object); }
PlexLibrary PlexLibrary::fromJson(const nlohmann::ordered_json& object) { return readLibrary(object); }

// ordered_json keeps insertion order, so the order of these statements is the order of the keys. A
// library that is written and read back has lost its server fields, and its globalKey is the bare
// key again.
nlohmann::ordered_json PlexLibrary::toJson() const {
  nlohmann::ordered_json j;
  j["key"] = jsonValue(key);
  j["title"] = jsonValue(title);
  j["type"] = jsonValue(type);
  j["agent"] = jsonValue(agent);
  j["scanner"] = jsonValue(scanner);
  j["language"] = jsonValue(language);
  j["uuid"] = jsonValue(uuid);
  j["updatedAt"] = jsonValue(updatedAt);
  j["createdAt"] = jsonValue(createdAt);
  j["hidden"] = jsonValue(hidden);
  return j;
}

// Both server fields are overwritten, even with empty values: an empty id clears the old one.
// PlexMetadata::copyWith works the other way and keeps the old value.
PlexLibrary PlexLibrary::copyWith(const std::optional<QString>& id, const std::optional<QString>& name) const {
  PlexLibrary l = *this;
  l.serverId = id;
  l.serverName = name;
  return l;
}

// Stamping a server id changes the result, so anything stored under the bare key is not found
// under the new one. Take the key after copyWith when the server is known.
QString PlexLibrary::globalKey() const { return serverId ? buildGlobalKey(*serverId, key) : key; }

// --- PlexHub ---

PlexHub PlexHub::fromJson(const nlohmann::json& object) { return readHub(object); }
PlexHub PlexHub::fromJson(const nlohmann::ordered_json& object) { return readHub(object); }

// --- PlexPlaylist ---

PlexPlaylist PlexPlaylist::fromJson(const nlohmann::json& object) { return readPlaylist(object); }
PlexPlaylist PlexPlaylist::fromJson(const nlohmann::ordered_json& object) { return readPlaylist(object); }

// The server fields are left out, so a playlist read back from this needs copyWith again. The
// statement order fixes the key order.
nlohmann::ordered_json PlexPlaylist::toJson() const {
  nlohmann::ordered_json j;
  j["ratingKey"] = jsonValue(ratingKey);
  j["key"] = jsonValue(key);
  j["type"] = jsonValue(type);
  j["title"] = jsonValue(title);
  j["summary"] = jsonValue(summary);
  j["smart"] = smart;
  j["playlistType"] = jsonValue(playlistType);
  j["duration"] = jsonValue(duration);
  j["leafCount"] = jsonValue(leafCount);
  j["composite"] = jsonValue(composite);
  j["addedAt"] = jsonValue(addedAt);
  j["updatedAt"] = jsonValue(updatedAt);
  j["lastViewedAt"] = jsonValue(lastViewedAt);
  j["viewCount"] = jsonValue(viewCount);
  j["content"] = jsonValue(content);
  j["guid"] = jsonValue(guid);
  j["thumb"] = jsonValue(thumb);
  return j;
}

// Replaces both server fields together: passing an id with an empty name drops the old name.
PlexPlaylist PlexPlaylist::copyWith(const std::optional<QString>& id, const std::optional<QString>& name) const {
  PlexPlaylist p = *this;
  p.serverId = id;
  p.serverName = name;
  return p;
}

// --- PlexSort ---

PlexSort PlexSort::fromJson(const nlohmann::json& object) { return readSort(object); }
PlexSort PlexSort::fromJson(const nlohmann::ordered_json& object) { return readSort(object); }

// The record's own descKey wins over the built one. Without it, the key "titleSort" gives
// "titleSort:desc" for descending order.
QString PlexSort::getSortKey(bool descending) const {
  if (!descending) return key;
  return descKey ? *descKey : key + QStringLiteral(":desc");
}

// "DESC" and "desc" both count; an absent direction or any other word gives false.
bool PlexSort::isDefaultDescending() const {
  return defaultDirection && defaultDirection->compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0;
}

// The three-argument arg() fills all places in one pass, so a title that itself contains "%3"
// stays as it is. Chained arg() calls would replace it.
QString PlexSort::toString() const {
  return QStringLiteral("PlexSort(key: %1, title: %2, defaultDirection: %3)")
      .arg(key, title, defaultDirection.value_or(QStringLiteral("null")));
}

// --- PlexFilter, PlexFilterValue, PlexFirstCharacter ---

PlexFilter PlexFilter::fromJson(const nlohmann::json& object) { return readFilter(object); }
PlexFilter PlexFilter::fromJson(const nlohmann::ordered_json& object) { return readFilter(object); }

nlohmann::ordered_json PlexFilter::toJson() const {
  nlohmann::ordered_json j;
  j["filter"] = jsonValue(filter);
  j["filterType"] = jsonValue(filterType);
  j["key"] = jsonValue(key);
  j["title"] = jsonValue(title);
  j["type"] = jsonValue(type);
  return j;
}

PlexFilterValue PlexFilterValue::fromJson(const nlohmann::json& object) { return readFilterValue(object); }
PlexFilterValue PlexFilterValue::fromJson(const nlohmann::ordered_json& object) { return readFilterValue(object); }

nlohmann::ordered_json PlexFilterValue::toJson() const {
  nlohmann::ordered_json j;
  j["key"] = jsonValue(key);
  j["title"] = jsonValue(title);
  // A missing type leaves the key out altogether, where the other writers here pass the optional
  // on and keep the key.
  if (type) j["type"] = jsonValue(*type);
  return j;
}

PlexFirstCharacter PlexFirstCharacter::fromJson(const nlohmann::json& object) { return readFirstCharacter(object); }
PlexFirstCharacter PlexFirstCharacter::fromJson(const nlohmann::ordered_json& object) {
  return readFirstCharacter(object);
}

// --- Content helpers ---

QChar ContentTypeHelper::getLibraryIcon(const QString& type) {
  // Lowercasing once makes each comparison below ignore case: "Movie" and "MOVIE" both give
  // 0xE404. A type outside the four, an empty one included, gets the last code. QChar holds a
  // single UTF-16 unit, so an icon code must not exceed 0xFFFF.
  const QString t = type.toLower();
  if (t == QLatin1String("movie")) return QChar(0xE404);
  if (t == QLatin1String("show")) return QChar(0xE63B);
  if (t == QLatin1String("artist")) return QChar(0xE405);
  if (t == QLatin1String("photo")) return QChar(0xE432);
  return QChar(0xE2C7);
}

bool ContentTypeHelper::isMusicLibrary(const PlexLibrary& library) {
  return library.type.compare(QLatin1String("artist"), Qt::CaseInsensitive) == 0;
}

QString formatContentRating(const std::optional<QString>& rating) {
  // Servers send blank ratings (" ", "us/ ") as well as empty ones: both show as nothing.
  if (!rating) return QString();
  // Static, so the pattern is built once and shared by later calls. It strips a region of two or
  // three letters and a slash: "gb/15" captures "15", while "TV-MA" has no slash and does not
  // match.
  static const QRegularExpression regionPrefix(QStringLiteral("^\\s*[a-z]{2,3}/(.+)$"),
                                               QRegularExpression::CaseInsensitiveOption);
  const auto match = regionPrefix.match(*rating);
  // Trimming follows the capture so that blanks behind the slash go too: "us/ " captures " " and
  // ends up empty, and " gb/15 " gives "15".
  return (match.hasMatch() ? match.captured(1) : *rating).trimmed();
}
