// The credentials store when no Secret Service can be reached (the session bus address
// points nowhere): credentials live for the running session only, the failure is logged
// once, and nothing secret is written anywhere.
#include "services/credential_store.h"
#include "services/preferences_store.h"
#include "services/storage_service.h"
#include "utils/app_logger.h"

#include "wait_task.h"

#include <QCoro/QCoroTask>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

namespace {

bool anyFileContains(const QString& root, const QByteArray& needle) {
  QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile file(it.next());
    if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle)) return true;
  }
  return false;
}
}  // namespace

class TestStorageNoKeyring : public QObject {
  Q_OBJECT
 private slots:
  void credentialsLastForTheSessionOnly();
};

void TestStorageNoKeyring::credentialsLastForTheSessionOnly() {
  QVERIFY(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").contains("no-such-bus"));
  QTemporaryDir dir;
  PreferencesStore prefs(dir.filePath("preferences.ini"));
  MemoryLogOutput::clearLogs();

  QElapsedTimer timer;
  timer.start();
  StorageService store(std::make_unique<CredentialStore>(QStringLiteral("orbel-test-nobus"), std::chrono::seconds(20)));
  wait(store.initializeWith(&prefs));
  QVERIFY(store.credentials().isSessionOnly());
  QVERIFY(!store.getPlexToken());

  wait(store.savePlexToken("session-only-token"));
  wait(store.saveServersListJson(R"([{"accessToken":"session-only-server-token"}])"));
  QCOMPARE(store.getPlexToken(), std::optional<QString>("session-only-token"));
  QCOMPARE(wait(store.credentials().read("plex_token")), std::optional<QString>("session-only-token"));
  // The failure is reported at once, not after the time-out.
  QVERIFY(timer.elapsed() < 10000);

  // Logged once, clearly, however many operations failed.
  int failures = 0;
  for (const LogEntry& entry : MemoryLogOutput::getLogs()) {
    if (entry.message.contains("Secret Service")) {
      ++failures;
      QCOMPARE(entry.level, LogLevel::error);
      QVERIFY(entry.message.contains("this session only"));
    }
  }
  QCOMPARE(failures, 1);

  // Nothing was written in the clear: not the preferences, not anything under HOME.
  for (const QByteArray& secret : {QByteArray("session-only-token"), QByteArray("session-only-server-token")}) {
    QVERIFY(!anyFileContains(dir.path(), secret));
    QVERIFY(!anyFileContains(QDir::homePath(), secret));
  }

  // Another run finds nothing.
  StorageService restarted(std::make_unique<CredentialStore>(QStringLiteral("orbel-test-nobus")));
  wait(restarted.initializeWith(&prefs));
  QVERIFY(!restarted.getPlexToken());
  QVERIFY(!restarted.getServersListJson());

  wait(store.clearCredentials());
  QVERIFY(!store.getPlexToken());
  QVERIFY(!wait(store.credentials().read("plex_token")));
}

QTEST_GUILESS_MAIN(TestStorageNoKeyring)
#include "test_storage_no_keyring.moc"
