/*
 * Keeps one parsed table of language codes behind a static shared pointer and answers lookups from
 * it. initialize() fills the pointer from the asset unless it is already set, loadFromJson()
 * replaces it, and clear() empties it, after which getVariations() throws again until another
 * load. A table is not changed once it is published.
 */
#include "utils/language_codes.h"

#include <QFile>
#include <nlohmann/json.hpp>
#include <memory>
#include <stdexcept>

namespace {

struct Codes {
  QString iso1;
  QString iso2;
  QString iso2b;
};

// byName holds indexes into members, and for a repeated name the first one, so members must not be
// reordered after it is filled.
struct Table {
  QList<std::pair<QString, Codes>> members;  // file order
  QHash<QString, int> byName;
};

std::shared_ptr<const Table>& table() {
  static std::shared_ptr<const Table> t;
  return t;
}

QString lowerText(const nlohmann::ordered_json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return QString();
  return QString::fromStdString(it->get<std::string>()).toLower();
}

std::shared_ptr<const Table> parseTable(const QByteArray& bytes) {
  const auto json = nlohmann::ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size());
  if (!json.is_object()) throw std::runtime_error("The language-code table is not a JSON object");
  auto t = std::make_shared<Table>();
  for (const auto& [name, value] : json.items()) {
    Codes codes;
    // A member that is not an object keeps its place with three empty codes, which add() later
    // leaves out.
    if (value.is_object()) {
      codes.iso1 = lowerText(value, "639-1");
      codes.iso2 = lowerText(value, "639-2");
      codes.iso2b = lowerText(value, "639-2/B");
    }
    const QString memberName = QString::fromStdString(name);
    if (!t->byName.contains(memberName)) t->byName.insert(memberName, int(t->members.size()));
    t->members.append({memberName, codes});
  }
  return t;
}

}  // namespace

QCoro::Task<> LanguageCodes::initialize() {
  if (table()) co_return;
  QFile file(QString::fromLatin1(kAssetPath));
  if (!file.open(QIODevice::ReadOnly)) {
    throw std::runtime_error("The language-code table cannot be read: " + file.errorString().toStdString());
  }
  table() = parseTable(file.readAll());
}

bool LanguageCodes::isInitialized() { return table() != nullptr; }

// Parsing finishes before the assignment, so when it throws, the former table stays in place.
void LanguageCodes::loadFromJson(const QByteArray& json) { table() = parseTable(json); }

void LanguageCodes::clear() { table().reset(); }

QStringList LanguageCodes::getVariations(const QString& code) {
  const std::shared_ptr<const Table> t = table();
  if (!t) throw std::logic_error("LanguageCodes not initialized. Call initialize() first.");
  const QString c = code.trimmed().toLower();
  QStringList result{c};
  const auto add = [&result](const QString& value) {
    if (!value.isEmpty() && !result.contains(value)) result.append(value);
  };
  const auto member = t->byName.constFind(c);
  if (member != t->byName.constEnd()) {
    const Codes& codes = t->members[*member].second;
    add(codes.iso1);
    add(codes.iso2);
    add(codes.iso2b);
    return result;
  }
  // Not a member name, so the three-letter codes are searched in file order and the first hit
  // wins. If member "en" holds "en" and "eng", " ENG " becomes "eng" and gives "eng", "en"; the
  // second "eng" is dropped by add().
  for (const auto& [name, codes] : t->members) {
    if (codes.iso2 == c || codes.iso2b == c) {
      add(codes.iso1);
      add(codes.iso2);
      add(codes.iso2b);
      break;
    }
  }
  return result;
}
