// The credentials store on a session bus of the test's own: a Secret Service that can be
// started but exits at once, and none at all. Either way the store goes to session-only mode
// as soon as the bus says so; the job time-out is set far beyond the test's own limit, so
// reaching session-only mode here means the time-out never had to fire.
#include "services/credential_store.h"

#include "wait_task.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestStorageKeyringExits : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  QProcess bus_;

  static constexpr std::chrono::milliseconds kNeverInThisTest{std::chrono::hours(1)};

 private slots:
  void initTestCase() {
    // A bus that can start org.freedesktop.secrets, with a program that fails straight away.
    QVERIFY(QDir(dir_.path()).mkdir("services"));
    QFile service(dir_.filePath("services/org.freedesktop.secrets.service"));
    QVERIFY(service.open(QIODevice::WriteOnly));
    service.write("[D-BUS Service]\nName=org.freedesktop.secrets\nExec=/bin/false\n");
    service.close();
    QFile config(dir_.filePath("bus.conf"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(QStringLiteral(
                     "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                     "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig><type>session</type><listen>unix:dir=%1</listen><servicedir>%1/services</servicedir>"
                     "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                     "<allow own=\"*\"/></policy>"
                     "</busconfig>\n")
                     .arg(dir_.path())
                     .toUtf8());
    config.close();
    bus_.start(QStringLiteral("dbus-daemon"), {"--config-file=" + config.fileName(), "--nofork", "--print-address"});
    QVERIFY(bus_.waitForReadyRead(10000));
    const QByteArray address = bus_.readLine().trimmed();
    QVERIFY(address.startsWith("unix:"));
    // The store's bus is this one from now on (read at the first use of the session bus).
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    QVERIFY(QDBusConnection::sessionBus().isConnected());
  }

  void cleanupTestCase() {
    bus_.terminate();
    bus_.waitForFinished(5000);
  }

  void keyringThatExitsAtOnce() {
    CredentialStore store(QStringLiteral("orbel-test-exits"), kNeverInThisTest);
    QCOMPARE(wait(store.read("plex_token")), std::nullopt);
    QVERIFY(store.isSessionOnly());
    wait(store.write("plex_token", "kept-in-memory"));
    QCOMPARE(wait(store.read("plex_token")), std::optional<QString>("kept-in-memory"));
  }

  void noKeyringThatCanStart() {
    QVERIFY(QFile::remove(dir_.filePath("services/org.freedesktop.secrets.service")));
    QDBusConnection::sessionBus().interface()->call("ReloadConfig");
    CredentialStore store(QStringLiteral("orbel-test-none"), kNeverInThisTest);
    // Two callers at once share the one check.
    auto first = store.read("a");
    auto second = store.write("b", "value");
    QCOMPARE(wait(std::move(first)), std::nullopt);
    wait(std::move(second));
    QVERIFY(store.isSessionOnly());
  }
};

QTEST_GUILESS_MAIN(TestStorageKeyringExits)
#include "test_storage_keyring_exits.moc"
