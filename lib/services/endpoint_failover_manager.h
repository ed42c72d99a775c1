#pragma once
// The candidate base URLs of one server in order of preference, the one in use, and a
// generation counter that marks requests sent before a move as stale.
#include <QString>
#include <QStringList>
#include <optional>

class EndpointFailoverManager {
 public:
  // Raises std::invalid_argument "At least one endpoint is required" when the list holds
  // no usable entry.
  explicit EndpointFailoverManager(const QStringList& endpoints);

  // Replaces the list and puts the cursor on `preferredUrl` (the first entry when it is not
  // in the list); the generation moves on. A list without usable entries is refused and the
  // old list stays.
  void reset(const QStringList& endpoints, const QString& preferredUrl);

  QString current() const { return endpoints_.at(cursor_); }
  bool hasFallback() const { return cursor_ < endpoints_.size() - 1; }
  // The next endpoint, or nothing on the last one.
  std::optional<QString> moveToNext();
  // Back to the first endpoint.
  void resetToFirst();

  const QStringList& endpoints() const { return endpoints_; }
  int cursor() const { return cursor_; }
  int failoverGeneration() const { return generation_; }

 private:
  // Keeps the non-empty entries in order without repeats; the cursor is clamped into the
  // new list and the generation stays.
  void setEndpoints_(const QStringList& endpoints);

  QStringList endpoints_;
  int cursor_ = 0;
  int generation_ = 0;
};
