/*
 * Turns item counts per letter into running start indexes, then answers index-to-letter and
 * letter-to-index questions from them. The counting happens once, in the helper's constructor, and
 * every later query only reads its results. The QML object converts its variant list, replaces its
 * whole helper and only then signals the change.
 */
#include "widgets/alpha_jump_helper.h"

#include <QVariantMap>
#include <algorithm>
#include <cmath>

const QStringList& AlphaJumpHelper::letters() {
  static const QStringList sequence = [] {
    QStringList list{QStringLiteral("#")};
    for (char c = 'A'; c <= 'Z'; ++c) list.append(QString(QChar(c)));
    return list;
  }();
  return sequence;
}

AlphaJumpHelper::AlphaJumpHelper(const QList<PlexFirstCharacter>& firstCharacters) {
  QHash<QString, qint64> counts;
  // Titles are matched in upper case; a repeated title replaces the earlier count.
  for (const PlexFirstCharacter& entry : firstCharacters) counts.insert(entry.title.toUpper(), entry.size);
  qint64 sum = 0;
  // Counts of 2 for "#", 3 for "A" and 4 for "C" give starts 0, 2 and 5 and a total of 9. "B" gets
  // no entry at all.
  for (const QString& letter : letters()) {
    const qint64 count = counts.value(letter, 0);
    if (count <= 0) continue;
    available_.insert(letter);
    starts_.insert(letter, sum);
    sum += count;
  }
  total_ = sum;
}

QString AlphaJumpHelper::currentLetter(qint64 index) const {
  QString result = QStringLiteral("#");
  for (const QString& letter : letters()) {
    const auto it = starts_.constFind(letter);
    // Starts rise along the sequence, so the last match wins: with starts 0, 2 and 5, index 4
    // gives "A" and index 5 gives "C".
    if (it != starts_.constEnd() && *it <= index) result = letter;
  }
  return result;
}

double AlphaJumpHelper::fractionForLetter(const QString& letter) const {
  const auto start = startIndex(letter);
  if (total_ == 0 || !start) return 0;
  return double(*start) / double(total_);
}

QString AlphaJumpHelper::letterAtFraction(double fraction) const {
  if (total_ == 0) return QStringLiteral("#");
  // The upper bound needs the zero check above. With a total of 9, fraction 1.0 rounds to 9 and is
  // held at 8.
  const qint64 index = std::clamp<qint64>(qint64(std::llround(fraction * double(total_))), 0, total_ - 1);
  return currentLetter(index);
}

std::optional<qint64> AlphaJumpHelper::startIndex(const QString& letter) const {
  const auto it = starts_.constFind(letter);
  if (it == starts_.constEnd()) return std::nullopt;
  return *it;
}

void AlphaJumpIndex::setFirstCharacters(const QVariantList& list) {
  firstCharacters_ = list;
  QList<PlexFirstCharacter> entries;
  for (const QVariant& value : list) {
    const QVariantMap map = value.toMap();
    entries.append({map.value(QStringLiteral("title")).toString(), map.value(QStringLiteral("size")).toLongLong()});
  }
  helper_ = AlphaJumpHelper(entries);
  emit changed();
}

QVariantList AlphaJumpIndex::available() const {
  QVariantList flags;
  for (const QString& letter : letters()) flags.append(helper_.isAvailable(letter));
  return flags;
}

double AlphaJumpIndex::startIndex(const QString& letter) const {
  const auto start = helper_.startIndex(letter);
  return start ? double(*start) : -1;
}
