#include "services/credential_store.h"

#include "utils/app_logger.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QCoro/QCoroDBusPendingCall>
#include <QCoro/QCoroFuture>
#include <qt6keychain/keychain.h>
#include <stdexcept>

namespace {

using JobOutcome = KeychainThread::JobOutcome;
using JobKind = KeychainThread::JobKind;

// The keyring itself answered (no time-out, not after the store closed).
bool answered(const JobOutcome& outcome) { return !outcome.timedOut && !outcome.stopped; }

QString describe(const JobOutcome& outcome) {
  if (outcome.timedOut) return QStringLiteral("no answer in time");
  if (outcome.stopped) return QStringLiteral("the credential store has closed");
  return outcome.errorString.isEmpty() ? QStringLiteral("error %1").arg(int(outcome.error)) : outcome.errorString;
}

QDBusMessage busCall(const QString& method, const QVariantList& arguments) {
  QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                     QStringLiteral("/org/freedesktop/DBus"),
                                                     QStringLiteral("org.freedesktop.DBus"), method);
  call.setArguments(arguments);
  return call;
}

// Why no Secret Service can serve us, or an empty text when one is running or was started.
// Starting one gets the whole time-out (a keyring may start slowly); one that exits at once
// is reported by the bus right away.
QCoro::Task<QString> secretServiceProblem(std::chrono::milliseconds timeout) {
  static const QString kName = QStringLiteral("org.freedesktop.secrets");
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) co_return QStringLiteral("no session bus");
  const int ms = int(timeout.count());
  QDBusPendingCall ownerCall = bus.asyncCall(busCall(QStringLiteral("NameHasOwner"), {kName}), ms);
  const QDBusPendingReply<bool> owned = co_await ownerCall;
  if (owned.isValid() && owned.value()) co_return QString();
  QDBusPendingCall activatableCall = bus.asyncCall(busCall(QStringLiteral("ListActivatableNames"), {}), ms);
  const QDBusPendingReply<QStringList> activatable = co_await activatableCall;
  if (activatable.isValid() && !activatable.value().contains(kName))
    co_return QStringLiteral("no Secret Service is running or can be started");
  QDBusPendingCall startCall = bus.asyncCall(busCall(QStringLiteral("StartServiceByName"), {kName, 0u}), ms);
  const QDBusPendingReply<uint> started = co_await startCall;
  if (started.isError()) co_return QStringLiteral("the Secret Service did not start: ") + started.error().message();
  co_return QString();
}

}  // namespace

QCoro::Task<> CredentialStore::checkServiceOnce() {
  if (checked_.isCompleted()) co_return;
  if (checking_) {
    co_await checked_.future();
    co_return;
  }
  checking_ = true;
  const QString problem = co_await secretServiceProblem(timeout_);
  if (!problem.isEmpty()) fallBackToSession(problem);
  checked_.complete();
}

CredentialStore::CredentialStore(QString service, std::chrono::milliseconds timeout)
    : service_(std::move(service)), timeout_(timeout) {
  KeychainThread::instance().warmUp();
}

QFuture<JobOutcome> CredentialStore::startJob(JobKind kind, const QString& key, const QString& text) {
  return KeychainThread::instance().start(kind, service_, key, text, timeout_);
}

void CredentialStore::fallBackToSession(const QString& reason) {
  if (sessionOnly_) return;
  sessionOnly_ = true;
  appLogger().e(QStringLiteral("The secure credential store (Secret Service) cannot be used; sign-in data is kept "
                               "for this session only and will not be remembered after the application closes"),
                reason);
}

std::optional<QString> CredentialStore::sessionValue(const QString& key) const {
  const auto it = session_.constFind(key);
  return it == session_.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

std::optional<QString> CredentialStore::readValue(const QString& key, const JobOutcome& outcome) {
  if (!sessionOnly_ && answered(outcome) && outcome.error == QKeychain::NoError) return outcome.text;
  if (!sessionOnly_ && answered(outcome) && outcome.error == QKeychain::EntryNotFound) return std::nullopt;
  if (!sessionOnly_) fallBackToSession(describe(outcome));
  return sessionValue(key);
}

QCoro::Task<std::optional<QString>> CredentialStore::read(QString key) {
  QStringList keys;
  keys.append(key);
  auto reading = readAll(std::move(keys));
  QList<std::optional<QString>> values = co_await reading;
  co_return values.first();
}

QCoro::Task<QList<std::optional<QString>>> CredentialStore::readAll(QStringList keys) {
  co_await checkServiceOnce();
  QList<QFuture<JobOutcome>> answers;
  if (!sessionOnly_)
    for (const QString& key : keys) answers.append(startJob(JobKind::read, key));
  QList<std::optional<QString>> values;
  for (int i = 0; i < keys.size(); ++i) {
    if (answers.isEmpty()) {
      values.append(sessionValue(keys[i]));
      continue;
    }
    const JobOutcome outcome = co_await answers[i];
    values.append(readValue(keys[i], outcome));
  }
  co_return values;
}

QCoro::Task<> CredentialStore::write(QString key, QString value) {
  co_await checkServiceOnce();
  if (!sessionOnly_) {
    const JobOutcome outcome = co_await startJob(JobKind::write, key, value);
    if (answered(outcome) && outcome.error == QKeychain::NoError) co_return;
    fallBackToSession(describe(outcome));
  }
  session_.insert(key, value);
}

QCoro::Task<> CredentialStore::remove(QString key) {
  session_.remove(key);
  co_await checkServiceOnce();
  if (sessionOnly_) co_return;
  JobOutcome outcome;
  // A removal can fail while the keyring is busy with the same entry (a write replacing it,
  // say); what counts is that the entry is gone: a failed removal is checked by reading the
  // entry back, and tried once more while it is still there.
  for (int attempt = 0; attempt < 2; ++attempt) {
    outcome = co_await startJob(JobKind::remove, key);
    if (answered(outcome) && (outcome.error == QKeychain::NoError || outcome.error == QKeychain::EntryNotFound)) {
      co_return;
    }
    if (!answered(outcome)) break;
    const JobOutcome left = co_await startJob(JobKind::read, key);
    if (answered(left) && left.error == QKeychain::EntryNotFound) co_return;
  }
  // The secret may still be in the keyring: the caller must hear of it (a sign-out that only
  // seemed to work would leave the account signed in).
  throw std::runtime_error("The secure credential store did not remove an entry: " + describe(outcome).toStdString());
}
