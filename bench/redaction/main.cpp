// Redaction of 10,000 typical log lines with 50 registered tokens and 20 registered
// server addresses, reported as time per line. Beside it, the same tracked-value step done
// the plain way (one alternation of every value, longest first, as a single regular
// expression) on the same lines, with a check that both give the same text.
#include "utils/log_redaction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>

namespace {

QString randomToken(QRandomGenerator& rng, int length) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  QString out;
  for (int i = 0; i < length; ++i) out.append(QChar(alphabet[rng.bounded(int(sizeof(alphabet) - 1))]));
  return out;
}

QStringList makeLines(const QStringList& tokens, const QStringList& urls, QRandomGenerator& rng) {
  const QStringList templates = {
      "Fetching hubs from %URL%/hubs/promoted?count=12&X-Plex-Token=%TOKEN%",
      "Loaded 48 items for library 3 in 182 ms",
      "Connection race found first working endpoint",
      "Cached endpoint failed, falling back to candidate race",
      "Error transferring %URL%/library/sections/2/all?X-Plex-Token=%TOKEN% - server replied: Unauthorized",
      "Playback progress reported: ratingKey=51234 time=1834000 state=playing",
      "Probing http://192.168.1.%N%:32400 with a 4 s time-out",
      "Switched home user, response {\"id\":42,\"uuid\":\"e2b1\",\"authToken\":\"%TOKEN%\",\"title\":\"Kid\"}",
      "Image request %URL%/photo/:/transcode?width=300&height=450&url=%2Flibrary%2Fmetadata%2F1%2Fthumb",
      "Authorization: Bearer %TOKEN% sent to relay",
      "mpv: [ffmpeg/demuxer] matroska,webm: Unknown entry 0x55B0, version 0.35.1.2",
      "Watch-together session joined with 3 peers",
      "Latency sweep selected better endpoint {uri: %URL%, type: Local}",
      "Downloaded 734003200 of 1468006400 bytes (50.0 %)",
      "Saving server list with 4 servers and 17 connections",
      "token refresh skipped: nothing stored",
  };
  QStringList lines;
  lines.reserve(10000);
  for (int i = 0; i < 10000; ++i) {
    QString line = templates[i % templates.size()];
    line.replace("%URL%", urls[rng.bounded(urls.size())]);
    line.replace("%TOKEN%", tokens[rng.bounded(tokens.size())]);
    line.replace("%N%", QString::number(rng.bounded(254) + 1));
    lines.append(line);
  }
  return lines;
}

// The tracked-value step done as one regular expression.
QString plainTrackedRedaction(const QString& text, const QRegularExpression& combined, const QSet<QString>& tokens) {
  QString out;
  qsizetype last = 0;
  QRegularExpressionMatchIterator it = combined.globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    out.append(QStringView(text).mid(last, m.capturedStart() - last));
    const QString value = m.captured();
    out.append(tokens.contains(value) ? QStringLiteral("[REDACTED_TOKEN]") : LogRedactionManager::maskUrlPreview(value));
    last = m.capturedEnd();
  }
  out.append(QStringView(text).mid(last));
  return out;
}

template <class F>
double microsecondsPerLine(const QStringList& lines, int rounds, F&& redactLine) {
  qint64 best = std::numeric_limits<qint64>::max();
  qsizetype sink = 0;
  for (int r = 0; r < rounds; ++r) {
    QElapsedTimer timer;
    timer.start();
    for (const QString& line : lines) sink += redactLine(line).size();
    best = std::min(best, timer.nsecsElapsed());
  }
  if (sink == 42) std::puts("");
  return double(best) / 1000.0 / double(lines.size());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QRandomGenerator rng(20240501);

  QStringList tokens;
  for (int i = 0; i < 50; ++i) tokens.append(randomToken(rng, 20));
  QStringList urls;
  for (int i = 0; i < 20; ++i) {
    urls.append(QStringLiteral("https://%1.%2.plex.direct:32400").arg(randomToken(rng, 8).toLower(), randomToken(rng, 32).toLower()));
  }
  for (const QString& t : tokens) LogRedactionManager::registerToken(t);
  for (const QString& u : urls) LogRedactionManager::registerServerUrl(u);
  const QStringList lines = makeLines(tokens, urls, rng);

  // The plain form, built from the same registry.
  QStringList values = LogRedactionManager::trackedTokens() + LogRedactionManager::trackedUrls();
  std::stable_sort(values.begin(), values.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
  QStringList escaped;
  for (const QString& v : values) escaped.append(QRegularExpression::escape(v));
  const QRegularExpression combined(escaped.join('|'));
  combined.optimize();
  const QStringList trackedTokenList = LogRedactionManager::trackedTokens();
  const QSet<QString> tokenSet(trackedTokenList.begin(), trackedTokenList.end());

  // Both forms must give the same text: IPv4 masking first, then the tracked values.
  const QRegularExpression ipv4(QStringLiteral(R"(\b(\d{1,3})([.-])(\d{1,3})\2(\d{1,3})\2(\d{1,3})\b)"));
  int differences = 0;
  for (const QString& line : lines) {
    const QString reference = plainTrackedRedaction(QString(line).replace(ipv4, QStringLiteral("\\1\\2x\\2x\\2\\5")),
                                                    combined, tokenSet);
    if (LogRedactionManager::redact(line) != reference) ++differences;
  }

  const int rounds = 5;
  const double pipeline = microsecondsPerLine(lines, rounds, [](const QString& l) { return redactSensitiveData(l); });
  const double tracked = microsecondsPerLine(lines, rounds, [](const QString& l) { return LogRedactionManager::redact(l); });
  const double plain = microsecondsPerLine(
      lines, rounds, [&](const QString& l) { return plainTrackedRedaction(l, combined, tokenSet); });

  std::printf("lines: %lld, tokens: %lld, addresses: %lld (best of %d rounds)\n", (long long)lines.size(),
              (long long)LogRedactionManager::trackedTokens().size(), (long long)LogRedactionManager::trackedUrls().size(),
              rounds);
  std::printf("whole pipeline (redactSensitiveData):        %.2f us/line  (target < 5)\n", pipeline);
  std::printf("tracked values + IPv4 (LogRedactionManager): %.2f us/line\n", tracked);
  std::printf("tracked values as one regular expression:    %.2f us/line  (reference, no IPv4 step)\n", plain);
  std::printf("lines where the two tracked-value forms differ: %d\n", differences);
  return pipeline < 5.0 && differences == 0 ? 0 : 1;
}
