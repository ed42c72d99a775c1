#include "utils/log_redaction.h"

#include <QMutex>
#include <QRegularExpression>
#include <QUrl>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <memory>
#include <optional>

namespace {

// Finds the tracked values in a text: leftmost match first and, at one position, the
// longest value first (the same result as one alternation sorted longest first, without
// trying every value at every position).
class TrackedMatcher {
 public:
  struct Value {
    QString text;
    QString replacement;
  };

  explicit TrackedMatcher(QList<Value> values) : values_(std::move(values)) {
    std::stable_sort(values_.begin(), values_.end(),
                     [](const Value& a, const Value& b) { return a.text.size() > b.text.size(); });
    for (int i = 0; i < values_.size(); ++i) {
      const char16_t first = values_[i].text.front().unicode();
      if (first < ascii_.size()) {
        ascii_[first].append(i);
      } else {
        other_[first].append(i);
      }
    }
  }

  QString apply(const QString& text) const {
    const qsizetype n = text.size();
    const QChar* data = text.constData();
    QString out;
    qsizetype copiedUpTo = 0;
    for (qsizetype i = 0; i < n;) {
      const char16_t c = data[i].unicode();
      const QVarLengthArray<int, 4>* candidates = nullptr;
      if (c < ascii_.size()) {
        candidates = &ascii_[c];
      } else {
        const auto it = other_.constFind(c);
        if (it != other_.constEnd()) candidates = &*it;
      }
      const Value* hit = nullptr;
      if (candidates) {
        for (int idx : *candidates) {
          const Value& v = values_[idx];
          const qsizetype len = v.text.size();
          if (n - i >= len && QStringView(data + i, len) == QStringView(v.text)) {
            hit = &v;
            break;
          }
        }
      }
      if (!hit) {
        ++i;
        continue;
      }
      if (out.isNull()) out.reserve(n + 32);
      out.append(QStringView(data + copiedUpTo, i - copiedUpTo));
      out.append(hit->replacement);
      i += hit->text.size();
      copiedUpTo = i;
    }
    if (out.isNull()) return text;
    out.append(QStringView(data + copiedUpTo, n - copiedUpTo));
    return out;
  }

 private:
  QList<Value> values_;
  std::array<QVarLengthArray<int, 4>, 128> ascii_;
  QHash<char16_t, QVarLengthArray<int, 4>> other_;
};

// An insertion-ordered set with a size limit.
struct LimitedSet {
  QStringList values;

  void add(const QString& value, int limit) {
    if (values.contains(value)) return;
    while (values.size() >= limit) values.removeFirst();
    values.append(value);
  }
};

struct Registry {
  QMutex mutex;
  LimitedSet tokens;
  LimitedSet urls;
  // Tokens go before the IPv4 rule (a token may hold an address-like run), addresses after it.
  std::shared_ptr<const TrackedMatcher> tokenMatcher;  // absent while there is no token
  std::shared_ptr<const TrackedMatcher> urlMatcher;    // absent while there is no address
};

Registry& registry() {
  static Registry r;
  return r;
}

// The fixed patterns; one copy per thread so matching never shares state.
const QRegularExpression& ipv4Pattern() {
  thread_local const QRegularExpression re(QStringLiteral(R"(\b(\d{1,3})([.-])(\d{1,3})\2(\d{1,3})\2(\d{1,3})\b)"));
  return re;
}
const QRegularExpression& ipv4HostPattern() {
  thread_local const QRegularExpression re(QStringLiteral(R"(^\d{1,3}([.-]\d{1,3}){3}$)"));
  return re;
}

// "Authorization:" / "authorization=" (also quoted, as in JSON): the whole credential
// after the label, an auth scheme word included ("Bearer <token>").
const QRegularExpression& authorizationPattern() {
  thread_local const QRegularExpression re(
      QStringLiteral(R"((authorization["']?[=:]\s*["']?)((?:[A-Za-z][A-Za-z0-9!#$%&*+.^_`|~-]*[ \t]+(?=[^\s,]))?[^\s,"']+))"),
      QRegularExpression::CaseInsensitiveOption);
  return re;
}
const QRegularExpression& passwordPattern() {
  thread_local const QRegularExpression re(QStringLiteral(R"((password["']?[=:]\s*["']?)([^\s&,;"']+))"),
                                           QRegularExpression::CaseInsensitiveOption);
  return re;
}
// Credential-carrying parameters in query strings ("X-Plex-Token=..."), header-like text
// ("X-Plex-Token: ...") and JSON ("authToken":"...").
const QRegularExpression& credentialValuePattern() {
  thread_local const QRegularExpression re(
      QStringLiteral(R"((?<![A-Za-z0-9_-])(["']?)(x-plex-token|authtoken|api_key|token|pin)\1(\s*[=:]\s*)("[^"]*"|'[^']*'|[^\s&#,;"'<>\[\]{}()]+))"),
      QRegularExpression::CaseInsensitiveOption);
  return re;
}

std::optional<QString> normalize(const QString& value) {
  const QString trimmed = value.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

// Percent-encoding of a query component: letters, digits and "-._~" stay, space is "+".
QString encodeQueryComponent(const QString& value) {
  const QByteArray utf8 = value.toUtf8();
  QByteArray out;
  out.reserve(utf8.size() * 3);
  static const char hex[] = "0123456789ABCDEF";
  for (const char ch : utf8) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out.append(char(c));
    } else if (c == ' ') {
      out.append('+');
    } else {
      out.append('%');
      out.append(hex[c >> 4]);
      out.append(hex[c & 0xF]);
    }
  }
  return QString::fromLatin1(out);
}

std::shared_ptr<const TrackedMatcher> matcherOf(QList<TrackedMatcher::Value> values) {
  if (values.isEmpty()) return nullptr;
  return std::make_shared<const TrackedMatcher>(std::move(values));
}

// Call with the registry locked.
void rebuildMatcher(Registry& r) {
  QList<TrackedMatcher::Value> tokens;
  for (const QString& t : std::as_const(r.tokens.values)) tokens.append({t, QStringLiteral("[REDACTED_TOKEN]")});
  QList<TrackedMatcher::Value> urls;
  for (const QString& u : std::as_const(r.urls.values)) urls.append({u, LogRedactionManager::maskUrlPreview(u)});
  r.tokenMatcher = matcherOf(std::move(tokens));
  r.urlMatcher = matcherOf(std::move(urls));
}

// The text with every unpaired UTF-16 surrogate replaced by U+FFFD: the pattern rules match
// nothing in text that is not valid UTF-16 (a title cut in the middle of an emoji).
QString withoutLoneSurrogates(const QString& text) {
  QString out;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text.at(i);
    bool lone = false;
    if (c.isHighSurrogate()) {
      if (i + 1 < n && text.at(i + 1).isLowSurrogate()) {
        ++i;
        continue;
      }
      lone = true;
    } else if (c.isLowSurrogate()) {
      lone = true;
    }
    if (!lone) continue;
    if (out.isNull()) out = text;
    out[i] = QChar(QChar::ReplacementCharacter);
  }
  return out.isNull() ? text : out;
}

// The part [from, to) of the text that a match replaces.
struct Span {
  qsizetype from;
  qsizetype to;
};

// The text with the matches of `re` rewritten: `span` gives the part of a match to replace (or
// nothing to leave that match as it stands) and `write` appends its replacement. The text
// itself comes back when nothing changes.
template <typename SpanOf, typename Write>
QString rewriteMatches(const QString& text, const QRegularExpression& re, SpanOf span, Write write) {
  QRegularExpressionMatchIterator it = re.globalMatch(text);
  if (!it.hasNext()) return text;
  QString out;
  out.reserve(text.size());
  qsizetype last = 0;
  bool changed = false;
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    const std::optional<Span> part = span(m);
    if (!part) continue;
    out.append(QStringView(text).mid(last, part->from - last));
    write(m, out);
    last = part->to;
    changed = true;
  }
  if (!changed) return text;
  out.append(QStringView(text).mid(last));
  return out;
}

// Cheap exact preconditions, so that a line runs only the rules it could match (most lines
// match none). They are decided on plain ASCII text only: outside it, Unicode digits and case
// folding could match where a byte test would not, so such text runs every rule.
struct LineShape {
  bool ascii = true;
  bool digitSeparatorDigit = false;  // "1.2" or "1-2" somewhere: an address may be there
  bool authorization = false;        // the labels, in any case
  bool password = false;
  bool credential = false;           // "token", "api_key" or "pin": every credential label holds one

  explicit LineShape(QStringView text) {
    const qsizetype n = text.size();
    const QChar* d = text.data();
    for (qsizetype i = 0; i < n; ++i) {
      const char16_t c = d[i].unicode();
      if (c >= 0x80) {
        ascii = false;
        return;
      }
      switch (c | 0x20) {  // ASCII letters in lower case (other characters match no case below)
        case u'a':
          authorization = authorization || at(d, i, n, "authorization");
          credential = credential || at(d, i, n, "api_key");
          break;
        case u'p':
          password = password || at(d, i, n, "password");
          credential = credential || at(d, i, n, "pin");
          break;
        case u't':
          credential = credential || at(d, i, n, "token");
          break;
        default:
          break;
      }
      if ((c == u'.' || c == u'-') && i > 0 && i + 1 < n && isDigit(d[i - 1].unicode()) && isDigit(d[i + 1].unicode()))
        digitSeparatorDigit = true;
    }
  }
  static bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
  // The lower-case ASCII `word` at i, in any case.
  static bool at(const QChar* d, qsizetype i, qsizetype n, const char* word) {
    for (qsizetype k = 0; word[k]; ++k) {
      if (i + k >= n) return false;
      char16_t c = d[i + k].unicode();
      if (c >= u'A' && c <= u'Z') c |= 0x20;
      if (c != char16_t(word[k])) return false;
    }
    return true;
  }

  bool mayHoldIpv4() const { return !ascii || digitSeparatorDigit; }
  bool mayHoldAuthorization() const { return !ascii || authorization; }
  bool mayHoldPassword() const { return !ascii || password; }
  bool mayHoldCredential() const { return !ascii || credential; }
};

QString maskIpv4(const QString& text) {
  return rewriteMatches(
      text, ipv4Pattern(),
      [](const QRegularExpressionMatch& m) { return std::optional<Span>({m.capturedStart(), m.capturedEnd()}); },
      [](const QRegularExpressionMatch& m, QString& out) {
        const QStringView sep = m.capturedView(2);
        out.append(m.capturedView(1)).append(sep).append(u'x').append(sep).append(u'x').append(sep).append(
            m.capturedView(5));
      });
}

// Keeps the label (group 1) and replaces the value (group 2) with "[REDACTED]".
QString redactLabelValue(const QString& text, const QRegularExpression& re) {
  return rewriteMatches(
      text, re,
      [](const QRegularExpressionMatch& m) { return std::optional<Span>({m.capturedStart(2), m.capturedEnd(2)}); },
      [](const QRegularExpressionMatch&, QString& out) { out.append(QLatin1String("[REDACTED]")); });
}

QString redactCredentialValues(const QString& text) {
  return rewriteMatches(
      text, credentialValuePattern(),
      [](const QRegularExpressionMatch& m) {
        const QStringView value = m.capturedView(4);
        // JSON literals carry no secret.
        if (value == u"null" || value == u"true" || value == u"false") return std::optional<Span>();
        return std::optional<Span>({m.capturedStart(4), m.capturedEnd(4)});
      },
      [](const QRegularExpressionMatch& m, QString& out) {
        const QChar quote = m.capturedView(4).front();
        const bool quoted = quote == u'"' || quote == u'\'';
        if (quoted) out.append(quote);
        out.append(QLatin1String("[REDACTED]"));
        if (quoted) out.append(quote);
      });
}

}  // namespace

void LogRedactionManager::registerToken(const QString& token) {
  const auto value = normalize(token);
  if (!value) return;
  Registry& r = registry();
  QMutexLocker lock(&r.mutex);
  r.tokens.add(*value, kMaxTokens);
  const QString encoded = encodeQueryComponent(*value);
  if (encoded != *value) r.tokens.add(encoded, kMaxTokens);
  rebuildMatcher(r);
}

void LogRedactionManager::registerServerUrl(const QString& url) {
  const auto normalized = normalize(url);
  if (!normalized) return;
  QString v = *normalized;
  const QUrl uri(v, QUrl::TolerantMode);
  const bool parsed = uri.isValid();
  const QString host = parsed ? uri.host() : QString();
  if (!host.isEmpty() && ipv4HostPattern().match(host).hasMatch()) return;
  if (!parsed && ipv4HostPattern().match(v).hasMatch()) return;
  if (v.endsWith(u'/')) v.chop(1);

  Registry& r = registry();
  QMutexLocker lock(&r.mutex);
  if (!v.isEmpty()) {
    r.urls.add(v, kMaxUrls);
    r.urls.add(v + u'/', kMaxUrls);
  }
  if (parsed && !host.isEmpty()) {
    const QString scheme = uri.scheme().isEmpty() ? QStringLiteral("https") : uri.scheme();
    // An IPv6 host needs its brackets, or the origin would match no real address.
    QString origin = scheme + QLatin1String("://") + (host.contains(u':') ? u'[' + host + u']' : host);
    const int port = uri.port();
    const int defaultPort = scheme == u"http" ? 80 : scheme == u"https" ? 443 : -1;
    if (port >= 0 && port != defaultPort) origin += u':' + QString::number(port);
    r.urls.add(origin, kMaxUrls);
  }
  rebuildMatcher(r);
}

void LogRedactionManager::clearTrackedValues() {
  Registry& r = registry();
  QMutexLocker lock(&r.mutex);
  r.tokens.values.clear();
  r.urls.values.clear();
  r.tokenMatcher.reset();
  r.urlMatcher.reset();
}

QString LogRedactionManager::redact(const QString& text) {
  std::shared_ptr<const TrackedMatcher> tokens;
  std::shared_ptr<const TrackedMatcher> urls;
  {
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    tokens = r.tokenMatcher;
    urls = r.urlMatcher;
  }
  QString out = withoutLoneSurrogates(text);
  if (tokens) out = tokens->apply(out);
  if (LineShape(out).mayHoldIpv4()) out = maskIpv4(out);
  if (urls) out = urls->apply(out);
  return out;
}

QStringList LogRedactionManager::trackedTokens() {
  Registry& r = registry();
  QMutexLocker lock(&r.mutex);
  return r.tokens.values;
}

QStringList LogRedactionManager::trackedUrls() {
  Registry& r = registry();
  QMutexLocker lock(&r.mutex);
  return r.urls.values;
}

QString LogRedactionManager::maskUrlPreview(const QString& value) {
  const qsizetype length = value.size();
  if (length < 5) return QStringLiteral("[REDACTED_URL]");
  const qsizetype prefix = length > 12 ? 12 : (length + 1) / 2;
  const qsizetype suffix = std::min<qsizetype>(length - prefix, 8);
  return value.left(prefix) + QLatin1String("...[REDACTED_URL]...") + value.right(suffix);
}

QString redactSensitiveData(const QString& text) {
  QString out = LogRedactionManager::redact(text);
  const LineShape shape(out);
  if (shape.mayHoldAuthorization()) out = redactLabelValue(out, authorizationPattern());
  if (shape.mayHoldPassword()) out = redactLabelValue(out, passwordPattern());
  if (shape.mayHoldCredential()) out = redactCredentialValues(out);
  return out;
}
