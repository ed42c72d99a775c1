// The services around a player, against a scripted native player that records every call:
// shader presets with the ambient-lighting shader last, the HDR rule, picture fit with its
// debounce, the sleep timer, picture-in-picture without a host handler.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "../player/player_test_host.h"
#include "log_test_util.h"
#include "manual_clock.h"
#include "mpv/player_native.h"
#include "services/ambient_lighting_service.h"
#include "services/pip_service.h"
#include "services/shader_service.h"
#include "services/sleep_timer_service.h"
#include "services/track_selection_service.h"
#include "services/video_filter_manager.h"
#include "utils/language_codes.h"
#include "wait_task.h"

using namespace std::chrono_literals;
using player_testing::ScriptedPlayerHost;
using testing_support::ManualClock;

namespace {

constexpr int kInitCalls = 14;  // initialize and the thirteen observations

std::unique_ptr<PlayerNative> scriptedPlayer(ScriptedPlayerHost& host) {
  auto player = std::make_unique<PlayerNative>(host.messenger(), nullptr);
  player->setSubtitleFontSource(QString(), QStringLiteral("/nonexistent/font.ttf"));
  wait(player->setProperty("ready", "yes"));  // initialise now, so tests see only their own calls
  host.calls.clear();
  return player;
}

// The packaged-files folder a test fills with small hook shaders.
void writeShader(const QString& root, const QString& path) {
  const QString file = root + '/' + path;
  QDir().mkpath(QFileInfo(file).absolutePath());
  QFile out(file);
  QVERIFY(out.open(QIODevice::WriteOnly));
  out.write("//!HOOK MAIN\n//!DESC test\nvec4 hook() { return HOOKED_tex(HOOKED_pos); }\n");
}

QString shaderCommand(const QString& action, const QString& path) {
  return "command change-list|glsl-shaders|" + action + "|" + path;
}

}  // namespace

class PlayerServicesTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    packaged_ = dir_->filePath("packaged");
    shaders_ = dir_->filePath("shaders");
  }

  // Preset chains in order, a missing file left out, ambient lighting re-appended last.
  void presetChainsKeepAmbientLast_data() {
    QTest::addColumn<QString>("presetId");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("HQ A+A: clamp, VL restore twice")
        << "anime4k_hq_modeAA"
        << QStringList{"anime4k/Anime4K_Clamp_Highlights.glsl", "anime4k/Anime4K_Restore_CNN_VL.glsl",
                       "anime4k/Anime4K_Restore_CNN_VL.glsl"};
    QTest::newRow("Fast C: clamp, M upscale, downscale")
        << "anime4k_fast_modeC"
        << QStringList{"anime4k/Anime4K_Clamp_Highlights.glsl", "anime4k/Anime4K_Upscale_CNN_x2_M.glsl",
                       "anime4k/Anime4K_AutoDownscalePre_x2.glsl"};
    QTest::newRow("Fast C+A without its downscale file")
        << "anime4k_fast_modeCA"
        << QStringList{"anime4k/Anime4K_Clamp_Highlights.glsl", "anime4k/Anime4K_Upscale_CNN_x2_M.glsl",
                       "anime4k/Anime4K_Restore_CNN_M.glsl"};
    QTest::newRow("Off") << "none" << QStringList{};
  }
  void presetChainsKeepAmbientLast() {
    QFETCH(QString, presetId);
    QFETCH(QStringList, files);
    for (const QString& path : {ShaderAssetLoader::kClamp, ShaderAssetLoader::kRestoreM, ShaderAssetLoader::kRestoreVL,
                                ShaderAssetLoader::kUpscaleM, ShaderAssetLoader::kDownscale})
      writeShader(packaged_, path);
    if (presetId == "anime4k_fast_modeCA") QFile::remove(packaged_ + '/' + ShaderAssetLoader::kDownscale);

    ScriptedPlayerHost host;
    auto player = scriptedPlayer(host);
    AmbientLightingService ambient(player.get(), shaders_);
    wait(ambient.enable(16.0 / 9.0));
    QVERIFY(ambient.isEnabled());
    const QString ambientPath = *ambient.shaderPath();
    QCOMPARE(host.lines(), (QStringList{"setProperty video-aspect-override=" + playerDecimalText(16.0 / 9.0),
                                        shaderCommand("append", ambientPath)}));
    host.calls.clear();

    ShaderService service(player.get(), &ambient, ShaderAssetLoader(packaged_, shaders_));
    wait(service.applyPreset(*ShaderPreset::fromId(presetId)));
    QStringList expected{"command change-list|glsl-shaders|clr|"};
    for (const QString& f : files) expected << shaderCommand("append", QDir(shaders_).absoluteFilePath(f));
    expected << shaderCommand("append", ambientPath);
    QCOMPARE(host.lines(), expected);
    QCOMPARE(service.currentPreset().id, presetId);
  }

  // NVScaler's HDR check waits for the video's parameters: asked before the file is loaded
  // the player knows none, so the check runs again after playback restarts.
  void nvscalerSkipsHdrOnceTheVideoIsKnown_data() {
    QTest::addColumn<QString>("gamma");
    QTest::addColumn<QString>("preset");
    QTest::newRow("PQ video") << "pq" << "none";
    QTest::newRow("SDR video") << "bt.1886" << "nvscaler";
  }
  void nvscalerSkipsHdrOnceTheVideoIsKnown() {
    QFETCH(QString, gamma);
    QFETCH(QString, preset);
    writeShader(packaged_, ShaderAssetLoader::kNVScaler);
    ScriptedPlayerHost host;
    auto player = scriptedPlayer(host);
    ShaderService service(player.get(), nullptr, ShaderAssetLoader(packaged_, shaders_));
    host.answers["getProperty"] = QVariant();  // nothing loaded yet
    auto applying = startTask(service.applyPreset(*ShaderPreset::fromId("nvscaler")));
    QTRY_COMPARE(host.calls.size(), 1);
    QVERIFY(!applying->done);
    host.answers["getProperty"] = gamma;
    host.sendEvent({{"type", "event"}, {"name", "playback-restart"}});
    QTRY_VERIFY(applying->done);
    QCOMPARE(service.currentPreset().id, preset);
    const QStringList lines = host.lines();
    QCOMPARE(lines.count("command change-list|glsl-shaders|clr|"), 1);
    QCOMPARE(lines.last().startsWith("command change-list|glsl-shaders|append|"), preset == "nvscaler");
  }

  void hdrRule_data() {
    QTest::addColumn<QString>("colormatrix");
    QTest::addColumn<QString>("primaries");
    QTest::addColumn<QString>("gamma");
    QTest::addColumn<bool>("hdr");
    QTest::newRow("bt.2020 matrix") << "bt.2020-ncl" << "bt.709" << "bt.1886" << true;
    QTest::newRow("bt.2020 primaries") << "bt.709" << "bt.2020" << "bt.1886" << true;
    QTest::newRow("hlg") << "bt.709" << "bt.709" << "hlg" << true;
    QTest::newRow("sdr") << "bt.709" << "bt.709" << "bt.1886" << false;
  }
  void hdrRule() {
    QFETCH(QString, colormatrix);
    QFETCH(QString, primaries);
    QFETCH(QString, gamma);
    QFETCH(bool, hdr);
    QCOMPARE(isHdrVideoParams(colormatrix, primaries, gamma), hdr);
  }

  void copiedShaderIsNeverRewritten() {
    writeShader(packaged_, ShaderAssetLoader::kNVScaler);
    const QString copy = QDir(shaders_).absoluteFilePath(ShaderAssetLoader::kNVScaler);
    QDir().mkpath(QFileInfo(copy).absolutePath());
    QFile old(copy);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("kept");
    old.close();
    ShaderAssetLoader loader(packaged_, shaders_);
    QCOMPARE(loader.getShadersForPreset(*ShaderPreset::fromId("nvscaler")), QStringList{copy});
    QFile check(copy);
    QVERIFY(check.open(QIODevice::ReadOnly));
    QCOMPARE(check.readAll(), QByteArray("kept"));
    // No packaged files at all: every chain is empty.
    QVERIFY(ShaderAssetLoader(dir_->filePath("none"), shaders_ + "2")
                .getShadersForPreset(*ShaderPreset::fromId("anime4k_hq_modeB"))
                .isEmpty());
  }

  void presetTable() {
    const auto& all = ShaderPreset::allPresets();
    QCOMPARE(all.size(), 14);
    QCOMPARE(all[13].id, QString("anime4k_hq_modeCA"));
    QCOMPARE(all[13].name, QString("Anime4K HQ C+A"));
    QCOMPARE(*ShaderPreset::fromId("anime4k_hq_modeCA"), all[13]);
    QCOMPARE(all[5].name, QString("Anime4K Fast A+A"));
    QVERIFY(!ShaderPreset::fromId("anime4k_ultra_modeA"));
    QCOMPARE(QString::fromStdString(all[13].toJson().dump()),
             QString(R"({"id":"anime4k_hq_modeCA","name":"Anime4K HQ C+A","type":"anime4k",)"
                     R"("anime4kConfig":{"quality":"hq","mode":"modeCA"}})"));
    QCOMPARE(QString::fromStdString(all[1].toJson().dump()),
             QString(R"({"id":"nvscaler","name":"NVScaler","type":"nvscaler","nvscalerConfig":{"autoHdrSkip":true}})"));
  }

  void ambientLighting() {
    ScriptedPlayerHost host;
    auto player = scriptedPlayer(host);
    AmbientLightingService ambient(player.get(), shaders_);
    wait(ambient.disable());
    ambient.updateOutputAspect(2.0);
    QCOMPARE(host.calls.size(), 0);  // not enabled: nothing sent

    wait(ambient.enable(1.5));
    ambient.updateOutputAspect(2.0);
    QTRY_COMPARE(host.lines().last(), QString("setProperty video-aspect-override=2.0"));
    wait(ambient.disable());
    QCOMPARE(host.lines().mid(3), (QStringList{shaderCommand("remove", *ambient.shaderPath()),
                                               "setProperty video-aspect-override=no"}));
    QVERIFY(!ambient.isEnabled());

    // A failed append leaves it disabled.
    host.errors["command"] = "no";
    wait(ambient.enable(1.5));
    QVERIFY(!ambient.isEnabled());

    // Nine passes on the main plane; the glow written with two decimals.
    const QString text = AmbientLightingService::generateShader();
    QCOMPARE(text.count("//!HOOK MAIN"), 9);
    QVERIFY(text.contains("//!DESC Ambient Lighting Blur5\n//!BIND GLOW1\n//!SAVE GLOW\n"));
    QVERIFY(text.contains("//!WIDTH ORIGINAL.w 8 /\n//!HEIGHT ORIGINAL.h 8 /"));
    QVERIFY(text.contains("GLOW_tex(ORIGINAL_pos) * 0.50;"));
  }

  void pictureFit() {
    ScriptedPlayerHost host;
    auto player = scriptedPlayer(host);
    ManualClock clock;
    VideoFilterManager fit(player.get(), &clock);
    const auto settled = [&](int calls) {
      QTRY_VERIFY2_WITH_TIMEOUT(host.calls.size() == calls, qPrintable(host.lines().join(" / ")), 2000);
    };
    // Nothing more was sent: a property read made now reaches the player right after the
    // calls made so far (it is then dropped from the record).
    const auto nothingMore = [&](int calls) {
      (void)wait(player->getProperty(QStringLiteral("pause")));
      QCOMPARE(host.calls.size(), calls + 1);
      QCOMPARE(host.calls.last().method, QStringLiteral("getProperty"));
      host.calls.removeLast();
    };

    // Stretch before any size keeps the override at "no".
    fit.cycleBoxFitMode();
    settled(5);
    fit.cycleBoxFitMode();
    settled(8);
    host.calls.clear();
    wait(fit.updateVideoFilter());
    QCOMPARE(host.lines(), (QStringList{"setProperty video-aspect-override=no", "setProperty sub-ass-force-margins=no",
                                        "setProperty panscan=0"}));
    host.calls.clear();

    // Three size reports 10 ms apart: one update at once, one more 50 ms after the third.
    fit.updatePlayerSize(QSizeF(1600, 900));
    settled(4);
    QCOMPARE(host.lines().last(), QString("setProperty video-aspect-override=" + playerDecimalText(1600.0 / 900.0)));
    clock.advance(10ms);
    fit.updatePlayerSize(QSizeF(1600, 800));
    clock.advance(10ms);
    fit.updatePlayerSize(QSizeF(1000, 800));
    clock.advance(49ms);
    nothingMore(4);
    clock.advance(1ms);
    settled(8);
    QCOMPARE(host.lines().last(), QString("setProperty video-aspect-override=1.25"));
    // Under 0.1 px of change is ignored; 0.2 px is not.
    host.calls.clear();
    clock.advance(100ms);
    fit.updatePlayerSize(QSizeF(1000.05, 800.05));
    nothingMore(0);
    fit.updatePlayerSize(QSizeF(1000.2, 800));
    settled(4);

    // Cover, then picture-in-picture: contain, and cover again after it.
    host.calls.clear();
    fit.toggleContainCover();
    settled(3);  // stretch -> contain
    host.calls.clear();
    fit.toggleContainCover();
    settled(5);
    QCOMPARE(host.lines().mid(3), (QStringList{"setProperty panscan=1.0", "setProperty sub-ass-force-margins=yes"}));
    fit.enterPipMode();
    QCOMPARE(fit.boxFitMode(), int(VideoFilterManager::contain));
    fit.exitPipMode();
    QCOMPARE(fit.boxFitMode(), int(VideoFilterManager::cover));
    settled(13);
    // In contain: picture-in-picture remembers nothing; reset sends nothing.
    fit.resetToContain();
    settled(16);
    host.calls.clear();
    fit.resetToContain();
    fit.enterPipMode();
    fit.exitPipMode();
    nothingMore(0);

    // With ambient lighting on, the override is left to it.
    AmbientLightingService ambient(player.get(), shaders_);
    wait(ambient.enable(1.5));
    fit.setAmbientLighting(&ambient);
    host.calls.clear();
    wait(fit.updateVideoFilter());
    QCOMPARE(host.lines(), (QStringList{"setProperty sub-ass-force-margins=no", "setProperty panscan=0"}));
    // Picture-in-picture switches ambient lighting off and says so.
    fit.enterPipMode();
    QCOMPARE(fit.ambientLightingBeforePip, std::optional(true));
    QTRY_VERIFY(!ambient.isEnabled());
  }

  void sleepTimer() {
    ManualClock clock;
    SleepTimerService timer(&clock);
    QSignalSpy changed(&timer, &SleepTimerService::changed);
    timer.cancelTimer();
    timer.extendTimer();
    QCOMPARE(changed.count(), 0);  // idle: nothing happens

    int runs = 0;
    timer.startTimer(30min, [&] { ++runs; });
    QVERIFY(timer.isActive());
    changed.clear();
    clock.advance(20min);
    QCOMPARE(changed.count(), 20 * 60);  // once a second
    QCOMPARE(*timer.remainingTime(), 10min);
    timer.extendTimer();
    QCOMPARE(*timer.remainingTime(), 25min);
    QCOMPARE(*timer.duration(), 45min);

    // Nobody listens: the action runs at once and nothing stays pending.
    clock.advance(25min);
    QCOMPARE(runs, 1);
    QVERIFY(!timer.isActive());
    QVERIFY(!timer.hasPendingAction());
    QCOMPARE(timer.remainingTime(), std::nullopt);

    // A listener gets one prompt; the action waits for the answer and runs once.
    QSignalSpy prompts(&timer, &SleepTimerService::prompt);
    timer.startTimer(2s, [&] { ++runs; });
    clock.advance(5s);
    QCOMPARE(prompts.count(), 1);
    QCOMPARE(runs, 1);
    QVERIFY(timer.hasPendingAction());
    timer.executePendingCallback();
    timer.executePendingCallback();
    QCOMPARE(runs, 2);

    // A new timer clears a pending action; a throwing action is logged and the timer goes on.
    timer.startTimer(1s, [] { throw std::runtime_error("boom"); });
    clock.advance(1s);
    QVERIFY(timer.hasPendingAction());
    timer.startTimer(1s, [&] { ++runs; });
    QVERIFY(!timer.hasPendingAction());
    timer.startTimer(1s, [] { throw std::runtime_error("boom"); });
    clock.advance(1s);
    timer.executePendingCallback();
    QVERIFY(logged("Error executing pending sleep timer callback"));
    QVERIFY(logged("Sleep timer cancelled"));
    timer.startTimer(1s, [&] { ++runs; });
    clock.advance(1s);
    timer.executePendingCallback();
    QCOMPARE(runs, 3);
  }

  // The pause goes to the player the screen registered last, not to the one playing when
  // the timer started (an automatic next episode replaces the player).
  void sleepTimerPausesTheCurrentPlayer() {
    ManualClock clock;
    SleepTimerService timer(&clock);
    ScriptedPlayerHost firstHost, secondHost;
    auto first = scriptedPlayer(firstHost);
    auto second = scriptedPlayer(secondHost);
    timer.registerPlayer(first.get());
    bool told = false;
    timer.startTimer(10min, timer.pauseCurrentPlayerAction([&] { told = true; }));
    // The next episode: the old screen goes, the new one registers its player.
    timer.registerPlayer(second.get());
    timer.unregisterPlayer(first.get());
    clock.advance(10min);
    QVERIFY(told);
    QTRY_COMPARE(secondHost.lines(), QStringList{"setProperty pause=yes"});
    QCOMPARE(firstHost.calls.size(), 0);
    // An older screen's late unregister leaves the current player alone.
    timer.unregisterPlayer(first.get());
    QCOMPARE(timer.currentPlayer(), second.get());
  }

  void pictureInPictureWithoutHostHandler() {
    engine::BinaryMessenger messenger;
    PipService service(&messenger);
    QSignalSpy changed(&service, &PipService::isPipActiveChanged);
    const auto answer = wait(service.setAutoPipReady(false));
    QVERIFY(answer.isNotImplemented());
    VideoPIPManager manager(nullptr, &service);
    wait(manager.disableAutoPip());  // finishes quietly

    // The native side's calls: true twice notifies once; a non-bool keeps the flag.
    const auto call = [&](const QString& method, const QVariant& args) {
      messenger.sendToApp(PipService::kChannel, QVariantMap{{"method", method}, {"args", args}});
    };
    call("onPipChanged", true);
    call("onPipChanged", true);
    call("onAutoPipEntering", QVariant());
    call("onPipChanged", QString("false"));
    QTRY_COMPARE(changed.count(), 1);
    // The messenger runs what it was handed in order: a message of the test's own, handed
    // over after those, runs after them.
    bool flushed = false;
    messenger.setAppMessageHandler(QStringLiteral("test/flush"), [&](const QVariant&) { flushed = true; });
    messenger.sendToApp(QStringLiteral("test/flush"), QVariant());
    QTRY_VERIFY(flushed);
    QCOMPARE(changed.count(), 1);
    QVERIFY(manager.isPipActive());
  }

  // Tracks chosen and applied on the player, then the default speed.
  void selectionAppliedThenSpeed() {
    wait(LanguageCodes::initialize());
    ScriptedPlayerHost host;
    auto player = scriptedPlayer(host);
    host.sendEvent({{"type", "property"}, {"name", "track-list"},
                    {"value", QVariantList{QVariantMap{{"id", 1}, {"type", "audio"}, {"lang", "eng"}},
                                           QVariantMap{{"id", 2}, {"type", "audio"}, {"lang", "ger"}},
                                           QVariantMap{{"id", 1}, {"type", "sub"}, {"lang", "ger"}}}}});
    PlexMetadata item;
    item.audioLanguage = "de";
    item.subtitleLanguage = "de";
    TrackSelectionService service(player.get(), std::nullopt, item, std::nullopt);
    QStringList carried;
    wait(service.selectAndApplyTracks([&](const AudioTrack& t) { carried << t.id; },
                                      [&](const SubtitleTrack& t) { carried << t.id; }, std::nullopt, std::nullopt,
                                      1.25));
    QTRY_COMPARE(host.lines(), (QStringList{"setProperty aid=2", "setProperty sid=1", "setProperty speed=1.25"}));
    QVERIFY(carried.isEmpty());  // nothing came from a previous item

    host.calls.clear();
    wait(service.selectAndApplyTracks({}, [&](const SubtitleTrack& t) { carried << t.id; }, std::nullopt,
                                      SubtitleTrack::off(), 1.0));
    QTRY_COMPARE(host.lines(), (QStringList{"setProperty aid=2", "setProperty sid=no"}));
    QCOMPARE(carried, QStringList{"no"});
  }

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  QString packaged_;
  QString shaders_;
};

QTEST_GUILESS_MAIN(PlayerServicesTest)
#include "test_player_services.moc"
