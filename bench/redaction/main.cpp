// Compares: redaction of 10,000 typical log lines (50 tokens and 20 server addresses tracked)
// by the application's pipeline against the same steps done the plain way (one regular
// expression per step: tokens, IPv4 addresses, server addresses, labelled credentials), with a
// check that both give the same text. Rounds alternate after a warm-up, each timing both sides
// over all lines. The figure is the ratio per round (pipeline / plain), reported as the median
// and minimum with the load: at most 1, no slower than the plain steps. The time per line is
// printed as a note beside it: it moves with the load of the machine (about 1.9 us alone).
#include "utils/log_redaction.h"
#include "pairs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// sizeof counts the closing zero byte of the literal, so one is taken off: the 64 characters are
// picked by an index from 0 to 63.
QString randomToken(QRandomGenerator& rng, int length) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  QString out;
  for (int i = 0; i < length; ++i) out.append(QChar(alphabet[rng.bounded(int(sizeof(alphabet) - 1))]));
  return out;
}

// Both lists must hold at least one entry, since one of each is picked for each line. The 16
// templates are used in turn, 625 times each over 10,000 lines, which fixes the share of lines
// that have something to redact.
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
    // The three draws are made for each line, even where the template lacks the placeholder, so
    // rewording one template does not shift the values picked for later lines.
    line.replace("%URL%", urls[rng.bounded(urls.size())]);
    line.replace("%TOKEN%", tokens[rng.bounded(tokens.size())]);
    line.replace("%N%", QString::number(rng.bounded(254) + 1));
    lines.append(line);
  }
  return lines;
}

// The whole pipeline done the plain way, one regular expression per step, on the same
// registry: tokens, IPv4 addresses, server addresses, then the labelled credentials.
struct PlainPipeline {
  QRegularExpression tokens, urls;
  // Maps each tracked address to its mask, so a match costs a lookup instead of computing the mask
  // again.
  QHash<QString, QString> urlMasks;
  QRegularExpression ipv4{QStringLiteral(R"(\b(\d{1,3})([.-])(\d{1,3})\2(\d{1,3})\2(\d{1,3})\b)")};
  // The optional part takes in a scheme word when a value follows it, so in "Authorization: Bearer
  // abc sent to relay" group 2 is "Bearer abc" and the rest of the line stays.
  QRegularExpression authorization{
      QStringLiteral(R"((authorization["']?[=:]\s*["']?)((?:[A-Za-z][A-Za-z0-9!#$%&*+.^_`|~-]*[ \t]+(?=[^\s,]))?[^\s,"']+))"),
      QRegularExpression::CaseInsensitiveOption};
  QRegularExpression password{QStringLiteral(R"((password["']?[=:]\s*["']?)([^\s&,;"']+))"),
                              QRegularExpression::CaseInsensitiveOption};
  // The lookbehind keeps a name from matching inside a longer word, and \1 requires the same
  // quote, or none, on both sides of it. An unquoted value cannot start with a bracket, so
  // X-Plex-Token=[REDACTED_TOKEN] from the first step is left as it is.
  QRegularExpression credential{
      QStringLiteral(R"((?<![A-Za-z0-9_-])(["']?)(x-plex-token|authtoken|api_key|token|pin)\1(\s*[=:]\s*)("[^"]*"|'[^']*'|[^\s&#,;"'<>\[\]{}()]+))"),
      QRegularExpression::CaseInsensitiveOption};

  // The first branch that matches wins, so longer values go first: with abc ahead of abcdef, the
  // text abcdef would keep its tail def. Values are escaped so that the dots in addresses match
  // only dots. The list must not be empty, as an empty pattern matches at every position.
  static QRegularExpression alternation(QStringList values) {
    std::stable_sort(values.begin(), values.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    QStringList escaped;
    for (const QString& v : values) escaped.append(QRegularExpression::escape(v));
    QRegularExpression re(escaped.join('|'));
    // Compiles the pattern now, which keeps that cost out of the timed rounds.
    re.optimize();
    return re;
  }

  // Takes a snapshot of the registry: a token or address registered after construction is unknown
  // to this side.
  PlainPipeline() {
    tokens = alternation(LogRedactionManager::trackedTokens());
    const QStringList urlList = LogRedactionManager::trackedUrls();
    urls = alternation(urlList);
    for (const QString& u : urlList) urlMasks.insert(u, LogRedactionManager::maskUrlPreview(u));
  }

  template <class Write>
  static QString rewrite(const QString& text, const QRegularExpression& re, int group, Write write) {
    QString out;
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = re.globalMatch(text);
    while (it.hasNext()) {
      const QRegularExpressionMatch m = it.next();
      // write is called twice per match: with a null pointer it only says whether to replace, then
      // it appends the replacement. A refused match leaves last where it was, so its text is
      // copied along with the next gap. In "token=null pin=12" the first match is refused, and the
      // second copies the 15 characters up to 12 before writing the mask.
      if (!write(m, nullptr)) continue;
      // Copies up to the start of the group, not of the match, so a label such as password= in
      // front of the value is kept.
      out.append(QStringView(text).mid(last, m.capturedStart(group) - last));
      write(m, &out);
      last = m.capturedEnd(group);
    }
    out.append(QStringView(text).mid(last));
    return out;
  }

  QString operator()(const QString& line) const {
    QString out = line;
    out.replace(tokens, QStringLiteral("[REDACTED_TOKEN]"));
    out.replace(ipv4, QStringLiteral("\\1\\2x\\2x\\2\\5"));
    out = rewrite(out, urls, 0, [&](const QRegularExpressionMatch& m, QString* o) {
      if (o) o->append(urlMasks.value(m.captured()));
      return true;
    });
    const auto label = [](const QRegularExpressionMatch&, QString* o) {
      if (o) o->append(QLatin1String("[REDACTED]"));
      return true;
    };
    out = rewrite(out, authorization, 2, label);
    out = rewrite(out, password, 2, label);
    out = rewrite(out, credential, 4, [](const QRegularExpressionMatch& m, QString* o) {
      const QString value = m.captured(4);
      // These bare words are left readable. The comparison is exact and includes quotes, so
      // token=null stays while token="null" is replaced.
      if (value == u"null" || value == u"true" || value == u"false") return false;
      if (o) {
        // Group 4 includes the quotes of a quoted value, so they are put back around the mask and
        // JSON text keeps its shape: "authToken":"abc" becomes "authToken":"[REDACTED]".
        const bool quoted = value.startsWith(u'"') || value.startsWith(u'\'');
        *o += quoted ? value.front() + QStringLiteral("[REDACTED]") + value.front() : QStringLiteral("[REDACTED]");
      }
      return true;
    });
    return out;
  }
};

// Returns the fastest of the rounds, divided by the number of lines, which must not be zero: 19 ms
// over 10,000 lines is 1.9 us. main asks for one round per call, so there the result is that
// single pass.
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
  // Gives sink a visible use, so the compiler has to keep the redaction calls.
  if (sink == 42) std::puts("");
  return double(best) / 1000.0 / double(lines.size());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // The fixed seed repeats the data from run to run. Tokens, addresses and lines draw from this
  // one generator in turn, so changing an earlier step changes the later ones.
  QRandomGenerator rng(20240501);

  QStringList tokens;
  for (int i = 0; i < 50; ++i) tokens.append(randomToken(rng, 20));
  QStringList urls;
  for (int i = 0; i < 20; ++i) {
    urls.append(QStringLiteral("https://%1.%2.plex.direct:32400").arg(randomToken(rng, 8).toLower(), randomToken(rng, 32).toLower()));
  }
  // Registration has to come before plain is built, because its constructor reads the registry.
  for (const QString& t : tokens) LogRedactionManager::registerToken(t);
  for (const QString& u : urls) LogRedactionManager::registerServerUrl(u);
  const QStringList lines = makeLines(tokens, urls, rng);

  // Both sides do the same work and must give the same text.
  const PlainPipeline plain;
  int differences = 0;
  for (const QString& line : lines)
    if (redactSensitiveData(line) != plain(line)) {
      // Prints only the first differing pair, as the counter is still zero then; later ones are
      // just counted.
      if (!differences) std::printf("first difference:\n  %s\n  %s\n", qPrintable(redactSensitiveData(line)), qPrintable(plain(line)));
      ++differences;
    }

  // Warm-up, then alternating rounds; each round times both sides on all lines.
  const int rounds = 9;
  microsecondsPerLine(lines, 1, [](const QString& l) { return redactSensitiveData(l); });
  microsecondsPerLine(lines, 1, plain);
  std::vector<double> ours, reference;
  for (int r = 0; r < rounds; ++r) {
    ours.push_back(microsecondsPerLine(lines, 1, [](const QString& l) { return redactSensitiveData(l); }));
    reference.push_back(microsecondsPerLine(lines, 1, plain));
  }
  bench::PairRatios ratio("redaction time per line, pipeline / plain steps", 1.0);
  // Pairs values from the same round, so a change in machine load during the run tends to affect
  // both halves of a ratio. 1.9 us against 3.8 us gives 0.5.
  for (int r = 0; r < rounds; ++r) ratio.add(ours[size_t(r)], reference[size_t(r)]);

  std::printf("Compares: the log redaction pipeline (redactSensitiveData) against the same steps as one\n"
              "regular expression each, on %lld lines, %lld tokens and %lld addresses tracked\n",
              (long long)lines.size(), (long long)LogRedactionManager::trackedTokens().size(),
              (long long)LogRedactionManager::trackedUrls().size());
  std::printf("per round, us/line (orbel / plain):");
  for (int r = 0; r < rounds; ++r) std::printf(" %.2f/%.2f", ours[size_t(r)], reference[size_t(r)]);
  std::printf("\nnote: orbel median %.2f us/line (minimum %.2f), plain median %.2f us/line, load %.2f\n",
              bench::median(ours), bench::minimum(ours), bench::median(reference), bench::loadAverage());
  std::printf("lines where the two sides differ: %d\n", differences);
  const int verdict = ratio.report();
  // A difference in text outranks the timing: even one gives exit code 1, whatever the ratio.
  return differences ? 1 : verdict;
}
