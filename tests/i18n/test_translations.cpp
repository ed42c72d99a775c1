// The eight translations checked against English and against each language's own rules.
// A language's rules live in tests/i18n/rules/<code>.json:
//   "pinned":          { "key.path": "exact text", ... }   texts the language fixes exactly
//   "equalToEnglish":  [ "key.path", ... ]                  every key, besides the texts shared by all
//                                                           languages, whose text is the English one
//   "allowedNonAscii": "äöü..."                            (optional) every character outside ASCII
//                                                           must be one of these
//   "forbidden":       [ { "pattern": "regex", "why": "...", "except": ["key.path"] } ]
//                                                           no text (but the excepted keys) may match
//   "required":        [ { "keys": ["key.path"], "pattern": "regex", "why": "..." } ]
//                                                           each listed key's text must match
// Patterns are QRegularExpression patterns, matched anywhere in the text.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <map>

namespace {
using Texts = std::map<QString, QString>;  // key path -> text

// A language is checked once its rules are written (with its texts).
QStringList languagesWithRules() {
  QStringList codes;
  for (const QString& file : QDir(QStringLiteral(ORBEL_SOURCE_DIR "/tests/i18n/rules")).entryList({"*.json"}, QDir::Files))
    codes << file.chopped(5);
  return codes;
}

// Keys whose text is the same in all nine languages.
const QSet<QString> kShared = {
    "app.title", "settings.oledTheme", "settings.mpv", "settings.bufferSizeMB", "settings.maxVolumePercent",
    "settings.autoPip", "settings.autoPipDescription", "settings.tunneledPlayback",
    "settings.tunneledPlaybackDescription", "accessibility.mediaCardEpisode", "accessibility.mediaCardSeason",
    "videoControls.addTime", "videoControls.minusTime"};

void flatten(const QJsonObject& object, const QString& prefix, Texts& out, QStringList& notTexts) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    const QString path = prefix.isEmpty() ? it.key() : prefix + '.' + it.key();
    if (it->isObject())
      flatten(it->toObject(), path, out, notTexts);
    else if (it->isString())
      out[path] = it->toString();
    else
      notTexts << path;
  }
}

QJsonObject readObject(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object();
}

Texts readTexts(const QString& code, QStringList& notTexts) {
  Texts texts;
  flatten(readObject(QStringLiteral(ORBEL_SOURCE_DIR "/lib/i18n/strings_%1.json").arg(code)), {}, texts, notTexts);
  return texts;
}

QStringList placeholders(const QString& text) {
  static const QRegularExpression placeholder(QStringLiteral("\\{(\\w+)\\}"));
  QStringList names;
  for (auto it = placeholder.globalMatch(text); it.hasNext();) names << it.next().captured(1);
  names.sort();
  return names;
}

QStringList strings(const QJsonValue& value) {
  QStringList out;
  for (const QJsonValue& item : value.toArray()) out << item.toString();
  return out;
}

QString show(const QString& text) {
  QString shown;
  for (const QChar c : text) shown += c.unicode() < 0x80 && c != '\n' ? QString(c) : QString::asprintf("<U+%04X>", c.unicode());
  return shown;
}
}  // namespace

class TestTranslations : public QObject {
  Q_OBJECT

  Texts english_;
  QJsonObject rules_;
  Texts texts_;
  void load(const QString& code) {
    QStringList notTexts;
    texts_ = readTexts(code, notTexts);
    QVERIFY2(notTexts.isEmpty(), qPrintable("not texts: " + notTexts.join(", ")));
    rules_ = readObject(QStringLiteral(ORBEL_SOURCE_DIR "/tests/i18n/rules/%1.json").arg(code));
    QVERIFY2(!rules_.isEmpty(), qPrintable("no rules for " + code));
  }

 private slots:
  void initTestCase() {
    QStringList notTexts;
    english_ = readTexts("en", notTexts);
    QCOMPARE(english_.size(), size_t(644));
  }

  void checks_data() {
    QTest::addColumn<QString>("code");
    const QStringList codes = languagesWithRules();
    for (const QString& code : codes) QTest::newRow(qPrintable(code)) << code;
    if (codes.isEmpty()) QTest::newRow("none") << QString();
  }

  // Every key in its own words, none empty, none left out, none added, no blank at either end.
  void checks() {
    QFETCH(QString, code);
    if (code.isEmpty()) QSKIP("no language has its rules yet");
    load(code);
    if (QTest::currentTestFailed()) return;
    QStringList missing, extra, blank;
    for (const auto& [key, text] : english_)
      if (!texts_.count(key)) missing << key;
    for (const auto& [key, text] : texts_) {
      if (!english_.count(key)) extra << key;
      if (text.trimmed().isEmpty() || text.trimmed() != text) blank << key;
    }
    QVERIFY2(missing.isEmpty(), qPrintable(QString("%1 missing: %2").arg(missing.size()).arg(missing.mid(0, 20).join(", "))));
    QVERIFY2(extra.isEmpty(), qPrintable("not in English: " + extra.join(", ")));
    QVERIFY2(blank.isEmpty(), qPrintable("empty or padded: " + blank.join(", ")));

    // The same named arguments as English, each as often.
    QStringList wrongArgs;
    for (const auto& [key, text] : texts_)
      if (placeholders(text) != placeholders(english_.at(key))) wrongArgs << key + " (" + show(text) + ")";
    QVERIFY2(wrongArgs.isEmpty(), qPrintable("arguments differ: " + wrongArgs.join("; ")));

    // Pinned texts exactly.
    QStringList wrongPinned;
    const QJsonObject pinned = rules_.value("pinned").toObject();
    for (auto it = pinned.begin(); it != pinned.end(); ++it) {
      const auto found = texts_.find(it.key());
      if (!english_.count(it.key()))
        wrongPinned << it.key() + " is no key";
      else if (found == texts_.end() || found->second != it->toString())
        wrongPinned << it.key() + ": \"" + show(found == texts_.end() ? QString() : found->second) + "\" should be \"" +
                           show(it->toString()) + "\"";
    }
    QVERIFY2(wrongPinned.isEmpty(), qPrintable(wrongPinned.join("\n")));

    // Exactly the listed texts (and the shared ones) equal English.
    QSet<QString> expected = kShared;
    for (const QString& key : strings(rules_.value("equalToEnglish"))) expected.insert(key);
    QStringList unexpectedlyEqual, unexpectedlyDifferent;
    for (const auto& [key, text] : texts_) {
      const bool equal = english_.count(key) && english_.at(key) == text;
      if (equal && !expected.contains(key)) unexpectedlyEqual << key;
      if (!equal && expected.contains(key)) unexpectedlyDifferent << key;
    }
    QVERIFY2(unexpectedlyEqual.isEmpty(), qPrintable("equal to English: " + unexpectedlyEqual.join(", ")));
    QVERIFY2(unexpectedlyDifferent.isEmpty(), qPrintable("should equal English: " + unexpectedlyDifferent.join(", ")));

    // Only the language's own characters outside ASCII.
    if (rules_.contains("allowedNonAscii")) {
      const QString allowed = rules_.value("allowedNonAscii").toString();
      QStringList strange;
      for (const auto& [key, text] : texts_)
        for (const QChar c : text)
          if (c.unicode() >= 0x80 && !allowed.contains(c)) strange << key + ": " + show(QString(c));
      QVERIFY2(strange.isEmpty(), qPrintable("characters: " + strange.join(", ")));
    }

    // The language's conventions.
    QStringList broken;
    for (const QJsonValue& rule : rules_.value("forbidden").toArray()) {
      const QRegularExpression pattern(rule["pattern"].toString());
      QVERIFY2(pattern.isValid(), qPrintable(pattern.pattern()));
      const QStringList except = strings(rule["except"]);
      for (const auto& [key, text] : texts_)
        if (!except.contains(key) && pattern.match(text).hasMatch())
          broken << rule["why"].toString() + ": " + key + " \"" + show(text) + "\"";
    }
    for (const QJsonValue& rule : rules_.value("required").toArray()) {
      const QRegularExpression pattern(rule["pattern"].toString());
      QVERIFY2(pattern.isValid(), qPrintable(pattern.pattern()));
      for (const QString& key : strings(rule["keys"])) {
        const auto found = texts_.find(key);
        if (found == texts_.end() || !pattern.match(found->second).hasMatch())
          broken << rule["why"].toString() + ": " + key + (found == texts_.end() ? QString(" is missing") : " \"" + show(found->second) + "\"");
      }
    }
    QVERIFY2(broken.isEmpty(), qPrintable(broken.join("\n")));
  }
};

QTEST_APPLESS_MAIN(TestTranslations)
#include "test_translations.moc"
