#pragma once
// Notices at the bottom of the screen. Views never build their own: they call showSnackBar and
// its three shorthands, which find the notice host of the view's window (NoticeHost.qml, placed
// once by the root) and queue the notice there. A notice for a view that has left the window is
// dropped without error; a new notice never cuts short the one on screen.
#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QQmlEngine;
class QJSEngine;
class QQuickWindow;

enum class SnackBarType { info, success, error };

// Shows `message` for the type's default duration (info 3 s, success 3 s, error 4 s) or for
// `durationMs` when given. `context` is any object of the view (an item, or an object whose
// parent chain reaches one).
void showSnackBar(QObject* context, const QString& message, SnackBarType type,
                  std::optional<int> durationMs = std::nullopt);
void showErrorSnackBar(QObject* context, const QString& message);
void showSuccessSnackBar(QObject* context, const QString& message);
void showAppSnackBar(QObject* context, const QString& message, std::optional<int> durationMs = std::nullopt);

// One window's notice host: a queue and the notice on screen. The view draws `message` in
// `backgroundColor` while `active`.
class SnackBarHost : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool active READ active NOTIFY currentChanged)
  Q_PROPERTY(QString message READ message NOTIFY currentChanged)
  Q_PROPERTY(QString type READ typeName NOTIFY currentChanged)
  Q_PROPERTY(int durationMs READ durationMs NOTIFY currentChanged)
  Q_PROPERTY(int queued READ queued NOTIFY currentChanged)
  // The window's popup layer once the control library has made one (the first sheet or dialog
  // shown), null before: the bar goes there to float above them. Found by looking, so that
  // placing the host does not load that library.
  Q_PROPERTY(QQuickItem* overlay READ overlay NOTIFY overlayChanged)

 public:
  explicit SnackBarHost(QQuickItem* parent = nullptr);
  ~SnackBarHost() override;

  struct Notice {
    QString message;
    SnackBarType type = SnackBarType::info;
    int durationMs = 0;
  };

  void enqueue(Notice notice);
  bool active() const { return current_.has_value(); }
  QString message() const { return current_ ? current_->message : QString(); }
  SnackBarType type() const { return current_ ? current_->type : SnackBarType::info; }
  QString typeName() const;
  int durationMs() const { return current_ ? current_->durationMs : 0; }
  int queued() const { return int(queue_.size()); }
  QQuickItem* overlay() const { return overlay_; }

  // Closes the notice on screen before its time (its own close button or a swipe).
  Q_INVOKABLE void dismiss();

 signals:
  void currentChanged();
  void overlayChanged();

 protected:
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  void showNext();
  void findOverlay();

  std::optional<Notice> current_;
  QList<Notice> queue_;
  QTimer timer_;
  QPointer<QQuickItem> overlay_;
  QMetaObject::Connection overlayWatch_;
};

// The one notice service (QML singleton Notices): finds hosts by window. From QML:
// Notices.showErrorSnackBar(view, text).
class NoticeService : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Notices)
  QML_SINGLETON

 public:
  static NoticeService& instance();
  static NoticeService* create(QQmlEngine*, QJSEngine*);

  static int defaultDurationMs(SnackBarType type);

  void show(QObject* context, const QString& message, SnackBarType type, std::optional<int> durationMs);

  Q_INVOKABLE void showSnackBar(QObject* context, const QString& message, const QString& type = QStringLiteral("info"),
                                int durationMs = -1);
  Q_INVOKABLE void showErrorSnackBar(QObject* context, const QString& message);
  Q_INVOKABLE void showSuccessSnackBar(QObject* context, const QString& message);
  Q_INVOKABLE void showAppSnackBar(QObject* context, const QString& message, int durationMs = -1);
  Q_INVOKABLE QColor successColor() const;
  Q_INVOKABLE QColor errorColor() const;

  void registerHost(QQuickWindow* window, SnackBarHost* host);
  void unregisterHost(SnackBarHost* host);
  SnackBarHost* hostFor(QQuickWindow* window) const;

  // The item a context object belongs to, or null.
  static QQuickItem* itemOf(QObject* context);

 private:
  NoticeService() = default;
  QList<QPair<QPointer<QQuickWindow>, QPointer<SnackBarHost>>> hosts_;
};
