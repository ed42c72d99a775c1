// The playback services on real libmpv (through the real player plug-in, headless) with
// clips the test makes: the automatic track choice, the shader chain with the ambient
// shader last, and the HDR rule once the file is loaded.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "engine/plugin_registrar.h"
#include "host/player/mpv_player_plugin.h"
#include "mpv/player.h"
#include "playback_clips.h"
#include "profile_fixture.h"
#include "services/ambient_lighting_service.h"
#include "services/shader_service.h"
#include "services/track_selection_service.h"
#include "utils/language_codes.h"
#include "wait_task.h"

using namespace std::chrono_literals;

namespace {

// In milliseconds. It is an upper limit, not a delay: the retrying comparisons go on as soon as
// the values match.
constexpr int kWait = 15000;

// Writes a pass-through shader that returns each pixel unchanged. The tests look at which files
// are in the chain, not at the picture, so the same text serves for every file.
void writeHookShader(const QString& file) {
  QDir().mkpath(QFileInfo(file).absolutePath());
  QFile out(file);
  QVERIFY(out.open(QIODevice::WriteOnly));
  out.write("//!HOOK MAIN\n//!DESC test\nvec4 hook() { return HOOKED_tex(HOOKED_pos); }\n");
}

}  // namespace

// Lets a profile be stored in a data column and fetched again. It has to stand outside the unnamed
// namespace and before the first use of the type in a column.
Q_DECLARE_METATYPE(PlexUserProfile)

class PlaybackRealTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs once before the tests. The clips are shared by all rows, and the plug-in is registered
  // here, ahead of the first realPlayer() call.
  void initTestCase() {
    QVERIFY(dir_.isValid());
    // The profiles below say "en" or "de" while the clip's tracks are tagged "eng" or "ger", so
    // the language table is loaded before any track is chosen.
    wait(LanguageCodes::initialize());
    languages_ = playback_clips::makeLanguagesClip(dir_.path());
    hdr_ = playback_clips::makeVideoClip(dir_.path(), true);
    sdr_ = playback_clips::makeVideoClip(dir_.path(), false);
    QVERIFY(!languages_.isEmpty() && !hdr_.isEmpty() && !sdr_.isEmpty());
    registry_ = std::make_unique<engine::PluginRegistry>();
    mpv::MpvPlayerPlugin::RegisterWithRegistrar(registry_->registrarForPlugin(QStringLiteral("MpvPlayerPlugin")));
  }

  void tracksChosenByTheRules_data() {
    QTest::addColumn<PlexUserProfile>("user");
    QTest::addColumn<QString>("itemAudio");
    QTest::addColumn<QString>("itemSubtitle");
    QTest::addColumn<QString>("audioLanguage");
    QTest::addColumn<QString>("subtitleTitle");
    // The numbers are the profile's automatic subtitle mode, then accessibility and forced. Here
    // mode 2 with forced 2 must pick the forced track even though a full English one comes before
    // it.
    QTest::newRow("English audio, forced subtitles only") << trackProfile("en", 2, "en", 0, 2) << "" << "" << "eng"
                                                          << "English (Forced)";
    QTest::newRow("German audio, English SDH") << trackProfile("de", 1, "en", 2, 3) << "" << "" << "ger" << "English SDH";
    // "Off" is the title of the player's reported track. The comparison below falls back to an
    // empty string when no track is reported, so this row needs an explicit switch-off.
    QTest::newRow("audio already in the subtitle language") << trackProfile("en", 1, "en", 0, 0) << "" << "" << "eng"
                                                            << "Off";
    // The profile asks for English in both places, yet the item's own German choices win.
    QTest::newRow("item preferences first") << trackProfile("en", 2, "en", 0, 0) << "de" << "de" << "ger" << "Deutsch";
  }
  void tracksChosenByTheRules() {
    QFETCH(PlexUserProfile, user);
    QFETCH(QString, itemAudio);
    QFETCH(QString, itemSubtitle);
    QFETCH(QString, audioLanguage);
    QFETCH(QString, subtitleTitle);
    auto player = realPlayer();
    wait(player->open(Media{languages_, {}, {}}, false));
    PlexMetadata item;
    // An empty column leaves the item without a preference, so that the user's profile decides.
    if (!itemAudio.isEmpty()) item.audioLanguage = itemAudio;
    if (!itemSubtitle.isEmpty()) item.subtitleLanguage = itemSubtitle;
    TrackSelectionService service(player.get(), user, item, std::nullopt);
    wait(service.selectAndApplyTracks({}, {}, std::nullopt, std::nullopt, 1.0));
    // Confirms that the clip's tracks are all listed; otherwise a wrong choice below could come
    // from a bad clip.
    QCOMPARE(player->state().tracks.audio.size(), 2);
    QCOMPARE(player->state().tracks.subtitle.size(), 4);
    QTRY_COMPARE_WITH_TIMEOUT(player->state().track.audio.value_or(AudioTrack{}).language.value_or(""), audioLanguage,
                              kWait);
    QTRY_COMPARE_WITH_TIMEOUT(player->state().track.subtitle.value_or(SubtitleTrack{}).title.value_or(""),
                              subtitleTitle, kWait);
    wait(player->dispose());
  }

  // The preset's files in order and the ambient shader after them, as libmpv holds them.
  void shaderChainEndsWithAmbientLight() {
    const QString packaged = dir_.filePath("packaged");
    // Only these two files are written, since they are all the preset's expected chain contains
    // besides the ambient shader.
    for (const QString& path : {ShaderAssetLoader::kClamp, ShaderAssetLoader::kRestoreM})
      writeHookShader(packaged + '/' + path);
    const QString shaders = dir_.filePath("shaders");
    auto player = realPlayer();
    wait(player->open(Media{sdr_, {}, {}}, false));
    AmbientLightingService ambient(player.get(), shaders);
    // Ambient light is switched on before the preset, so the preset's files have to go in front of
    // a shader that is already there.
    wait(ambient.enable(2.0));
    QVERIFY(ambient.isEnabled());
    ShaderService service(player.get(), &ambient, ShaderAssetLoader(packaged, shaders));
    wait(service.applyPreset(*ShaderPreset::fromId("anime4k_fast_modeA")));
    const QString chain = wait(player->getProperty("glsl-shaders")).value_or("");
    const QDir out(shaders);
    // The expected paths are in the output folder, not the packaged one: the loader is given both,
    // and libmpv must hold the files from the former.
    QCOMPARE(chain, QStringList({out.absoluteFilePath(ShaderAssetLoader::kClamp),
                                 out.absoluteFilePath(ShaderAssetLoader::kRestoreM), *ambient.shaderPath()})
                        .join(','));
    // Applying the preset must leave the aspect set by enable(2.0) alone. It is compared as a
    // number, so the way libmpv writes it does not matter.
    QCOMPARE(wait(player->getProperty("video-aspect-override")).value_or("").toDouble(), 2.0);

    // Turning the preset off removes its own files only; the ambient shader stays until it is
    // disabled itself.
    wait(service.applyPreset(ShaderPreset::off()));
    QCOMPARE(wait(player->getProperty("glsl-shaders")).value_or(""), *ambient.shaderPath());
    wait(ambient.disable());
    QCOMPARE(wait(player->getProperty("glsl-shaders")).value_or(QString()), QString());
    wait(player->dispose());
  }

  // Applied right after open, before libmpv has loaded the file: the check waits for the
  // video's parameters, so HDR video still skips NVScaler.
  void nvscalerRightAfterOpen_data() {
    QTest::addColumn<bool>("hdr");
    QTest::newRow("HDR") << true;
    QTest::newRow("SDR") << false;
  }
  void nvscalerRightAfterOpen() {
    QFETCH(bool, hdr);
    const QString packaged = dir_.filePath("packaged");
    writeHookShader(packaged + '/' + ShaderAssetLoader::kNVScaler);
    auto player = realPlayer();
    // With no ambient service nothing follows the preset in the chain, so the check below can look
    // at how the chain ends.
    ShaderService service(player.get(), nullptr, ShaderAssetLoader(packaged, dir_.filePath("shaders")));
    wait(player->open(Media{hdr ? hdr_ : sdr_, {}, {}}, false));
    wait(service.applyPreset(*ShaderPreset::fromId("nvscaler")));
    // A skipped NVScaler must show in the service's current preset as "none" as well as in
    // libmpv's chain.
    QCOMPARE(service.currentPreset().id, hdr ? QString("none") : QString("nvscaler"));
    QCOMPARE(wait(player->getProperty("glsl-shaders")).value_or("").endsWith("NVScaler.glsl"), !hdr);
    wait(player->dispose());
  }

 private:
  std::unique_ptr<Player> realPlayer() {
    auto player = Player::create();
    // Sound goes to a null output, and neither video nor audio is held to real time, so no sound
    // device is needed and clips do not play at their natural speed.
    for (const auto& [name, value] : {std::pair{"ao", "null"}, {"untimed", "yes"}, {"ao-null-untimed", "yes"}})
      wait(player->setProperty(name, value));
    return player;
  }

  // Declared first and so destroyed last: the folder with the clips and shaders is removed after
  // the registry is gone.
  QTemporaryDir dir_;
  QString languages_, hdr_, sdr_;
  std::unique_ptr<engine::PluginRegistry> registry_;
};

QTEST_GUILESS_MAIN(PlaybackRealTest)
#include "test_playback_real.moc"
