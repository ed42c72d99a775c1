#pragma once
// A small map from text to value that keeps insertion order. Assigning to a key that is
// already present keeps its place; new keys go to the end. Used where the order of a
// map decides something (the first matching hotkey wins) or is written out.
#include <QHash>
#include <QList>
#include <QString>
#include <utility>

template <typename V>
class OrderedMap {
 public:
  using Entry = std::pair<QString, V>;

  OrderedMap() = default;
  OrderedMap(std::initializer_list<Entry> entries) {
    for (const auto& e : entries) insert(e.first, e.second);
  }

  void insert(const QString& key, const V& value) {
    const auto it = index_.constFind(key);
    if (it != index_.constEnd()) {
      entries_[*it].second = value;
      return;
    }
    index_.insert(key, int(entries_.size()));
    entries_.append({key, value});
  }

  bool remove(const QString& key) {
    const auto it = index_.constFind(key);
    if (it == index_.constEnd()) return false;
    entries_.removeAt(*it);
    reindex();
    return true;
  }

  bool contains(const QString& key) const { return index_.contains(key); }
  const V* find(const QString& key) const {
    const auto it = index_.constFind(key);
    return it == index_.constEnd() ? nullptr : &entries_[*it].second;
  }
  V value(const QString& key, const V& fallback = V()) const {
    const V* v = find(key);
    return v ? *v : fallback;
  }

  QStringList keys() const {
    QStringList out;
    out.reserve(entries_.size());
    for (const auto& e : entries_) out.append(e.first);
    return out;
  }
  qsizetype size() const { return entries_.size(); }
  bool isEmpty() const { return entries_.isEmpty(); }
  void clear() {
    entries_.clear();
    index_.clear();
  }

  const QList<Entry>& entries() const { return entries_; }
  auto begin() const { return entries_.cbegin(); }
  auto end() const { return entries_.cend(); }

  bool operator==(const OrderedMap& other) const { return entries_ == other.entries_; }

 private:
  void reindex() {
    index_.clear();
    for (int i = 0; i < entries_.size(); ++i) index_.insert(entries_[i].first, i);
  }

  QList<Entry> entries_;
  QHash<QString, int> index_;
};
