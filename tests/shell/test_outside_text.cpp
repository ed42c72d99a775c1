// Texts never read markup: a title holding "<font size='7'>" or "<img src=...>" comes from whoever
// named the item on the server. Every Text and Label of the interface states its format, plain
// unless it builds its markup itself from escaped parts; the default (automatic detection)
// would render whatever a server sends.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {
// The text of the block opened by the brace before `from`, nested blocks removed.
QString ownProperties(const QString& source, qsizetype from) {
  int depth = 1;
  QString own;
  QChar quote;
  for (qsizetype i = from; i < source.size() && depth > 0; ++i) {
    const QChar c = source.at(i);
    if (!quote.isNull()) {
      if (c == u'\\') ++i;
      else if (c == quote) quote = QChar();
    } else if (c == u'"' || c == u'\'' || c == u'`') {
      quote = c;
    } else if (c == u'/' && i + 1 < source.size() && source.at(i + 1) == u'/') {
      i = source.indexOf(u'\n', i);
      if (i < 0) break;
    } else if (c == u'{') {
      ++depth;
      continue;
    } else if (c == u'}') {
      --depth;
      continue;
    }
    if (depth == 1) own.append(c);
  }
  return own;
}
}  // namespace

class TestOutsideText : public QObject {
  Q_OBJECT
 private slots:
  void everyTextStatesItsFormat() {
    static const QRegularExpression element(QStringLiteral(R"((?:^|[\s:;{])(?:Text|Label)\s*\{)"));
    static const QRegularExpression format(QStringLiteral(R"(\btextFormat\s*:)"));
    QStringList missing;
    int seen = 0;
    QDirIterator files(QStringLiteral(ORBEL_SOURCE_DIR "/lib"), {QStringLiteral("*.qml")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
      const QString path = files.next();
      QFile file(path);
      QVERIFY(file.open(QIODevice::ReadOnly));
      const QString source = QString::fromUtf8(file.readAll());
      for (auto match = element.globalMatch(source); match.hasNext();) {
        const auto found = match.next();
        const qsizetype lineStart = source.lastIndexOf(u'\n', found.capturedStart()) + 1;
        if (source.mid(lineStart, found.capturedStart() - lineStart + 1).trimmed().startsWith(QStringLiteral("//")))
          continue;
        ++seen;
        if (!format.match(ownProperties(source, found.capturedEnd())).hasMatch())
          missing << QStringLiteral("%1:%2").arg(path.mid(path.indexOf(QStringLiteral("/lib/")) + 1))
                         .arg(source.left(found.capturedStart()).count(u'\n') + 1);
      }
    }
    QVERIFY2(seen > 100, "the interface's texts were not found");
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("without textFormat: ") + missing.join(QStringLiteral(", "))));
  }
};

QTEST_GUILESS_MAIN(TestOutsideText)
#include "test_outside_text.moc"
