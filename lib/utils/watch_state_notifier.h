#pragma once
// The process-wide broadcast of watch-state changes of one item: marked watched, marked
// unwatched, or a position saved when playback stopped. Screens follow it to refresh what
// they show.
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

enum class WatchStateChangeType { watched, unwatched, progressUpdate };

// "WatchStateChangeType." and the value's name.
QString watchStateChangeTypeText(WatchStateChangeType type);

struct WatchStateEvent {
  WatchStateChangeType changeType = WatchStateChangeType::watched;
  QString ratingKey;
  QString globalKey;  // server id, ":", rating key
  QStringList parents;  // parent then grandparent rating key, each when present

  // True when `key` is the item's rating key or one of its parents'.
  bool affectsItem(const QString& key) const;
  bool affectsAnyOf(const QSet<QString>& keys) const;
  QString toString() const;
};
Q_DECLARE_METATYPE(WatchStateEvent)

namespace watch_state_detail {
// Item fields may be plain texts (empty when absent) or optional texts.
inline std::optional<QString> present(const QString& text) {
  return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}
inline std::optional<QString> present(const std::optional<QString>& text) {
  return text && !text->isEmpty() ? text : std::nullopt;
}
}  // namespace watch_state_detail

class WatchStateNotifier : public QObject {
  Q_OBJECT
 public:
  static WatchStateNotifier& instance();

  // Logs the event at debug level and broadcasts it.
  void notify(const WatchStateEvent& event);

  // An event for the item (anything with ratingKey, serverId, parentRatingKey and
  // grandparentRatingKey).
  template <typename Item>
  void notifyWatched(const Item& item, bool watched) {
    notify(eventFor(watched ? WatchStateChangeType::watched : WatchStateChangeType::unwatched, item));
  }
  // The position and duration (milliseconds) are not carried by the event.
  template <typename Item>
  void notifyProgress(const Item& item, qint64 position, qint64 duration) {
    Q_UNUSED(position);
    Q_UNUSED(duration);
    notify(eventFor(WatchStateChangeType::progressUpdate, item));
  }

  static WatchStateEvent makeEvent(WatchStateChangeType type, const QString& ratingKey, const QString& serverId,
                                   const QStringList& parents);

  // Follows the broadcast on behalf of `context` until it is destroyed or the connection is
  // dropped. Events arrive in a later turn of the event loop, in the order they were sent,
  // and only those sent while listening.
  template <typename Functor>
  QMetaObject::Connection listen(const QObject* context, Functor&& functor) {
    return connect(this, &WatchStateNotifier::stream, context, std::forward<Functor>(functor), Qt::QueuedConnection);
  }

 signals:
  // Connect with Qt::QueuedConnection (or use listen()): listeners hear of an event after
  // the sender has gone on.
  void stream(const WatchStateEvent& event);

 private:
  WatchStateNotifier() = default;

  template <typename Item>
  static WatchStateEvent eventFor(WatchStateChangeType type, const Item& item) {
    using watch_state_detail::present;
    return makeEvent(type, item.ratingKey, present(item.serverId).value_or(QString()), buildParentChain_(item));
  }
  template <typename Item>
  static QStringList buildParentChain_(const Item& item) {
    using watch_state_detail::present;
    QStringList parents;
    if (auto parent = present(item.parentRatingKey)) parents.append(*parent);
    if (auto grandparent = present(item.grandparentRatingKey)) parents.append(*grandparent);
    return parents;
  }
};
