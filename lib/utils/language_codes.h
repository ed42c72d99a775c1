#pragma once
// The ISO 639 language-code table (two-letter, three-letter terminology and bibliographic
// codes), loaded once at start-up from the packaged asset and kept for the run.
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>

class LanguageCodes {
 public:
  static constexpr const char* kAssetPath = ":/orbel/data/iso_639_codes.json";

  // Loads the table unless it is loaded. Fails when the asset is missing or not a JSON object.
  static QCoro::Task<> initialize();
  static bool isInitialized();

  // The code (lower-cased, trimmed) followed by its other ISO 639 forms, each once.
  // Throws std::logic_error before initialize().
  static QStringList getVariations(const QString& code);

  // Loads a table from other JSON text, and forgets the table; for tests.
  static void loadFromJson(const QByteArray& json);
  static void clear();
};
