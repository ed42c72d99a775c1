#pragma once
// Item positions by first letter for the alphabet jump views, from the server's first-character
// counts of a library: "#" then "A" to "Z"; buckets of other characters take no part.
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "models/plex_first_character.h"

class AlphaJumpHelper {
 public:
  // "#", "A" .. "Z".
  static const QStringList& letters();

  AlphaJumpHelper() = default;
  explicit AlphaJumpHelper(const QList<PlexFirstCharacter>& firstCharacters);

  // The last letter (in sequence order) whose start index is at most `index`; "#" when none.
  QString currentLetter(qint64 index) const;
  // Start index / total; 0 when the total is 0 or the letter has no items.
  double fractionForLetter(const QString& letter) const;
  // "#" when the total is 0; else currentLetter(round(fraction * total)) within 0..total - 1.
  QString letterAtFraction(double fraction) const;
  std::optional<qint64> startIndex(const QString& letter) const;
  bool isAvailable(const QString& letter) const { return available_.contains(letter); }
  qint64 totalCount() const { return total_; }

 private:
  QHash<QString, qint64> starts_;
  QSet<QString> available_;
  qint64 total_ = 0;
};

// For QML (AlphaJumpBar, AlphaScrollHandle): set firstCharacters (maps {title, size}); the
// helper is built again whenever another list is set.
class AlphaJumpIndex : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariantList firstCharacters READ firstCharacters WRITE setFirstCharacters NOTIFY changed)
  Q_PROPERTY(QStringList letters READ letters CONSTANT)
  // One flag per letter of `letters`.
  Q_PROPERTY(QVariantList available READ available NOTIFY changed)
 public:
  explicit AlphaJumpIndex(QObject* parent = nullptr) : QObject(parent) {}

  QVariantList firstCharacters() const { return firstCharacters_; }
  void setFirstCharacters(const QVariantList& list);
  QStringList letters() const { return AlphaJumpHelper::letters(); }
  QVariantList available() const;
  const AlphaJumpHelper& helper() const { return helper_; }

  Q_INVOKABLE QString currentLetter(double index) const { return helper_.currentLetter(qint64(index)); }
  Q_INVOKABLE int currentLetterIndex(double index) const { return letters().indexOf(currentLetter(index)); }
  Q_INVOKABLE double fractionForLetter(const QString& letter) const { return helper_.fractionForLetter(letter); }
  Q_INVOKABLE QString letterAtFraction(double fraction) const { return helper_.letterAtFraction(fraction); }
  // -1 for a letter without items.
  Q_INVOKABLE double startIndex(const QString& letter) const;

 signals:
  void changed();

 private:
  QVariantList firstCharacters_;
  AlphaJumpHelper helper_;
};
