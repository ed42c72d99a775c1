/*
 * Builds the licence list from packaged resources, read again on each call, followed by the
 * entries of registered collectors, whose results are kept until reset().
 */
#include "utils/license_registry.h"

#include <QFile>
#include <QRegularExpression>

namespace {
// produced[i] belongs to collectors[i] and is nullopt until that collector has run. The lists must
// grow and shrink together, since licenses() uses one index for both.
struct Registry {
  QList<LicenseRegistry::Collector> collectors;
  QList<std::optional<QList<LicenseEntry>>> produced;
};
Registry& registry() {
  static Registry r;
  return r;
}

QString readResource(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}
}  // namespace

void LicenseRegistry::addLicense(Collector collector) {
  registry().collectors.append(std::move(collector));
  registry().produced.append(std::nullopt);
}

QList<LicenseEntry> LicenseRegistry::packagedLicenses() {
  QList<LicenseEntry> entries;
  const QString index = readResource(QStringLiteral(":/orbel/licenses/index.tsv"));
  for (const QString& line : index.split(u'\n', Qt::SkipEmptyParts)) {
    const QStringList fields = line.split(u'\t');
    // A line is a file name, a tab and a package name; other shapes are skipped, as are texts that
    // are empty or cannot be read.
    if (fields.size() != 2) continue;
    const QString text = readResource(QStringLiteral(":/orbel/licenses/") + fields[0]).trimmed();
    if (text.isEmpty()) continue;
    static const QRegularExpression blankLines(QStringLiteral("\\n[ \\t]*\\n"));
    entries.append({{fields[1]}, text.split(blankLines, Qt::SkipEmptyParts)});
  }
  return entries;
}

QList<LicenseEntry> LicenseRegistry::licenses() {
  QList<LicenseEntry> all = packagedLicenses();
  Registry& r = registry();
  for (qsizetype i = 0; i < r.collectors.size(); ++i) {
    // An empty result also counts as produced, so that collector is not run again.
    if (!r.produced[i]) r.produced[i] = r.collectors[i]();
    all.append(*r.produced[i]);
  }
  return all;
}

void LicenseRegistry::reset() {
  registry().collectors.clear();
  registry().produced.clear();
}
