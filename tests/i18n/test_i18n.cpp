// The text catalogue: the English keys and texts, path lookup, building and switching languages,
// the fallback to English key by key, the QML scope, and the build's check of language files.
#include "i18n/locale_settings.h"
#include "i18n/translation_provider.h"
#include "i18n/translations.h"
#include "wait_task.h"

#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QJSEngine>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <map>
#include <stdexcept>

namespace {
// A signal source with no state of its own. A fake load that finds a gate suspends on opened(), so
// a test can look at the settings in the middle of a build and then let it go on. The signal is
// not remembered: a load that starts to wait after an emission waits for the next one.
class Gate : public QObject {
  Q_OBJECT
 signals:
  void opened();
};

// Language files served to LocaleSettings in place of the built-in ones.
struct FakeTexts {
  // A locale with no entry here still loads, as an empty object, so its tree answers in English
  // throughout.
  std::map<AppLocale, QByteArray> files;
  // Raised on entry, before the gate and before a failure, so waiting and failed loads count too.
  int loads = 0;
  Gate* gate = nullptr;  // when set, a load waits until the gate opens
  // Good for one load: the load that fails clears it, and the next one goes through.
  bool failNext = false;
};

// Runs at once up to the gate, if there is one, because a QCoro task starts without being awaited.
// It holds the plain pointer across the suspension, so the FakeTexts must outlive every load still
// waiting. Failure and file content are looked up after the wait, so what a test changes meanwhile
// is what the load returns.
QCoro::Task<QByteArray> loadFake(FakeTexts* fake, AppLocale locale) {
  ++fake->loads;
  // The gate is read once, before suspending. Setting it to null later frees the following loads
  // from waiting but does not release this one; that takes the signal.
  if (fake->gate) co_await qCoro(fake->gate, &Gate::opened);
  if (fake->failNext) {
    // Cleared before the throw, since nothing after the throw runs.
    fake->failNext = false;
    throw std::runtime_error("unreadable");
  }
  // Looked up with find, because operator[] would add an empty entry, and an empty file is not the
  // same as an empty JSON object.
  const auto it = fake->files.find(locale);
  co_return it == fake->files.end() ? QByteArray("{}") : it->second;
}

// The loader captures the pointer, not a copy, so tests can swap files, gate and failure after the
// settings were built and the next load sees the change. The fake has to live as long as the
// loader may be called.
LocaleSettings::TextLoader loaderFor(FakeTexts* fake) {
  return [fake](AppLocale locale) { return loadFake(fake, locale); };
}

// A partial file: settings.theme and the downloads group, for example, are left out and must come
// from English. playEpisode names its parameters in the opposite order to English, so season 2,
// episode 3 has to give "E3 S2"; values filled in by position would give "E2 S3".
const QByteArray kGerman = R"({
  "settings": {"title": "Einstellungen", "language": "Sprache"},
  "videoControls": {"endsAt": "Endet um {time}"},
  "discover": {"playEpisode": "E{episode} S{season}"}
})";

// Every key with parameters, and its parameters.
const std::map<QString, QStringList> kFunctionKeys = {
    {"update.versionAvailable", {"version"}},
    {"mediaDetail.seasonNumber", {"number"}},
    {"mediaDetail.episodeHeader", {"season", "episode", "title"}},
    {"mediaDetail.episodeLabel", {"number"}},
    {"mediaDetail.episodeBadge", {"number"}},
    {"mediaDetail.ratingOutOfFive", {"rating"}},
    {"mediaDetail.rated", {"rating"}},
    {"collections.itemCount", {"count"}},
    {"downloads.queuedProgress", {"progress"}},
    {"downloads.downloadingProgress", {"progress"}},
    {"downloads.partialProgress", {"progress"}},
    {"downloads.episodesDone", {"done", "total"}},
    {"downloads.childrenCompleted", {"done", "total"}},
    {"downloads.episodeWithNumber", {"number", "title"}},
    {"update.currentVersion", {"version"}},
    {"settings.durationHint", {"min", "max"}},
    {"settings.bufferSizeMB", {"size"}},
    {"settings.secondsUnit", {"seconds"}},
    {"settings.minutesUnit", {"minutes"}},
    {"settings.validationErrorDuration", {"min", "max", "unit"}},
    {"settings.shortcutAlreadyAssigned", {"action"}},
    {"settings.shortcutUpdated", {"action"}},
    {"settings.autoSkipDelayDescription", {"seconds"}},
    {"settings.currentPath", {"path"}},
    {"settings.maxVolumePercent", {"percent"}},
    {"hotkeys.setShortcutFor", {"actionName"}},
    {"hotkeys.actions.seekForward", {"seconds"}},
    {"hotkeys.actions.seekBackward", {"seconds"}},
    {"accessibility.mediaCardMovie", {"title"}},
    {"accessibility.mediaCardShow", {"title"}},
    {"accessibility.mediaCardEpisode", {"title", "episodeInfo"}},
    {"accessibility.mediaCardSeason", {"title", "seasonInfo"}},
    {"accessibility.mediaCardPartiallyWatched", {"percent"}},
    {"videoControls.addTime", {"amount", "unit"}},
    {"videoControls.minusTime", {"amount", "unit"}},
    {"videoControls.playsLater", {"label"}},
    {"videoControls.playsEarlier", {"label"}},
    {"videoControls.playbackWillPauseIn", {"duration"}},
    {"videoControls.pausingIn", {"seconds"}},
    {"videoControls.seekBackwardButton", {"seconds"}},
    {"videoControls.seekForwardButton", {"seconds"}},
    {"videoControls.endsAt", {"time"}},
    {"videoControls.pipErrors.unknown", {"error"}},
    {"messages.errorLoading", {"error"}},
    {"messages.errorLoadingFileInfo", {"error"}},
    {"messages.libraryScanning", {"title"}},
    {"messages.libraryScanStarted", {"title"}},
    {"messages.libraryScanFailed", {"error"}},
    {"messages.metadataRefreshing", {"title"}},
    {"messages.metadataRefreshStarted", {"title"}},
    {"messages.metadataRefreshFailed", {"error"}},
    {"messages.sleepTimerSet", {"label"}},
    {"messages.failedPlayback", {"error"}},
    {"messages.offlineSyncNotSent", {"count", "server"}},
    {"messages.offlineSyncSignInRejected", {"count", "server"}},
    {"mpvConfig.entriesCount", {"count"}},
    {"discover.playEpisode", {"season", "episode"}},
    {"discover.episodeCount", {"count"}},
    {"discover.watchedProgress", {"watched", "total"}},
    {"discover.minutesLeft", {"minutes"}},
    {"errors.searchFailed", {"error"}},
    {"errors.connectionTimeout", {"context"}},
    {"errors.failedToLoad", {"context", "error"}},
    {"errors.authenticationFailed", {"error"}},
    {"errors.failedToVerifyToken", {"error"}},
    {"errors.failedToSwitchProfile", {"displayName"}},
    {"errors.failedToLoadContent", {"error"}},
    {"errors.failedToLoadProfiles", {"error"}},
    {"errors.switchProfileFailedBecause", {"displayName", "error"}},
    {"libraries.emptyingTrash", {"title"}},
    {"libraries.trashEmptied", {"title"}},
    {"libraries.failedToEmptyTrash", {"error"}},
    {"libraries.analyzing", {"title"}},
    {"libraries.analysisStarted", {"title"}},
    {"libraries.failedToAnalyze", {"error"}},
    {"libraries.scanLibraryConfirm", {"title"}},
    {"libraries.analyzeLibraryConfirm", {"title"}},
    {"libraries.refreshMetadataConfirm", {"title"}},
    {"libraries.emptyTrashConfirm", {"title"}},
    {"libraries.filtersWithCount", {"count"}},
    {"about.versionLabel", {"version"}},
    {"serverSelection.noServersFoundForAccount", {"username", "email"}},
    {"serverSelection.failedToLoadServers", {"error"}},
    {"licenses.licenseNumber", {"number"}},
    {"licenses.licensesCount", {"count"}},
    {"collections.deleteConfirm", {"title"}},
    {"collections.deleteFailedWithError", {"error"}},
    {"collections.failedToLoadItems", {"error"}},
    {"collections.removeFromCollectionConfirm", {"title"}},
    {"collections.removeFromCollectionError", {"error"}},
    {"playlists.itemCount", {"count"}},
    {"playlists.deleteMessage", {"name"}},
    {"downloads.episodesQueued", {"count"}},
    {"downloads.deleteConfirm", {"title"}},
    {"downloads.deletingWithProgress", {"title", "current", "total"}},
};

// Waits for a switch: its locale, or nothing when it failed.
std::optional<AppLocale> switchAndWait(LocaleSettings& settings, AppLocale locale) {
  // The outcome keeps three cases apart: not finished, finished with an exception, and finished
  // with a locale.
  auto outcome = runTask(settings.setLocale(locale), 60000);
  // A logic_error is not a runtime_error, so a switch that hangs leaves this helper as an
  // exception and cannot pass for the empty result of a failed build.
  if (!outcome.done) throw std::logic_error("locale switch did not finish");
  if (outcome.error) {
    try {
      // Rethrown to sort by type: a runtime_error, such as the one loadFake throws, counts as a
      // failed switch and leaves the result empty, while an exception of another type goes on to
      // the caller.
      std::rethrow_exception(outcome.error);
    } catch (const std::runtime_error&) {
    }
  }
  return outcome.value;
}

// Takes a copy and returns it in order, so two parameter lists can be compared as sets; the order
// in a template is free to differ from the order in the key's list.
QStringList sorted(QStringList list) {
  list.sort();
  return list;
}
}  // namespace

// The tests work on two kinds of settings. Those that count loads or make them fail build their
// own LocaleSettings over a local FakeTexts; those that go through t(), the QML scope or the
// default font use the process-wide instance, which takes its texts from processTexts_. That
// shared instance is the state one test could leave to the next, so cleanup() resets it.
class TestI18n : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void cleanup();

  void englishHasEveryKeyWithItsParameters();
  void englishTexts_data();
  void englishTexts();
  void pathLookup_data();
  void pathLookup();
  void locales();

  void missingKeysFallBackToEnglish();
  void builtInLanguageFilesLoad_data();
  void builtInLanguageFilesLoad();
  void overlappingSwitchesBuildOnce();
  void failedBuildCanBeRetried();
  void storedCodeIsAppliedAtStart_data();
  void storedCodeIsAppliedAtStart();

  void scriptTreeOffersTheAccessors();
  void qmlTextFollowsTheLanguage();
  void fontFollowsTheLanguage();

  void buildCheckOfLanguageFiles_data();
  void buildCheckOfLanguageFiles();

 private:
  // The loader of the process-wide settings points at this, so it is a member and stays in place
  // for all tests instead of ending with initTestCase().
  FakeTexts processTexts_;
};

// Qt Test calls this once, before the first test, so no test's switch of the shared settings reads
// the built-in files. German alone has content; Swedish, for instance, loads as an empty object
// and gets a tree of its own with English texts.
void TestI18n::initTestCase() {
  processTexts_.files[AppLocale::de] = kGerman;
  LocaleSettings::instance().setTextLoader(loaderFor(&processTexts_));
}

// Called after each test and each data row, also after one that failed, so a failure in German
// does not carry over. It waits for the switch to end before the next test starts.
void TestI18n::cleanup() {
  // The process's settings go back to English after every test that switched them.
  switchAndWait(LocaleSettings::instance(), AppLocale::en);
}

// Checks the catalogue against itself and against the hand-written kFunctionKeys: each index and
// path lead to one another, the parameters listed for a key are those its English text contains,
// and a key gives a function exactly when kFunctionKeys has it.
void TestI18n::englishHasEveryKeyWithItsParameters() {
  // 644 is the sum of the two totals at the end, 549 plain texts and 95 functions. A new key
  // changes this number and one of those, and a key with parameters needs an entry in
  // kFunctionKeys too.
  QCOMPARE(TranslationKeys::kCount, 644);
  const auto english = Translations::english();
  int plain = 0;
  int functions = 0;
  for (int key = 0; key < TranslationKeys::kCount; ++key) {
    const QString path = TranslationKeys::path(key).toString();
    // Going from index to path and back also finds a path used twice: it can lead back to one
    // index only, so the other would fail here.
    QCOMPARE(TranslationKeys::indexOf(path), key);
    QStringList parameters;
    for (QStringView name : TranslationKeys::parameters(key)) parameters << name.toString();
    // The first list is parsed from the template itself, the second is the stored one.
    QCOMPARE(sorted(templateParameters(TranslationKeys::englishText(key))), sorted(parameters));

    const auto value = (*english)[path];
    QVERIFY2(value, qPrintable(path));
    const auto expected = kFunctionKeys.find(path);
    // A path not in the list is taken for a plain text. A key that gained a parameter without
    // being listed therefore fails on the type check below.
    if (expected == kFunctionKeys.end()) {
      ++plain;
      QVERIFY2(std::holds_alternative<QString>(*value), qPrintable(path));
      QVERIFY2(!std::get<QString>(*value).isEmpty(), qPrintable(path));
      continue;
    }
    ++functions;
    QCOMPARE(sorted(parameters), sorted(expected->second));
    QVERIFY2(std::holds_alternative<TextFunction>(*value), qPrintable(path));
    // Every parameter is required and inserted.
    QVariantMap given;
    // Each value is its own name in angle brackets, such as "<season>", so the result shows which
    // parameters were really inserted.
    for (const QString& name : parameters) given[name] = "<" + name + ">";
    const auto text = std::get<TextFunction>(*value)(given);
    QVERIFY(text);
    for (const QString& name : parameters) QVERIFY2(text->contains("<" + name + ">"), qPrintable(path));
    // The list cannot be empty here, as it equals an entry of kFunctionKeys and each of those
    // names at least one parameter. With one value gone the function must return nothing, not a
    // text with a gap.
    given.remove(parameters.first());
    QVERIFY2(!std::get<TextFunction>(*value)(given), qPrintable(path));
  }
  // The totals also catch an entry of kFunctionKeys whose key is gone: the loop walks the
  // catalogue and would not meet it, so functions would end at 94.
  QCOMPARE(plain, 549);
  QCOMPARE(functions, 95);
}

// The accessors are called here, while the rows are built, and the rows carry finished strings;
// englishTexts() only compares them. Arguments are positional in the accessors, unlike the named
// parameters of path lookup.
void TestI18n::englishTexts_data() {
  QTest::addColumn<QString>("actual");
  QTest::addColumn<QString>("expected");
  static const auto en = Translations::english();
  // This local t hides the global t(), so the rows read the English tree whatever language is
  // current.
  const Translations& t = *en;
  QTest::newRow("title") << t.app().title() << "Orbel";
  QTest::newRow("line break") << t.auth().waitingForAuth()
                              << "Waiting for authentication...\nPlease complete sign-in in your browser.";
  QTest::newRow("upper-case badge") << t.userStatus().current() << "CURRENT";
  // delete and protected are C++ keywords, so these accessors end in an underscore. Scripts see
  // the first of them as plain "delete".
  QTest::newRow("keyword-named keys") << t.common().delete_() + "|" + t.userStatus().protected_() << "Delete|Protected";
  QTest::newRow("three cancels") << t.common().cancel() + t.auth().cancel() + t.dialog().cancel()
                                 << "CancelCancelCancel";
  // Read by path, so the value is a variant and the text has to be taken out of it.
  QTest::newRow("described hint") << std::get<QString>(*t[u"auth.plexTokenHint"]) << "Enter your Plex account token";
  QTest::newRow("two parameters") << t.errors().failedToLoad("libraries", "timeout")
                                  << "Failed to load libraries: timeout";
  QTest::newRow("e-mail in parentheses") << t.serverSelection().noServersFoundForAccount("ann", "ann@example.org")
                                         << "No servers found for ann (ann@example.org)";
  QTest::newRow("no space before MB") << t.settings().bufferSizeMB(64) << "64MB";
  QTest::newRow("percent") << t.settings().maxVolumePercent(150) << "150%";
  QTest::newRow("duration hint") << t.settings().durationHint(1, 120) << "Enter duration (1-120)";
  QTest::newRow("duration error") << t.settings().validationErrorDuration(1, 120, "minutes")
                                  << "Duration must be between 1 and 120 minutes";
  QTest::newRow("path") << t.settings().currentPath(QStringLiteral("/home/ann/Videos"))
                        << "Current: /home/ann/Videos";
  QTest::newRow("add time") << t.videoControls().addTime(5, "s") << "+5s";
  QTest::newRow("minus time") << t.videoControls().minusTime(5, "s") << "-5s";
  QTest::newRow("label first") << t.videoControls().playsEarlier("Audio") << "Audio plays earlier";
  QTest::newRow("seek action") << t.hotkeys().actions().seekForward(10) << "Seek Forward (10s)";
  QTest::newRow("seek button") << t.videoControls().seekForwardButton(10) << "Seek forward 10 seconds";
  // The season comes first, then the episode: 2 and 3 give "S2E3".
  QTest::newRow("season and episode") << t.discover().playEpisode(2, 3) << "S2E3";
  QTest::newRow("watched progress") << t.discover().watchedProgress(3, 10) << "3/10 watched";
  QTest::newRow("minutes left") << t.discover().minutesLeft(42) << "42 min left";
  QTest::newRow("failed playback") << t.messages().failedPlayback("no codec") << "Could not start playback: no codec";
  QTest::newRow("quoted title") << t.messages().libraryScanning("Movies") << "Scanning \"Movies\"...";
  QTest::newRow("question after quote") << t.libraries().scanLibraryConfirm("Movies")
                                        << "Are you sure you want to scan \"Movies\"?";
  QTest::newRow("filters count") << t.libraries().filtersWithCount(2) << "Filters (2)";
  // Numbers go in as bare digits: 12345 has no thousands separator.
  QTest::newRow("no grouping") << t.playlists().itemCount(12345) << "12345 items";
  QTest::newRow("negative") << t.licenses().licenseNumber(-3) << "License -3";
  QTest::newRow("one item") << t.playlists().oneItem() << "1 item";
  QTest::newRow("deleting") << t.downloads().deletingWithProgress("Season 1", 2, 10)
                            << "Deleting Season 1... (2 of 10)";
  QTest::newRow("episode card") << t.accessibility().mediaCardEpisode("Pilot", "S1 E1") << "Pilot, S1 E1";
  QTest::newRow("season card") << t.accessibility().mediaCardSeason("Lost", "Season 2") << "Lost, Season 2";
  // A value is inserted as it stands, never read as a template itself.
  QTest::newRow("braces in a value") << t.errors().failedToLoad("{error}", "{context}")
                                     << "Failed to load {error}: {context}";
}

void TestI18n::englishTexts() {
  QFETCH(QString, actual);
  QFETCH(QString, expected);
  QCOMPARE(actual, expected);
}

// The rows cover three ways to get nothing: a path that matches no key exactly, a path that names
// a group, and a function called without one of its parameters. Keys without an accessor are still
// found by path.
void TestI18n::pathLookup_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QVariantMap>("parameters");
  QTest::addColumn<QVariant>("expected");  // null: nothing; a text; for a function, its text
  QTest::newRow("text") << "app.title" << QVariantMap() << QVariant("Orbel");
  QTest::newRow("key without accessor") << "app.loading" << QVariantMap() << QVariant("Loading...");
  QTest::newRow("subgroup without accessor") << "videoControls.pipErrors.notSupported" << QVariantMap()
                                             << QVariant("Device doesn't support picture-in-picture mode");
  QTest::newRow("same text, two keys") << "videoControls.pipErrors.failed" << QVariantMap()
                                       << QVariant("Picture-in-picture failed to start");
  QTest::newRow("function") << "videoControls.endsAt" << QVariantMap{{"time", "21:30"}} << QVariant("Ends at 21:30");
  QTest::newRow("named in any order") << "discover.playEpisode" << QVariantMap{{"episode", 3}, {"season", 2}}
                                      << QVariant("S2E3");
  QTest::newRow("extra parameter ignored") << "settings.currentPath"
                                           << QVariantMap{{"path", "/srv/media"}, {"other", 1}}
                                           << QVariant("Current: /srv/media");
  // The key exists and gives a function; it is the call without "error" that returns nothing.
  QTest::newRow("missing parameter") << "errors.failedToLoad" << QVariantMap{{"context", "hubs"}} << QVariant();
  QTest::newRow("group") << "videoControls" << QVariantMap() << QVariant();
  QTest::newRow("subgroup") << "hotkeys.actions" << QVariantMap() << QVariant();
  QTest::newRow("lookup-only subgroup") << "videoControls.pipErrors" << QVariantMap() << QVariant();
  QTest::newRow("wrong case") << "Settings.title" << QVariantMap() << QVariant();
  QTest::newRow("wrong case of key") << "app.Title" << QVariantMap() << QVariant();
  QTest::newRow("trailing blank") << "app.title " << QVariantMap() << QVariant();
  QTest::newRow("below a key") << "app.title.x" << QVariantMap() << QVariant();
  QTest::newRow("empty") << "" << QVariantMap() << QVariant();
  QTest::newRow("unknown") << "app.subtitle" << QVariantMap() << QVariant();
}

void TestI18n::pathLookup() {
  QFETCH(QString, path);
  QFETCH(QVariantMap, parameters);
  QFETCH(QVariant, expected);
  const auto english = Translations::english();
  const auto value = (*english)[path];
  // Stays empty for an unknown path and for a group, and is set to empty by a function that
  // refuses its parameters, so one check below covers all three.
  std::optional<QString> text;
  if (value && std::holds_alternative<QString>(*value)) text = std::get<QString>(*value);
  if (value && std::holds_alternative<TextFunction>(*value)) text = std::get<TextFunction>(*value)(parameters);
  // A default-made QVariant is null, while one made from a text is not; that is how a row says
  // that nothing is expected.
  if (expected.isNull()) {
    QVERIFY(!text);
  } else {
    QVERIFY(text);
    QCOMPARE(*text, expected.toString());
  }
}

// The order of the list is checked as well as its content, with English first.
void TestI18n::locales() {
  const QList<AppLocale> all = AppLocaleUtils::instance().supportedLocales();
  QCOMPARE(all.size(), 9);
  QStringList codes;
  for (AppLocale locale : all) codes << languageCode(locale);
  QCOMPARE(codes, QStringList({"en", "de", "es", "fr", "it", "ko", "nl", "sv", "zh"}));
  QCOMPARE(appLocaleToString(AppLocale::de), QStringLiteral("AppLocale.de"));
  QCOMPARE(AppLocaleUtils::instance().parse("sv"), AppLocale::sv);
  // A language outside the nine becomes English, with or without a region, so "pt" with "BR" ends
  // there too. Script and region do not keep a known language from matching: "zh" with "Hant" and
  // "TW" is still zh.
  QCOMPARE(AppLocaleUtils::instance().parse("und"), AppLocale::en);
  QCOMPARE(AppLocaleUtils::instance().parse("pt", {}, "BR"), AppLocale::en);
  QCOMPARE(AppLocaleUtils::instance().parse("zh", "Hant", "TW"), AppLocale::zh);

  // New settings have their English tree from the start, with no switch and no waiting.
  LocaleSettings fresh;
  QCOMPARE(fresh.currentLocale(), AppLocale::en);
  QCOMPARE(fresh.currentTree().app().title(), QStringLiteral("Orbel"));
  // Addresses are compared: t() must return the shared settings' own tree, not an equal one.
  QCOMPARE(&t(), &LocaleSettings::instance().currentTree());
}

void TestI18n::missingKeysFallBackToEnglish() {
  FakeTexts fake;
  fake.files[AppLocale::de] = kGerman;
  LocaleSettings settings(loaderFor(&fake));
  QCOMPARE(switchAndWait(settings, AppLocale::de), AppLocale::de);
  const Translations& de = settings.currentTree();
  // The current tree is the stored one itself, so a reference taken after the switch refers to the
  // tree that tree() hands out.
  QCOMPARE(&de, settings.tree(AppLocale::de));

  QCOMPARE(de.settings().title(), QStringLiteral("Einstellungen"));
  QCOMPARE(de.videoControls().endsAt("21:30"), QStringLiteral("Endet um 21:30"));
  // The German template turns the order round. The accessor still takes season 2, then episode 3,
  // and the names put them in their places.
  QCOMPARE(de.discover().playEpisode(2, 3), QStringLiteral("E3 S2"));
  QCOMPARE(std::get<QString>(*de[u"settings.title"]), QStringLiteral("Einstellungen"));
  // Keys German leaves out answer in English, through accessors and path lookup alike.
  QCOMPARE(de.settings().theme(), QStringLiteral("Theme"));
  // The fallback also holds for a key with parameters: the English template is filled with the
  // value given to the German tree.
  QCOMPARE(de.downloads().episodesQueued(8), QStringLiteral("8 episodes queued for download"));
  QCOMPARE(std::get<QString>(*de[u"settings.theme"]), QStringLiteral("Theme"));
  QCOMPARE(*std::get<TextFunction>(*de[u"videoControls.pipErrors.unknown"])({{"error", "x"}}),
           QStringLiteral("An error occurred: x"));
  // The German file does have a settings object, yet a group path gives nothing, the same as in
  // English.
  QVERIFY(!de[u"settings"]);
  // The English tree is untouched.
  QCOMPARE(settings.tree(AppLocale::en)->settings().title(), QStringLiteral("Settings"));
}

void TestI18n::builtInLanguageFilesLoad_data() {
  QTest::addColumn<int>("localeIndex");
  for (AppLocale locale : AppLocaleUtils::instance().supportedLocales())
    if (locale != AppLocale::en) QTest::newRow(qPrintable(languageCode(locale))) << int(locale);
}

// Runs once per language other than English. A file that cannot be built would make the switch
// return nothing, so the first comparison is also the check that the file is readable.
void TestI18n::builtInLanguageFilesLoad() {
  QFETCH(int, localeIndex);
  const auto locale = AppLocale(localeIndex);
  // Made without a loader of its own, so the texts set in initTestCase() play no part here.
  LocaleSettings settings;  // the files built into the library
  QCOMPARE(switchAndWait(settings, locale), locale);
  QVERIFY(settings.tree(locale));
  // A separate tree is required even though it may borrow texts from English; a switch that merely
  // kept the English tree would fail here.
  QVERIFY(settings.tree(locale) != settings.tree(AppLocale::en));
  QCOMPARE(&settings.currentTree(), settings.tree(locale));
  // Every key answers, in the language or else in English.
  for (int key = 0; key < TranslationKeys::kCount; ++key)
    QVERIFY(settings.currentTree()[TranslationKeys::path(key)]);
}

// Two switches to German are started while its only load is held at the gate. The steps depend on
// their order: the second switch must come before the gate opens, and the state in between has to
// be read before the first task is waited for.
void TestI18n::overlappingSwitchesBuildOnce() {
  Gate gate;
  FakeTexts fake;
  fake.files[AppLocale::de] = kGerman;
  fake.gate = &gate;
  LocaleSettings settings(loaderFor(&fake));
  QJSEngine engine;
  // The scope uses both the settings and the engine, so it is declared after them and destroyed
  // before them.
  TranslationProvider scope(settings, &engine);
  QSignalSpy treeChanges(&scope, &TranslationProvider::tChanged);
  const Translations* english = settings.tree(AppLocale::en);

  // Runs until the load suspends at the gate and then returns, so the build is under way when the
  // next switch begins.
  auto first = settings.setLocale(AppLocale::de);
  QVERIFY(!first.isReady());
  auto second = settings.setLocale(AppLocale::de);
  // The second does not wait for the first one's build; until it is done, English stands in.
  QVERIFY(second.isReady());
  QCOMPARE(QCoro::waitFor(second), AppLocale::de);
  // The current locale changes before its tree exists. While a build runs, currentLocale() says
  // German and currentTree() is still the English one, so the first must not be taken as proof of
  // the second.
  QCOMPARE(settings.currentLocale(), AppLocale::de);
  QCOMPARE(&settings.currentTree(), english);
  QCOMPARE(&scope.tree(), english);
  // The signal reports a new tree, not a new locale, so it has not been sent yet.
  QCOMPARE(treeChanges.count(), 0);

  // Cleared before the gate opens so that a further load would not stop. The load already waiting
  // is not affected and goes on with the emission.
  fake.gate = nullptr;
  emit gate.opened();
  QCOMPARE(QCoro::waitFor(first), AppLocale::de);
  // One load for two switches: the second found the build running and did not start another.
  QCOMPARE(fake.loads, 1);
  const Translations* german = settings.tree(AppLocale::de);
  QVERIFY(german && german != english);
  QCOMPARE(&settings.currentTree(), german);
  QCOMPARE(&scope.tree(), german);
  // One change for the pair, sent when the German tree takes the place of the English one.
  QCOMPARE(treeChanges.count(), 1);

  // Switching to the current language changes nothing; going back and forth reuses the trees.
  switchAndWait(settings, AppLocale::de);
  // The count goes from 1 to 3 in the lines that follow: German to German adds nothing, German to
  // English makes 2, and English to German makes 3. The loads stay at 1, because both trees are
  // kept.
  QCOMPARE(treeChanges.count(), 1);
  switchAndWait(settings, AppLocale::en);
  QCOMPARE(&scope.tree(), english);
  switchAndWait(settings, AppLocale::de);
  QCOMPARE(&scope.tree(), german);
  QCOMPARE(fake.loads, 1);
  QCOMPARE(treeChanges.count(), 3);
}

// Takes French through a load that throws, a file that does not parse and a good file, in the same
// settings. After each failure the locale must be English again and a later switch must be able to
// start afresh.
void TestI18n::failedBuildCanBeRetried() {
  FakeTexts fake;
  fake.files[AppLocale::fr] = R"({"settings": {"title": "Paramètres"}})";
  fake.failNext = true;
  LocaleSettings settings(loaderFor(&fake));
  QCOMPARE(switchAndWait(settings, AppLocale::fr), std::nullopt);
  QCOMPARE(settings.currentLocale(), AppLocale::en);
  // No tree may stay behind after a failure, or the next switch would take it for a finished
  // build.
  QVERIFY(!settings.tree(AppLocale::fr));

  const QByteArray good = fake.files[AppLocale::fr];
  // Cut off after the colon, so the load succeeds and the failure comes from parsing. It has to be
  // reported in the same way as a load that throws, since switchAndWait() turns nothing but a
  // runtime_error into an empty result.
  fake.files[AppLocale::fr] = R"({"settings": )";
  QCOMPARE(switchAndWait(settings, AppLocale::fr), std::nullopt);
  QCOMPARE(settings.currentLocale(), AppLocale::en);

  fake.files[AppLocale::fr] = good;
  QCOMPARE(switchAndWait(settings, AppLocale::fr), AppLocale::fr);
  // Three attempts, three loads: a failed one is neither kept nor skipped the next time.
  QCOMPARE(fake.loads, 3);
  QCOMPARE(settings.currentTree().settings().title(), QStringLiteral("Paramètres"));
}

// A code must match exactly: "DE" is not German, and like a language outside the nine it leads to
// English.
void TestI18n::storedCodeIsAppliedAtStart_data() {
  QTest::addColumn<QString>("code");
  QTest::addColumn<int>("expectedIndex");
  QTest::newRow("German") << "de" << int(AppLocale::de);
  QTest::newRow("Swedish") << "sv" << int(AppLocale::sv);
  QTest::newRow("absent") << "" << int(AppLocale::en);
  QTest::newRow("not one of the nine") << "pt" << int(AppLocale::en);
  QTest::newRow("other case") << "DE" << int(AppLocale::en);
}

void TestI18n::storedCodeIsAppliedAtStart() {
  QFETCH(QString, code);
  QFETCH(int, expectedIndex);
  const auto expected = AppLocale(expectedIndex);
  LocaleSettings& settings = LocaleSettings::instance();
  applyAppLocaleCode(code);  // does not wait
  QTRY_COMPARE(settings.currentLocale(), expected);
  // Waited for apart from the locale, because the locale can change while the tree is still being
  // built; until then t() would return the English tree and the comparison below would fail.
  QTRY_VERIFY(settings.tree(expected));
  QCOMPARE(&t(), settings.tree(expected));
  // German alone has a text to compare; the Swedish tree is its own object but answers in English.
  if (expected == AppLocale::de) QCOMPARE(t().settings().title(), QStringLiteral("Einstellungen"));
}

// A script tree holds values for plain keys and callable functions for keys with parameters,
// nested by group. It follows the accessors, not the whole catalogue, so app.loading is found by
// path in C++ but is undefined here.
void TestI18n::scriptTreeOffersTheAccessors() {
  QJSEngine engine;
  LocaleSettings settings;
  TranslationProvider scope(settings, &engine);
  const QJSValue tree = scope.t();
  QCOMPARE(tree.property("app").property("title").toString(), QStringLiteral("Orbel"));
  QCOMPARE(tree.property("hotkeys").property("actions").property("playPause").toString(),
           QStringLiteral("Play/Pause"));
  // The property carries the key's own name, without the underscore of the C++ accessor delete_().
  QCOMPARE(tree.property("common").property("delete").toString(), QStringLiteral("Delete"));
  // Keys and groups that have no accessor are not there.
  QVERIFY(tree.property("app").property("loading").isUndefined());
  QVERIFY(tree.property("videoControls").property("pipErrors").isUndefined());

  QJSValue endsAt = tree.property("videoControls").property("endsAt");
  QVERIFY(endsAt.isCallable());
  // The arguments go in one object, by name. It is made by the same engine as the tree, because a
  // script object cannot be passed to another engine.
  QJSValue parameters = engine.newObject();
  parameters.setProperty("time", "21:30");
  QCOMPARE(endsAt.call({parameters}).toString(), QStringLiteral("Ends at 21:30"));
  QJSValue episode = engine.newObject();
  episode.setProperty("episode", 3);
  episode.setProperty("season", 2);
  QCOMPARE(tree.property("discover").property("playEpisode").call({episode}).toString(), QStringLiteral("S2E3"));
  // A missing parameter gives an error value, both with an empty object and with no argument at
  // all. In C++ that is something to ask the result for with isError(); nothing is thrown.
  QVERIFY(endsAt.call({engine.newObject()}).isError());
  QVERIFY(endsAt.call().isError());
  // One script tree per tree: reading again gives the same object.
  QVERIFY(scope.t().strictlyEquals(tree));
}

// The same two bindings are read in English, German and English again without making the item
// anew. Both read Translations.t, so a new tree makes them run again; this covers the function
// call in endsAt as well as the plain text.
void TestI18n::qmlTextFollowsTheLanguage() {
  QQmlEngine engine;
  // The folder in which the engine finds the Orbel module that the text below imports.
  engine.addImportPath(QStringLiteral(ORBEL_BIN_DIR "/data"));
  QQmlComponent component(&engine);
  component.setData(R"(
    import QtQuick
    import Orbel
    Item {
      property string endsAt: Translations.t.videoControls.endsAt({time: "21:30"})
      Text { objectName: "label"; text: Translations.t.settings.language }
    }
  )",
                    QUrl());
  // create() hands ownership to the caller. The root is declared after the engine, so it is
  // destroyed first, as its bindings need the engine.
  std::unique_ptr<QObject> root(component.create());
  QVERIFY2(root, qPrintable(component.errorString()));
  auto* label = root->findChild<QQuickItem*>("label");
  QVERIFY(label);
  QCOMPARE(label->property("text").toString(), QStringLiteral("Language"));
  QCOMPARE(root->property("endsAt").toString(), QStringLiteral("Ends at 21:30"));

  // The QML scope follows the process-wide settings, so the switch is made there. It has ended
  // when the helper returns, and the bindings can be compared at once.
  switchAndWait(LocaleSettings::instance(), AppLocale::de);
  QCOMPARE(label->property("text").toString(), QStringLiteral("Sprache"));
  QCOMPARE(root->property("endsAt").toString(), QStringLiteral("Endet um 21:30"));

  switchAndWait(LocaleSettings::instance(), AppLocale::en);
  QCOMPARE(label->property("text").toString(), QStringLiteral("Language"));
}

// Each row is a whole language file and a piece of the message expected for it. A file may leave
// keys out and reorder parameters. It may not add keys, change the set of parameters, or exchange
// a text and a group.
void TestI18n::buildCheckOfLanguageFiles_data() {
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<QString>("error");  // empty: the file passes
  QTest::newRow("empty") << QByteArray("{}") << "";
  QTest::newRow("some keys") << QByteArray(R"({"settings": {"title": "Einstellungen"}})") << "";
  QTest::newRow("parameters in another order")
      << QByteArray(R"({"discover": {"playEpisode": "E{episode} S{season}"}})") << "";
  QTest::newRow("key English lacks") << QByteArray(R"({"app": {"subtitle": "x"}})")
                                     << "app.subtitle: English has no such key";
  QTest::newRow("group English lacks") << QByteArray(R"({"extras": {}})") << "extras: English has no such key";
  QTest::newRow("renamed parameter") << QByteArray(R"({"videoControls": {"endsAt": "Endet um {zeit}"}})")
                                     << "videoControls.endsAt: parameters {zeit} differ from English {time}";
  QTest::newRow("parameter left out") << QByteArray(R"({"errors": {"failedToLoad": "{context} fehlt"}})")
                                      << "errors.failedToLoad: parameters {context} differ";
  QTest::newRow("parameter added") << QByteArray(R"({"app": {"title": "Orbel {version}"}})")
                                   << "app.title: parameters {version} differ from English {none}";
  QTest::newRow("stray brace") << QByteArray(R"({"app": {"title": "Orbel {"}})") << "app.title: has a brace";
  QTest::newRow("text for a group") << QByteArray(R"({"hotkeys": {"actions": "x"}})")
                                    << "hotkeys.actions: is a group in English";
  QTest::newRow("group for a text") << QByteArray(R"({"app": {"title": {}}})") << "app.title: must be a text";
  QTest::newRow("number") << QByteArray(R"({"app": {"title": 5}})") << "app.title: must be a text";
  // An ordinary JSON reader keeps the last of two equal keys without a word, so the check has to
  // notice this while it reads.
  QTest::newRow("key twice") << QByteArray(R"({"app": {"title": "a", "title": "b"}})") << "\"title\" appears twice";
  QTest::newRow("not an object") << QByteArray("[]") << "one JSON object";
  // The file does not parse, so there is no key to name; the message is expected to name the file
  // instead.
  QTest::newRow("not JSON") << QByteArray("{\"app\": ") << "strings_xx.json";
}

// Runs the generator's check command as a separate process on a temporary file, with the real
// English file as the reference.
void TestI18n::buildCheckOfLanguageFiles() {
  QFETCH(QByteArray, file);
  QFETCH(QString, error);
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  QFile language(dir.filePath("strings_xx.json"));
  QVERIFY(language.open(QIODevice::WriteOnly));
  language.write(file);
  // Closing writes out what is still buffered; the other process could otherwise read a short
  // file.
  language.close();

  QProcess check;
  check.start(QStringLiteral(ORBEL_PYTHON3),
              {QStringLiteral(ORBEL_SOURCE_DIR "/lib/i18n/generate_strings.py"), "check", "--english",
               QStringLiteral(ORBEL_SOURCE_DIR "/lib/i18n/strings_en.json"), language.fileName()});
  // Also false when the interpreter cannot be started, so the exit code below belongs to a run
  // that took place.
  QVERIFY(check.waitForFinished(30000));
  const QString output = QString::fromUtf8(check.readAllStandardError());
  if (error.isEmpty()) {
    QVERIFY2(check.exitCode() == 0, qPrintable(output));
  } else {
    // The code alone does not prove the finding, as an uncaught Python exception ends with 1 too.
    // The message has to match as well.
    QCOMPARE(check.exitCode(), 1);
    QVERIFY2(output.contains(error), qPrintable(output));
  }
}

// Korean and Chinese are drawn from the Noto CJK faces, in views built before the switch too;
// Han in Simplified Chinese shapes, not the Japanese ones the system would pick.
void TestI18n::fontFollowsTheLanguage() {
  // The label is made while the language is English and kept through all the switches. itemFont()
  // shows what such an older item draws with, and QFont() shows what an item made at that moment
  // would get from the application's default font.
  QQmlEngine engine;
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nText { text: \"Orbel\" }", QUrl());
  std::unique_ptr<QObject> label(component.create());
  QVERIFY2(label, qPrintable(component.errorString()));
  // The faces a font draws a text from (names as fontconfig spells them, in any case).
  auto faces = [](const QFont& font, const QString& text) {
    QTextLayout layout(text, font);
    // Glyph runs exist only after the text was laid out between beginLayout() and endLayout(). One
    // line is enough for these short texts.
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList names;
    // A text drawn from several faces gives several runs, so comparing with a list of one name
    // also proves that no glyph came from another face.
    for (const QGlyphRun& run : layout.glyphRuns()) names << run.rawFont().familyName().toLower();
    return names;
  };
  auto itemFont = [&] { return label->property("font").value<QFont>(); };
  const QString han = QStringLiteral("设置"), hangul = QStringLiteral("설정");
  const QString sc = QStringLiteral("noto sans cjk sc"), kr = QStringLiteral("noto sans cjk kr");
  const QStringList latin = faces(QFont(), QStringLiteral("Orbel"));  // the system's face
  // Makes sure the face measured before any switch is not a CJK one; otherwise the later checks
  // that Latin text keeps it would say nothing.
  QVERIFY(!latin.join(u',').contains(QStringLiteral("cjk")));
  // Simplified Chinese shapes are already required while the language is English.
  QCOMPARE(faces(itemFont(), han), QStringList{sc});

  switchAndWait(LocaleSettings::instance(), AppLocale::zh);
  QCOMPARE(faces(itemFont(), han), QStringList{sc});
  QCOMPARE(faces(QFont(), han), QStringList{sc});
  QCOMPARE(faces(itemFont(), QStringLiteral("Orbel")), latin);  // Latin keeps the system's face
  QCOMPARE(faces(QFont(), QStringLiteral("Orbel")), latin);
  switchAndWait(LocaleSettings::instance(), AppLocale::ko);
  // The older label may draw Hangul from either face. value(0) gives an empty name when there are
  // no runs at all, and that is in neither case accepted.
  QVERIFY(QStringList({sc, kr}).contains(faces(itemFont(), hangul).value(0)));
  QCOMPARE(faces(QFont(), hangul), QStringList{kr});  // items made now take the Korean face
  switchAndWait(LocaleSettings::instance(), AppLocale::en);
  // Leaving Korean must take effect on the default font as well, so new Latin text is back on the
  // system's face.
  QCOMPARE(faces(QFont(), QStringLiteral("Orbel")), latin);
}

// Creates the application object before the tests run; the fonts and Qt Quick items used above
// need one.
QTEST_MAIN(TestI18n)
#include "test_i18n.moc"
