#pragma once
// The platform's protected credential store (the Secret Service, through QtKeychain).
//
// Every job has a time-out: a locked keyring can prompt forever. Nothing is ever written
// in the clear: when the Secret Service cannot be used (no session bus, no keyring, a
// refused or timed-out job), the store logs that once and from then on keeps credentials
// in memory for the running session only. Before its first job it asks the session bus
// whether a Secret Service is running or can be started, so a missing keyring (or one that
// exits as soon as it is started) is found at once instead of after a job's time-out.
#include "services/keychain_thread.h"
#include "utils/shared_completion.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QString>
#include <QCoro/QCoroTask>
#include <chrono>
#include <optional>

class CredentialStore {
 public:
  static constexpr std::chrono::milliseconds kDefaultTimeout{15000};

  explicit CredentialStore(QString service = QStringLiteral("Orbel"),
                           std::chrono::milliseconds timeout = kDefaultTimeout);

  // The stored text, or nothing when the entry does not exist.
  QCoro::Task<std::optional<QString>> read(QString key);
  // The same for several entries, in their order: the jobs start together, on the keychain
  // thread, as soon as the bus has answered, with no turn of this thread's event loop between
  // them (at start-up this thread is held by the window's first frame).
  QCoro::Task<QList<std::optional<QString>>> readAll(QStringList keys);
  QCoro::Task<> write(QString key, QString value);
  // Fails when the Secret Service would not delete the entry.
  QCoro::Task<> remove(QString key);

  // True once the Secret Service has failed: credentials then last for this session only.
  bool isSessionOnly() const { return sessionOnly_; }
  QString service() const { return service_; }

 private:
  void fallBackToSession(const QString& reason);
  QFuture<KeychainThread::JobOutcome> startJob(KeychainThread::JobKind kind, const QString& key,
                                               const QString& text = {});
  // What a read's outcome says of the entry (the session's copy once the keyring has failed).
  std::optional<QString> readValue(const QString& key, const KeychainThread::JobOutcome& outcome);
  std::optional<QString> sessionValue(const QString& key) const;
  // Asks the bus once; later callers await the same answer.
  QCoro::Task<> checkServiceOnce();

  SharedCompletion checked_;
  bool checking_ = false;
  QString service_;
  std::chrono::milliseconds timeout_;
  bool sessionOnly_ = false;
  QHash<QString, QString> session_;
};
