// Keep-awake over D-Bus on a session bus of the test's own: a fake screen-saver service (in
// its own thread, with its own connection) hands out cookies and takes them back; without the
// service the lock logs and holds nothing.
#include "services/screen_wake_lock.h"

#include "log_test_util.h"
#include "utils/app_logger.h"

#include <QAtomicInt>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {
// What org.freedesktop.ScreenSaver answers; the calls it got, in order.
class FakeScreenSaver : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
 public:
  // Returns a copy taken under the lock, because the test thread reads the list while the D-Bus
  // slots append to it on the service thread.
  QStringList calls() const {
    QMutexLocker lock(&mutex_);
    return calls_;
  }
  // Set from the test thread and read by Inhibit on the service thread, hence the atomic; zero
  // means an immediate answer.
  void setDelayMs(int delay) { delayMs_.storeRelaxed(delay); }

 public slots:
  uint Inhibit(const QString& application, const QString& reason) {
    // A slow service, in its own thread.
    if (const int delay = delayMs_.loadRelaxed()) QThread::msleep(ulong(delay));
    // Locked only after the sleep, so calls() on the test thread is not held up for the length of
    // the delay.
    QMutexLocker lock(&mutex_);
    calls_ << QStringLiteral("Inhibit %1: %2").arg(application, reason);
    return ++next_;
  }
  // Records whatever cookie arrives without checking that it was handed out; the tests compare the
  // numbers themselves.
  void UnInhibit(uint cookie) {
    QMutexLocker lock(&mutex_);
    calls_ << QStringLiteral("UnInhibit %1").arg(cookie);
  }

 private:
  mutable QMutex mutex_;
  QStringList calls_;
  // Incremented before it is returned, so the first cookie is 41 and the second 42.
  uint next_ = 40;
  QAtomicInt delayMs_{0};
};
}  // namespace

// The test functions run in declaration order and share one fake service: the first needs the bus
// without it, and the later ones start it and leave it running until cleanupTestCase.
class TestWakeLock : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  QProcess bus_;
  // Used twice: as the session bus address of this process and for the fake service's own
  // connection.
  QByteArray address_;
  QThread serviceThread_;
  FakeScreenSaver* service_ = nullptr;

 private slots:
  void initTestCase() {
    QFile config(dir_.filePath("bus.conf"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                                "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                                "</policy></busconfig>\n")
                     .arg(dir_.path())
                     .toUtf8());
    // Closing flushes the text to disk before the daemon reads it.
    config.close();
    // With --nofork the daemon stays the direct child of bus_, so terminate() reaches it;
    // --print-address writes the address that is read from its output below.
    bus_.start(QStringLiteral("dbus-daemon"), {"--config-file=" + config.fileName(), "--nofork", "--print-address"});
    QVERIFY(bus_.waitForReadyRead(10000));
    address_ = bus_.readLine().trimmed();
    QVERIFY(address_.startsWith("unix:"));
    // Must come before the first sessionBus() call, since Qt opens that connection once and keeps
    // it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address_);
    QVERIFY(QDBusConnection::sessionBus().isConnected());
  }

  void cleanupTestCase() {
    // The service leaves the bus while the daemon still runs.
    stopService();
    bus_.terminate();
    bus_.waitForFinished(5000);
  }

  void withoutAServiceNothingIsHeld() {
    MemoryLogOutput::clearLogs();
    ScreenWakeLock lock;
    lock.enable();
    QTRY_VERIFY(logged(QStringLiteral("Could not keep the screen awake")));
    QVERIFY(!lock.isEnabled());
    lock.disable();  // nothing to release
  }

  void inhibitsOnceAndReleasesItsCookie() {
    startService();
    {
      ScreenWakeLock lock;
      lock.enable();
      lock.enable();  // asked already: no second inhibition
      QTRY_VERIFY(lock.isEnabled());
      lock.enable();  // held already
      lock.disable();
      QVERIFY(!lock.isEnabled());
      lock.enable();
      QTRY_VERIFY(lock.isEnabled());
      // Going away releases what it holds.
    }
    // The whole list and the cookie numbers hold only because this is the first test to call the
    // service. The wait covers the last release, which may arrive after the lock is gone.
    QTRY_COMPARE(service_->calls(), (QStringList{"Inhibit Orbel: Playing video", "UnInhibit 41",
                                                 "Inhibit Orbel: Playing video", "UnInhibit 42"}));
  }

  void slowServiceHoldsNothingBack() {
    // The service takes its time: asking returns at once, and a pause before the answer
    // releases the inhibition as soon as it is granted.
    startService();
    service_->setDelayMs(1500);
    // The fake keeps the calls of earlier tests, so new ones are counted from here.
    const qsizetype before = service_->calls().size();
    ScreenWakeLock lock;
    QElapsedTimer stopwatch;
    stopwatch.start();
    lock.enable();
    lock.disable();
    // A call that waited for the answer would take at least the 1500 ms delay.
    QVERIFY2(stopwatch.elapsed() < 500, qPrintable(QString::number(stopwatch.elapsed())));
    QTRY_COMPARE_WITH_TIMEOUT(service_->calls().size(), before + 2, 10000);
    QVERIFY(service_->calls().last().startsWith("UnInhibit"));
    QVERIFY(!lock.isEnabled());
    service_->setDelayMs(0);
  }

 private:
  void startService() {
    if (service_) return;
    service_ = new FakeScreenSaver;
    service_->moveToThread(&serviceThread_);
    serviceThread_.start();
    const QByteArray address = address_;
    bool registered = false;
    // Blocking, so the reference to the local flag stays valid and its value is ready when
    // checked.
    QMetaObject::invokeMethod(
        service_,
        [this, address, &registered] {
          QDBusConnection connection = QDBusConnection::connectToBus(QString::fromUtf8(address), "fake-screensaver");
          // The object is registered before the name, so a caller that sees the name also finds
          // the path.
          registered = connection.registerObject(ScreenWakeLock::kPath, service_, QDBusConnection::ExportAllSlots) &&
                       connection.registerService(ScreenWakeLock::kService);
        },
        Qt::BlockingQueuedConnection);
    QVERIFY(registered);
  }

  void stopService() {
    if (!service_) return;
    // The connection is closed in the thread that opened it. The object is deleted only after that
    // thread has ended, when no slot can be running on it.
    QMetaObject::invokeMethod(
        service_, [] { QDBusConnection::disconnectFromBus("fake-screensaver"); }, Qt::BlockingQueuedConnection);
    serviceThread_.quit();
    serviceThread_.wait();
    delete service_;
    service_ = nullptr;
  }
};

QTEST_GUILESS_MAIN(TestWakeLock)
#include "test_wake_lock.moc"
