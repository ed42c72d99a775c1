#pragma once
// What the settings tests share: the notices a window showed, in order, and a store put back to
// its defaults before each test.
#include <QObject>
#include <QPointer>
#include <QStringList>

class QQuickWindow;
class SnackBarHost;

// Every notice the window's host shows from now on; each is dismissed once noted, so the next
// one in the queue shows at once.
class NoticeLog : public QObject {
  Q_OBJECT
 public:
  explicit NoticeLog(QQuickWindow* window);
  QStringList messages;
  QStringList types;
  QString last() const { return messages.isEmpty() ? QString() : messages.last(); }

 private:
  QPointer<SnackBarHost> host_;
};

// Removes every settings key (and puts the shortcuts back), so each test starts from defaults.
void resetStoreToDefaults();
