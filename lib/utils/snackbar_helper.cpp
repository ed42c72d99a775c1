/*
 * Puts short notices on screen one at a time in each window. The free functions and the QML calls
 * meet in NoticeService::show, which walks from the context object to an item, takes that item's
 * window, looks up the host registered for it and queues the notice there. A host registers itself
 * as it enters a window, so a notice sent before that is dropped. From then on the host's
 * single-shot timer drives the queue: a timeout dismisses the current notice and brings up the
 * next.
 */
#include "utils/snackbar_helper.h"

#include <QJSEngine>
#include <QQuickWindow>

namespace {
const QColor kSuccess = QColor::fromRgba(0xFF4CAF50);
const QColor kError = QColor::fromRgba(0xFFF44336);
}  // namespace

void showSnackBar(QObject* context, const QString& message, SnackBarType type, std::optional<int> durationMs) {
  NoticeService::instance().show(context, message, type, durationMs);
}
void showErrorSnackBar(QObject* context, const QString& message) {
  showSnackBar(context, message, SnackBarType::error);
}
void showSuccessSnackBar(QObject* context, const QString& message) {
  showSnackBar(context, message, SnackBarType::success);
}
void showAppSnackBar(QObject* context, const QString& message, std::optional<int> durationMs) {
  showSnackBar(context, message, SnackBarType::info, durationMs);
}

// --- SnackBarHost ---

SnackBarHost::SnackBarHost(QQuickItem* parent) : QQuickItem(parent) {
  // Named and owned, so a test on a slow machine can hold a notice on screen while it looks.
  timer_.setParent(this);
  timer_.setObjectName(QStringLiteral("noticeTimer"));
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &SnackBarHost::dismiss);
}

SnackBarHost::~SnackBarHost() { NoticeService::instance().unregisterHost(this); }

// value.window is null when the item leaves its window. The old registration and watch go first,
// so a host is listed for one window at most; findOverlay then runs at once because the layer may
// already exist.
void SnackBarHost::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (change != ItemSceneChange) return;
  NoticeService::instance().unregisterHost(this);
  if (value.window) NoticeService::instance().registerHost(value.window, this);
  disconnect(overlayWatch_);
  if (value.window)
    // Queued: a child is added while it is being made, before it is known as the layer.
    overlayWatch_ = connect(value.window->contentItem(), &QQuickItem::childrenChanged, this, &SnackBarHost::findOverlay,
                            Qt::QueuedConnection);
  findOverlay();
}

// With no window nothing is found, so leaving one clears overlay_. Matching by class name needs no
// type from the control library.
void SnackBarHost::findOverlay() {
  QQuickItem* found = nullptr;
  if (QQuickWindow* w = window())
    for (QQuickItem* child : w->contentItem()->childItems())
      if (child->inherits("QQuickOverlay")) found = child;
  if (found == overlay_) return;
  overlay_ = found;
  emit overlayChanged();
}

QString SnackBarHost::typeName() const {
  switch (type()) {
    case SnackBarType::success:
      return QStringLiteral("success");
    case SnackBarType::error:
      return QStringLiteral("error");
    case SnackBarType::info:
      break;
  }
  return QStringLiteral("info");
}

// While nothing is on screen the queue is empty, so showNext takes the notice just added;
// otherwise the signal is for queued, which has grown.
void SnackBarHost::enqueue(Notice notice) {
  queue_.append(std::move(notice));
  if (!current_)
    showNext();
  else
    emit currentChanged();
}

void SnackBarHost::dismiss() {
  if (!current_) return;
  timer_.stop();
  current_.reset();
  showNext();
}

// Emits with an empty queue too, since dismiss has just cleared current_ and the view must hear
// that active is now false. With an error of default duration waiting, the timer starts again with
// 4000.
void SnackBarHost::showNext() {
  if (!queue_.isEmpty()) {
    current_ = queue_.takeFirst();
    timer_.start(current_->durationMs);
  }
  emit currentChanged();
}

// --- NoticeService ---

NoticeService& NoticeService::instance() {
  // Never deleted, so a host destroyed late during exit can still unregister.
  static auto* service = new NoticeService();
  return *service;
}

NoticeService* NoticeService::create(QQmlEngine*, QJSEngine*) {
  // Without this the QML engine could take ownership and delete the object that C++ callers share.
  QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
  return &instance();
}

int NoticeService::defaultDurationMs(SnackBarType type) { return type == SnackBarType::error ? 4000 : 3000; }

QColor NoticeService::successColor() const { return kSuccess; }
QColor NoticeService::errorColor() const { return kError; }

QQuickItem* NoticeService::itemOf(QObject* context) {
  for (QObject* o = context; o; o = o->parent())
    if (auto* item = qobject_cast<QQuickItem*>(o)) return item;
  return nullptr;
}

void NoticeService::show(QObject* context, const QString& message, SnackBarType type, std::optional<int> durationMs) {
  QQuickItem* item = itemOf(context);
  if (!item || !item->window()) return;  // the view has left its window
  SnackBarHost* host = hostFor(item->window());
  if (!host) return;
  host->enqueue({message, type, durationMs.value_or(defaultDurationMs(type))});
}

void NoticeService::showSnackBar(QObject* context, const QString& message, const QString& type, int durationMs) {
  const SnackBarType kind = type == QLatin1String("error")     ? SnackBarType::error
                            : type == QLatin1String("success") ? SnackBarType::success
                                                               : SnackBarType::info;
  // Zero or less, such as the default -1, becomes no value, and show then takes the type's
  // default, 3000 for info.
  show(context, message, kind, durationMs > 0 ? std::optional<int>(durationMs) : std::nullopt);
}
void NoticeService::showErrorSnackBar(QObject* context, const QString& message) {
  show(context, message, SnackBarType::error, std::nullopt);
}
void NoticeService::showSuccessSnackBar(QObject* context, const QString& message) {
  show(context, message, SnackBarType::success, std::nullopt);
}
void NoticeService::showAppSnackBar(QObject* context, const QString& message, int durationMs) {
  show(context, message, SnackBarType::info, durationMs > 0 ? std::optional<int>(durationMs) : std::nullopt);
}

void NoticeService::registerHost(QQuickWindow* window, SnackBarHost* host) { hosts_.append({window, host}); }

void NoticeService::unregisterHost(SnackBarHost* host) {
  // Also sweeps out entries whose window or host has been destroyed, as their QPointers are null
  // by then.
  hosts_.removeIf([host](const auto& entry) { return entry.second == host || !entry.second || !entry.first; });
}

SnackBarHost* NoticeService::hostFor(QQuickWindow* window) const {
  // The latest host of the window wins (a new root replaces an old one).
  for (auto it = hosts_.crbegin(); it != hosts_.crend(); ++it)
    if (it->first == window && it->second) return it->second;
  return nullptr;
}
