#pragma once
// The watch-together page's logic: what the page shows of the shared state holder (no session:
// create and join; in a session: its code, control mode, participants and the leave button),
// the create, join and leave steps with their notices, copying the code, and the join dialog's
// code field rules (letters and digits only, upper case, eight of them).
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <exception>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

class WatchTogetherProvider;

class WatchTogetherScreenState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // Whether a usable relay address is configured; without one the page says it is not set up.
  Q_PROPERTY(bool relayConfigured READ relayConfigured NOTIFY changed)
  // A live session (connecting, connected or failed) shows the session view.
  Q_PROPERTY(bool inSession READ inSession NOTIFY changed)
  Q_PROPERTY(bool isHost READ isHost NOTIFY changed)
  Q_PROPERTY(QString sessionCode READ sessionCode NOTIFY changed)
  Q_PROPERTY(bool anyoneControls READ anyoneControls NOTIFY changed)
  // The session's failure ("Host left the session" and the like), empty while it is sound.
  Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
  // {name, isHost, isBuffering} per participant, in list order.
  Q_PROPERTY(QVariantList participants READ participants NOTIFY changed)
  Q_PROPERTY(bool creating READ creating NOTIFY changed)
  Q_PROPERTY(bool joining READ joining NOTIFY changed)
  // The page may be left by its own back button: the host, or no session.
  Q_PROPERTY(bool canLeavePage READ canLeavePage NOTIFY changed)

 public:
  explicit WatchTogetherScreenState(QObject* parent = nullptr);
  // Tests give their own holder; the page uses the application's.
  void setProvider(WatchTogetherProvider* provider);
  WatchTogetherProvider* provider() const;

  bool relayConfigured() const;
  bool inSession() const;
  bool isHost() const;
  QString sessionCode() const;
  bool anyoneControls() const;
  QString errorMessage() const;
  QVariantList participants() const;
  bool creating() const { return creating_; }
  bool joining() const { return joining_; }
  bool canLeavePage() const;

  // The control-mode dialog's choice: 0 host only, 1 anyone.
  Q_INVOKABLE void createSession(int controlMode);
  // A code the join dialog accepted.
  Q_INVOKABLE void joinSession(const QString& code);
  // After the confirmation.
  Q_INVOKABLE void leaveSession();
  Q_INVOKABLE void copySessionCode();

  // The code field: what an edit leaves (letters and digits only, upper case).
  Q_INVOKABLE static QString filterCode(const QString& text);
  // The message a join attempt shows under the field, empty when the code is good.
  Q_INVOKABLE static QString validateCode(const QString& code);
  // The field's text after pasting: the clipboard's first eight letters and digits, upper
  // case; `current` when the clipboard holds none.
  Q_INVOKABLE static QString pastedCode(const QString& current);

  // What a notice says of a failed create (`joining` false) or join, in the interface's
  // language: the relay connection's failure by its kind, else the error mapper's text.
  static QString failureSentence(const std::exception_ptr& failure, bool joining);

  QCoro::Task<> runCreate(int controlMode);
  QCoro::Task<> runJoin(QString code);
  // Awaits a create or join, shows its failure, and clears `busy` once it ends.
  QCoro::Task<> runSessionStep(QCoro::Task<> step, bool WatchTogetherScreenState::*busy, QString logText,
                               QString failedText);

 signals:
  void changed();

 private:
  QPointer<WatchTogetherProvider> provider_;
  QMetaObject::Connection subscription_;
  bool creating_ = false;
  bool joining_ = false;
  // The last failed create or join: the text the session records and what the page says of it.
  struct FailedStep {
    QString recorded;
    QString shown;
  } failedStep_;
};
