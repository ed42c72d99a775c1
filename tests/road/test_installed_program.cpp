// What `cmake --install` leaves, as a desktop finds and starts it: the build installed into a
// prefix of the test's own; the desktop entry names a command and an icon that are there, the
// README's "Configuration" section names the installed paths and every deployment option of
// the build's cache, and the installed program, started through its command, draws its first
// screen in a window whose class is the entry's.
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>

#include "fake_account_service.h"
#include "real_program.h"

using testing_support::FakeAccountService;
using namespace real_program;

namespace {

// The keys of a desktop entry's "[Desktop Entry]" group.
QMap<QString, QString> desktopEntry(const QString& path) {
  QFile file(path);
  QMap<QString, QString> keys;
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return keys;
  bool inGroup = false;
  for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
    if (line.startsWith('[')) inGroup = line.trimmed() == QLatin1String("[Desktop Entry]");
    else if (inGroup && line.contains('=') && !line.startsWith('#'))
      keys.insert(line.section('=', 0, 0).trimmed(), line.section('=', 1).trimmed());
  }
  return keys;
}

QString readmeConfiguration() {
  QFile file(QStringLiteral(ORBEL_SOURCE_DIR "/README.md"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QString text = QString::fromUtf8(file.readAll());
  const qsizetype start = text.indexOf(QLatin1String("\n## Configuration\n"));
  if (start < 0) return {};
  const qsizetype end = text.indexOf(QLatin1String("\n## "), start + 1);
  return text.mid(start, end < 0 ? -1 : end - start);
}

}  // namespace

class TestInstalledProgram : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void desktopEntryAndIcon();
  void readmeNamesWhatIsInstalledAndEveryOption();
  void installedProgramStarts();

 private:
  QString installed(const QString& path) const { return prefix_.filePath(path); }
  QTemporaryDir prefix_;
};

void TestInstalledProgram::initTestCase() {
  QVERIFY(prefix_.isValid());
  QProcess install;
  install.setProcessChannelMode(QProcess::MergedChannels);
  install.start(QStringLiteral(ORBEL_CMAKE), {"--install", ORBEL_BUILD_DIR, "--prefix", prefix_.path()});
  QVERIFY(install.waitForFinished(120000));
  QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0, install.readAll().constData());
}

void TestInstalledProgram::desktopEntryAndIcon() {
  const QMap<QString, QString> entry = desktopEntry(installed("share/applications/orbel.desktop"));
  QCOMPARE(entry.value("Type"), QStringLiteral("Application"));
  QCOMPARE(entry.value("Name"), QStringLiteral("Orbel"));
  QVERIFY(entry.value("Categories").split(';').contains(QStringLiteral("AudioVideo")));
  // The command is the installed one, a link to the program beside its module.
  const QString command = entry.value("Exec").section(' ', 0, 0);
  QCOMPARE(command, QStringLiteral("orbel"));
  const QFileInfo link(installed("bin/" + command));
  QVERIFY2(link.isSymLink() && link.isExecutable(), qPrintable(link.filePath()));
  QCOMPARE(QFileInfo(link.symLinkTarget()).canonicalFilePath(), QFileInfo(installed("lib/orbel/orbel")).canonicalFilePath());
  QVERIFY(QFileInfo::exists(installed("lib/orbel/data/Orbel/qmldir")));
  // The icon by its name, in the theme's scalable folder and as the fallback picture.
  QCOMPARE(entry.value("Icon"), QStringLiteral("orbel"));
  QSvgRenderer svg(installed("share/icons/hicolor/scalable/apps/orbel.svg"));
  QVERIFY(svg.isValid());
  const QImage png(installed("share/pixmaps/orbel.png"));
  QVERIFY(!png.isNull());
  QCOMPARE(png.width(), png.height());
}

void TestInstalledProgram::readmeNamesWhatIsInstalledAndEveryOption() {
  const QString section = readmeConfiguration();
  QVERIFY(!section.isEmpty());
  for (const char* path : {"share/applications/orbel.desktop", "share/icons/hicolor/scalable/apps/orbel.svg",
                           "share/pixmaps/orbel.png", "bin/orbel"}) {
    QVERIFY2(section.contains(QLatin1String(path)), path);
    QVERIFY2(QFileInfo::exists(installed(path)), path);
  }
  // Every option of the project's own in the build's cache (paths of found tools aside).
  QFile cache(QStringLiteral(ORBEL_BUILD_DIR "/CMakeCache.txt"));
  QVERIFY(cache.open(QIODevice::ReadOnly));
  static const QRegularExpression option(QStringLiteral(R"(^(ORBEL_\w+):(STRING|BOOL)=)"),
                                         QRegularExpression::MultilineOption);
  QStringList options;
  for (auto it = option.globalMatch(QString::fromUtf8(cache.readAll())); it.hasNext();) options << it.next().captured(1);
  QVERIFY(options.contains(QStringLiteral("ORBEL_TMDB_API_KEY")));
  for (const QString& name : options) QVERIFY2(section.contains('`' + name + '`'), qPrintable(name));
}

void TestInstalledProgram::installedProgramStarts() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("needs the X server of the test run");
  for (const char* tool : {"xdotool", "xprop"})
    if (QStandardPaths::findExecutable(tool).isEmpty()) QFAIL(qPrintable(QStringLiteral("%1 is missing").arg(tool)));
  QVERIFY(keyRepeatOff());
  FakeAccountService account;
  QVERIFY(account.start());
  QTemporaryDir home;
  QVERIFY(home.isValid());
  Program orbel;
  QVERIFY(orbel.start(home.path(), account, QStringLiteral("installed"), installed("bin/orbel")));
  const QImage signIn = orbel.await(signInShown);
  QVERIFY(!signIn.isNull());
  orbel.save(QStringLiteral("installed_sign_in"), signIn);
  // The window's class is the one the entry promises, so a desktop puts the two together.
  const QString window = QString::fromLatin1(
      runTool("xdotool", {"search", "--onlyvisible", "--name", "^Orbel$"})).section('\n', 0, 0).trimmed();
  const QString wmClass = QString::fromLatin1(runTool("xprop", {"-id", window, "WM_CLASS"}));
  const QString wanted = desktopEntry(installed("share/applications/orbel.desktop")).value("StartupWMClass");
  QVERIFY2(wmClass.contains('"' + wanted + '"'), qPrintable(wmClass));
  QVERIFY(orbel.stop());
}

QTEST_MAIN(TestInstalledProgram)
#include "test_installed_program.moc"
