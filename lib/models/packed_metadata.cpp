/*
 * Flattens a record into a run of bytes and rebuilds it. Packing and unpacking walk the same field
 * list, once with a Writer that appends and once with a Reader that consumes, so the bytes hold no
 * names and only their order gives them meaning. Numbers are copied in the machine's own byte
 * order, so the bytes suit the running program rather than storage or exchange.
 */
#include "models/packed_metadata.h"

#include <cstring>

namespace {

// Every field of a record, in one order for packing and unpacking. A field added to PlexMetadata
// must be added here too (the size check below fails until it is).
static_assert(sizeof(PlexMetadata) == 984, "PlexMetadata changed: add its new fields to eachField");
static_assert(sizeof(PlexRole) == 136, "PlexRole changed: add its new fields to eachRoleField");

// M is deduced const for packing and mutable for unpacking, so one list serves both directions.
template <class M, class F>
void eachField(M& m, F&& f) {
  f(m.ratingKey), f(m.key), f(m.guid), f(m.studio), f(m.type), f(m.title), f(m.titleSort), f(m.contentRating);
  f(m.summary), f(m.rating), f(m.audienceRating), f(m.ratingImage), f(m.audienceRatingImage), f(m.imdbRating);
  f(m.tmdbId), f(m.year), f(m.originallyAvailableAt), f(m.thumb), f(m.art), f(m.duration), f(m.addedAt);
  f(m.updatedAt), f(m.lastViewedAt), f(m.grandparentTitle), f(m.grandparentThumb), f(m.grandparentArt);
  f(m.grandparentRatingKey), f(m.parentTitle), f(m.parentThumb), f(m.parentRatingKey), f(m.parentIndex);
  f(m.index), f(m.grandparentTheme), f(m.viewOffset), f(m.viewCount), f(m.leafCount), f(m.viewedLeafCount);
  f(m.childCount), f(m.role), f(m.audioLanguage), f(m.subtitleLanguage), f(m.playlistItemID);
  f(m.playQueueItemID), f(m.librarySectionID), f(m.librarySectionTitle), f(m.userRating), f(m.tagline);
  f(m.originalTitle), f(m.subtype), f(m.extraType), f(m.serverId), f(m.serverName), f(m.clearLogo);
  f(m.editionTitle);
}

template <class R, class F>
void eachRoleField(R& r, F&& f) {
  f(r.id), f(r.filter), f(r.tag), f(r.tagKey), f(r.role), f(r.thumb), f(r.count);
}

struct Writer {
  QByteArray& out;

  // Lengths below 255 take one byte.
  void length(quint32 n) {
    // The value 255 marks a long length: 254 is the single byte 254, while 300 is the byte 255
    // followed by four bytes holding 300.
    if (n < 255) {
      out.append(char(n));
      return;
    }
    out.append(char(255));
    out.append(reinterpret_cast<const char*>(&n), sizeof n);
  }
  void operator()(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    length(quint32(utf8.size()));
    out.append(utf8);
  }
  void operator()(qint64 v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }
  void operator()(double v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }
  void operator()(const PlexRole& role) { eachRoleField(role, *this); }
  void operator()(const QList<PlexRole>& list) {
    length(quint32(list.size()));
    for (const PlexRole& role : list) (*this)(role);
  }
  template <class T>
  void operator()(const std::optional<T>& v) {
    // The presence byte keeps an absent text apart from an empty one: absent is 0, empty is 1
    // followed by the length 0.
    out.append(char(v ? 1 : 0));
    if (v) (*this)(*v);
  }
  template <class T, class Rule>
  void operator()(const compact_optional::Value<T, Rule>& v) {
    out.append(char(v ? 1 : 0));
    if (v) (*this)(*v);
  }
};

struct Reader {
  const char* at;
  const char* end;
  bool ok = true;

  // After one failed read ok stays false and later reads leave their targets alone, so the field
  // walk can run to its end and be checked once.
  bool take(void* to, size_t n) {
    if (!ok || size_t(end - at) < n) return ok = false;
    std::memcpy(to, at, n);
    at += n;
    return true;
  }
  quint32 length() {
    quint8 small = 0;
    if (!take(&small, 1)) return 0;
    if (small < 255) return small;
    quint32 n = 0;
    take(&n, sizeof n);
    return n;
  }
  void operator()(QString& text) {
    const quint32 n = length();
    if (!ok || quint32(end - at) < n) {
      ok = false;
      return;
    }
    text = QString::fromUtf8(at, qsizetype(n));
    at += n;
  }
  void operator()(qint64& v) { take(&v, sizeof v); }
  void operator()(double& v) { take(&v, sizeof v); }
  void operator()(PlexRole& role) { eachRoleField(role, *this); }
  void operator()(QList<PlexRole>& list) {
    const quint32 n = length();
    // Testing ok in each round ends the loop at the first role that cannot be read, however large
    // the count claims to be.
    for (quint32 i = 0; ok && i < n; ++i) (*this)(list.emplace_back());
  }
  template <class T>
  void operator()(std::optional<T>& v) {
    char present = 0;
    if (!take(&present, 1) || !present) return;
    (*this)(v.emplace());
  }
  template <class T, class Rule>
  void operator()(compact_optional::Value<T, Rule>& v) {
    char present = 0;
    // An absent value leaves the target untouched, so unpacking has to start from a fresh record.
    if (!take(&present, 1) || !present) return;
    T value{};
    (*this)(value);
    v = std::move(value);
  }
};

}  // namespace

QByteArray PackedMetadata::pack(const PlexMetadata& item) {
  QByteArray out;
  out.reserve(256);
  eachField(item, Writer{out});
  // Gives back the capacity left over from reserve, which would otherwise stay allocated for as
  // long as the bytes are kept.
  out.squeeze();
  return out;
}

PlexMetadata PackedMetadata::unpack(const QByteArray& bytes) {
  PlexMetadata item;
  Reader reader{bytes.constData(), bytes.constData() + bytes.size()};
  // The reader is passed as a named object, not a temporary, because its ok flag is needed after
  // the walk.
  eachField(item, reader);
  // A failed walk may have filled some fields already, so the partial record is dropped for an
  // empty one.
  return reader.ok ? item : PlexMetadata();
}
