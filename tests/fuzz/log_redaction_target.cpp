// The log's redaction against any line. Besides not failing, two secrets placed in the line
// must never come out: a registered token, and a value behind an "X-Plex-Token=" label.
//
// Input: the first byte picks how the rest becomes text (even: UTF-8; odd: raw UTF-16 code
// units, so lone surrogates occur) and where in it the secrets go; a run of 20 token characters
// at the start of the text, when there is one, is the token to register.
#include "fuzz_targets.h"

#include "utils/log_redaction.h"

#include <QString>
#include <cstdlib>
#include <cstring>

namespace {

constexpr qsizetype kTokenLength = 20;

// The characters of a real account token. 'x' is left out: the address rule writes it.
bool isTokenChar(QChar c) {
  return (c >= u'a' && c <= u'z' && c != u'x') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
         c == u'-' || c == u'_';
}

QString textOf(const std::uint8_t* data, std::size_t size, bool utf16) {
  if (!utf16) return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  QString text(qsizetype(size / 2), Qt::Uninitialized);
  std::memcpy(text.data(), data, (size / 2) * 2);
  return text;
}

void mustHide(const QString& line, const QString& secret) {
  const QString logged = redactSensitiveData(line);
  if (logged.contains(secret)) {
    qWarning("secret %s came out in: %s", qPrintable(secret), qPrintable(logged));
    std::abort();
  }
}

}  // namespace

int fuzzLogRedaction(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  QString text = textOf(data + 1, size - 1, mode & 1);

  QString token = QStringLiteral("Qm7Tz2Kp9Wd4Rb6Nc8Hf");
  if (text.size() >= kTokenLength) {
    const QString head = text.left(kTokenLength);
    if (std::all_of(head.begin(), head.end(), isTokenChar)) {
      token = head;
      text.remove(0, kTokenLength);
    }
  }
  const qsizetype at = text.isEmpty() ? 0 : qsizetype(mode >> 1) % (text.size() + 1);
  const QString before = text.left(at);
  const QString after = text.mid(at);

  // The whole text on its own, nothing registered.
  LogRedactionManager::clearTrackedValues();
  (void)redactSensitiveData(text);

  // A value behind a credential label, between separators so the label stands as a word (and
  // found nowhere else in the line, where nothing marks it as a secret).
  if (!before.contains(token) && !after.contains(token))
    mustHide(before + QStringLiteral(" X-Plex-Token=") + token + QLatin1Char(' ') + after, token);

  // A registered token anywhere.
  LogRedactionManager::registerToken(token);
  mustHide(before + token + after, token);
  LogRedactionManager::clearTrackedValues();
  return 0;
}
