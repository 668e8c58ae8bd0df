// The music and sound players as scripts use them: fades, switches, clips from bundles.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/Files.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/archive/UpkWriter.h"
#include "framework/LuaManager.h"
#include "media/AudioManager.h"
#include "media/SoundManager.h"
#include "media/bindings.h"
#include "script/Host.h"
#include "support/TempDir.h"

namespace {

using vandra::media::AudioManager;

// Builds a mono 16-bit WAV at 48 kHz in a temporary folder and returns the whole file as bytes.
// Its length is 48000 * seconds frames, so ToneWav(0.5) has the 24000 frames that the size-cap
// message further down quotes. The file must be closed before it is read back, because libsndfile
// completes the header on close. The samples are a constant level, as these tests look at length
// and playback state, not at the sound.
std::string ToneWav(double seconds) {
    testsupport::TempDir dir;
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open((dir / "t.wav").c_str(), SFM_WRITE, &info);
    std::vector<float> s(static_cast<size_t>(48000 * seconds), 0.25f);
    sf_writef_float(f, s.data(), static_cast<sf_count_t>(s.size()));
    sf_close(f);
    return *vandra::engine::Files::ReadAll(dir / "t.wav");
}

// Writes "audio_<name>.assetbundles" holding one clip (or, with clip = "", only a text).
void WriteClipBundle(const std::string& folder, const std::string& name, const std::string& clip) {
    // The unpacked bundle lives here just long enough to be packed; the folder goes away when the
    // function returns.
    testsupport::TempDir src;
    std::string assets = clip.empty() ? R"({"name":"note","type":"text","path":"note.txt"})"
                                      : R"({"name":")" + name + R"(","type":"audio","path":"clip.wav"})";
    // The name inside the manifest has to agree with the file name given to Pack below, as the
    // expected log messages quote it.
    src.Write("bundle.json", R"({"name":"audio_)" + name + R"(.assetbundles","assets":[)" + assets + "]}");
    if (clip.empty())
        src.Write("note.txt", "no sound here");
    else
        src.Write("clip.wav", clip);
    vandra::engine::Files::CreateDirectories(folder);
    vandra::engine::archive::UpkWriter::Pack(src.path(), folder + "/audio_" + name + ".assetbundles");
}

// Puts a LuaManager and an AudioManager on one game object, with the platform paths inside a
// temporary folder. dir is declared before rt, so the runtime is destroyed first, while its folder
// still exists.
class AudioManagerTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    vandra::engine::Runtime rt;
    AudioManager* audio = nullptr;
    vandra::script::Host* host = nullptr;

    // The order matters: paths are set before any component exists, the media binder is registered
    // before LuaManager is added, and the closing tick runs Start, without which the source
    // getters have nothing to return.
    void SetUp() override {
        rt.GetPlatform().persistentDataPath = dir / "persistent";
        rt.GetPlatform().streamingAssetsPath = dir / "streaming";
        rt.GetPlatform().dataPath = dir / "data";
        vandra::script::Host::AddBinder(&vandra::media::registerMediaBindings);
        auto& game = rt.CreateObject("Game");
        host = game.AddComponent<vandra::framework::LuaManager>().host();
        audio = &game.AddComponent<AudioManager>();
        host->DoString(R"(
          changes = 0
          MusicManager = { BackGroundDelayChange = function() changes = changes + 1 end }
        )");
        rt.Tick(1.0 / 60);  // Start makes the sources
    }
    // Advances in frames of 10 ms, so timed calls can fire between frames as they do in play. The
    // frame count is rounded: Run(0.105) gives 11 ticks, which is 0.11 s.
    void Run(double seconds) {
        for (int i = 0; i < static_cast<int>(std::lround(seconds * 100)); ++i) rt.Tick(0.01);
    }
    double Global(const char* name) { return host->GetGlobal(name).AsNumber(); }
    // The default of ten seconds is 960000 samples. It outlasts the 6.5 s for which the cross-fade
    // test plays the background clip without looping and then expects it to be still playing.
    AudioManager::Clip Clip(double seconds = 10) {
        return vandra::engine::audio::AudioClip::FromSamples(
            "m", std::vector<float>(static_cast<size_t>(seconds * 48000) * 2, 0.1f));
    }
};

// The switches are stored by Start, but a volume gets its key on the first read, which returns
// full volume. That is why HasKey is checked on both sides of the getter.
TEST_F(AudioManagerTest, StartWritesTheSwitchesAndFirstReadsWriteTheVolumes) {
    auto& prefs = rt.GetPrefs();
    EXPECT_EQ(prefs.GetInt("Sound", -1), 1);
    EXPECT_EQ(prefs.GetInt("Music", -1), 1);
    EXPECT_FALSE(prefs.HasKey("MusicVolume"));
    EXPECT_FLOAT_EQ(audio->GetMusicVolume(), 1.0f);
    EXPECT_TRUE(prefs.HasKey("MusicVolume"));
    // Scripts pass percentages and the preferences hold fractions: 50 is stored as 0.5, and -3 is
    // raised to 0.
    host->DoString("AudioManager.mInst:SetMusicVolume(50) AudioManager.mInst:SetSoundVolume(-3)");
    EXPECT_FLOAT_EQ(prefs.GetFloat("MusicVolume"), 0.5f);
    EXPECT_FLOAT_EQ(prefs.GetFloat("SoundVolume"), 0.0f);
    host->DoString("AudioManager.mInst:EnabledSound(false)");
    EXPECT_EQ(prefs.GetInt("Sound"), 0);
    for (auto* s : {audio->soundSource(), audio->sceneMusicSource(), audio->backgroundMusicSource()})
        ASSERT_NE(s, nullptr);
    EXPECT_EQ(audio->sceneMusicSource()->gameObject().name(), "SceneMusic");
}

// Follows the four volume chains, one fade-in and one fade-out for each source. A chain is a
// method that books its own next step, so IsInvoking on its name tells whether that fade is still
// going.
TEST_F(AudioManagerTest, CrossFadeRunsInTimedStepsAndANewFadeCancelsThePendingOne) {
    auto* scene = audio->sceneMusicSource();
    auto* background = audio->backgroundMusicSource();
    audio->PlaySceneMusic_Clip(Clip());
    EXPECT_TRUE(scene->loop);
    EXPECT_FLOAT_EQ(scene->volume(), 0.02f);  // one step at once
    // 0.11 s of ticks leaves room for exactly one more step after the immediate one: 0.02 + 0.02 =
    // 0.04.
    Run(0.105);
    EXPECT_NEAR(scene->volume(), 0.04f, 1e-5);
    // After 4.61 s at most 1 + 46 steps have run, so the volume is at most 0.94. Reaching 1.0
    // takes 50 steps, 49 of them timed; even if each slips by a frame to 0.11 s, that is 5.39 s,
    // within the 5.61 s reached after the next Run.
    Run(4.5);
    EXPECT_LT(scene->volume(), 0.99f);  // a step every 0.1 s (or the first frame after)
    Run(1.0);                           // about 5 s in all reach the stored volume, overshooting by less than a step
    EXPECT_GE(scene->volume(), 0.99f);
    EXPECT_LT(scene->volume(), 1.02f);
    EXPECT_FALSE(audio->IsInvoking("AddScreenVolumeByTime"));

    // Taken from the source and not assumed to be 1, since the fade-in may end slightly above its
    // target.
    const float full = scene->volume();
    audio->PlayBackgroundMusic_Clip(Clip());
    EXPECT_FALSE(background->loop);
    EXPECT_EQ(Global("changes"), 1);
    EXPECT_NEAR(scene->volume(), full - 0.03f, 1e-5);  // fading out: 0.03 a step, one at once
    EXPECT_FLOAT_EQ(background->volume(), 0.02f);
    Run(1.0);
    // The scene music is requested again half-way: its fade-in restarts, the fade-out stops.
    audio->PlaySceneMusic_Clip(scene->clip);
    EXPECT_FALSE(audio->IsInvoking("DelScreenVolumeByTime"));
    EXPECT_FALSE(audio->IsInvoking("AddBackGroundVolumeByTime"));
    EXPECT_TRUE(audio->IsInvoking("AddScreenVolumeByTime"));
    EXPECT_TRUE(audio->IsInvoking("DelBackGroundVolumeByTime"));
    // The background had climbed to about 0.2 in one second, so at 0.03 a step its fade-out needs
    // well under this time.
    Run(5.5);
    EXPECT_EQ(background->volume(), 0.0f);  // silenced, not stopped
    EXPECT_TRUE(background->isPlaying());
}

// 33 steps of 0.03 leave 0.01 of the volume, and the 34th takes it to zero. The limit of 100 keeps
// a fade that never reaches zero from hanging the run.
TEST_F(AudioManagerTest, FadeOutFromFullTakes34Steps) {
    auto* background = audio->backgroundMusicSource();
    background->clip = Clip();
    background->SetVolume(1);
    int steps = 0;
    while (background->volume() > 0 && steps < 100) {
        audio->DelBackGroundVolumeByTime();
        // The step books its successor; cancelling that leaves this loop as the one caller, so the
        // count is exact.
        audio->CancelInvoke("DelBackGroundVolumeByTime");
        ++steps;
    }
    EXPECT_EQ(steps, 34);
}

// A target of zero is met by the first step, so neither the usual 0.02 nor a pending step may
// remain.
TEST_F(AudioManagerTest, WithMusicVolumeZeroTheFadeInStopsAtOnce) {
    rt.GetPrefs().SetFloat("MusicVolume", 0);
    audio->PlaySceneMusic_Clip(Clip());
    EXPECT_EQ(audio->sceneMusicSource()->volume(), 0.0f);
    EXPECT_FALSE(audio->IsInvoking("AddScreenVolumeByTime"));
}

// mInst is writable from scripts. The local a keeps the object reachable while the field is nil,
// and after it is put back the C++ static must point to the same component.
TEST_F(AudioManagerTest, ScriptsReadAndWriteTheInstanceAndThePlayerType) {
    host->DoString(R"(
      local a = AudioManager.mInst
      AudioManager.mInst = nil
      cleared = AudioManager.mInst == nil
      AudioManager.mInst = a
      back = AudioManager.mInst == a
      a.BackOrScreenPlayerType = 1
    )");
    EXPECT_TRUE(host->GetGlobal("cleared").AsBool());
    EXPECT_TRUE(host->GetGlobal("back").AsBool());
    EXPECT_EQ(AudioManager::mInst, audio);
    EXPECT_EQ(audio->BackOrScreenPlayerType, 1);
}

// Volumes beyond 100 % are full volume: stored as 1, so a fade-in reaches its target and
// its chain of steps ends (at 2.5 it would chase a level the source never reaches).
TEST_F(AudioManagerTest, LoudVolumesAreFullVolumeAndTheFadeInEnds) {
    // One looping clip serves all the rounds; a single second is enough because the fade outlives
    // many passes of it.
    WriteClipBundle(dir / "streaming/assetbundles", "town", ToneWav(1));
    struct Case {
        const char* set;  // what the script does first
        float stored;
    } cases[] = {
        {"a:SetMusicVolume(250)", 1.0f},
        {"a:SetAllVolume(1e30)", 1.0f},
        {"a:SetMusicVolume(0 / 0)", 0.0f},
        {"", 2.5f},  // stored by an earlier run, before volumes were kept in range
    };
    // The rounds share one fixture, so state carries over. The background request comes first
    // because asking again for the scene music already playing would not start a new fade-in.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        // Written straight to the preferences, as the setter would bring 2.5 down to 1. The stored
        // value is expected to stay 2.5.
        if (!*c.set) rt.GetPrefs().SetFloat("MusicVolume", 2.5f);
        host->DoString(std::string("local a = AudioManager.mInst ") + c.set +
                       " a:PlayBackgroundMusic_ClipName('none', false) a:PlaySceneMusic_ClipName('town', true)");
        EXPECT_FLOAT_EQ(rt.GetPrefs().GetFloat("MusicVolume"), c.stored);
        // Longer than the roughly 5.4 s that a full fade-in can take, so a step still pending now
        // means the chain does not end.
        Run(8);
        EXPECT_FALSE(audio->IsInvoking("AddScreenVolumeByTime"));
        // The minimum matters for the last case, where the preference says 2.5 but the source must
        // settle at 1.
        EXPECT_FLOAT_EQ(audio->sceneMusicSource()->volume(), std::min(c.stored, 1.0f));
    }
    host->DoString("AudioManager.mInst:SetSoundVolume(250)");
    EXPECT_FLOAT_EQ(rt.GetPrefs().GetFloat("SoundVolume"), 1.0f);
    EXPECT_FLOAT_EQ(audio->soundSource()->volume(), 1.0f);
}

// Asking for the current scene music again must leave its play position alone.
// BackOrScreenPlayerType decides: 1 means the scene music was last, 0 the background.
TEST_F(AudioManagerTest, SameSceneMusicTwiceDoesNotRestartUnlessBackgroundTookOver) {
    WriteClipBundle(dir / "streaming/assetbundles", "town", ToneWav(2));
    host->DoString("AudioManager.mInst:PlaySceneMusic_ClipName('town', true)");
    Run(0.5);
    auto* scene = audio->sceneMusicSource();
    ASSERT_TRUE(scene->isPlaying());
    const double at = scene->time();
    host->DoString("AudioManager.mInst:PlaySceneMusic_ClipName('town', true)");
    EXPECT_DOUBLE_EQ(scene->time(), at);
    // Set by hand in place of playing background music, so that nothing else about the scene
    // source changes before the next request.
    audio->BackOrScreenPlayerType = 0;
    host->DoString("AudioManager.mInst:PlaySceneMusic_ClipName('town', true)");
    // Exactly zero, because no tick runs between the restart and this check.
    EXPECT_EQ(scene->time(), 0);
    EXPECT_EQ(audio->BackOrScreenPlayerType, 1);
}

// Playing drops the .mp3 ending before it uses the name as cache key, while unloadBundle takes the
// name as given. So 'hit.mp3' finds nothing to unload, and 'hit' removes both the clip and its
// bundle.
TEST_F(AudioManagerTest, ClipsComeFromBundlesAndAreCachedByNameWithoutMp3) {
    WriteClipBundle(dir / "streaming/assetbundles", "hit", ToneWav(0.3));
    vandra::engine::LogCapture log;
    host->DoString("AudioManager.mInst:PlaySound_ClipName('hit.mp3', false)");
    // Loading finishes during the ticks, not inside the call, so the cache is looked at after a
    // few frames.
    Run(0.05);
    ASSERT_TRUE(audio->audioClipList.count("hit")) << (log.Lines().empty() ? "" : log.Lines().back().text);
    EXPECT_TRUE(audio->soundSource()->isPlaying());
    // Together with the ticks above this makes 0.35 s, just past the end of the 0.3 s clip.
    Run(0.3);
    EXPECT_FALSE(audio->soundSource()->isPlaying());  // a one-shot ends with its clip
    host->DoString("AudioManager.mInst:unloadBundle('hit.mp3')");
    EXPECT_TRUE(audio->audioClipList.count("hit"));
    host->DoString("AudioManager.mInst:unloadBundle('hit')");
    EXPECT_FALSE(audio->audioClipList.count("hit"));
    EXPECT_FALSE(audio->assetBundleList.count("hit"));
}

// Both bundles carry the same name, so the clip's length shows which was taken: 1.5 s is the one
// under data, 0.5 s the one under streaming.
TEST_F(AudioManagerTest, DownloadedClipBundleComesBeforeTheShippedOne) {
    WriteClipBundle(dir / "streaming/assetbundles", "theme", ToneWav(0.5));
    WriteClipBundle(dir / "data/StreamingGameAssets/assetbundles", "theme", ToneWav(1.5));
    // Preloading and playing follow each other without a tick between them; the play request must
    // still end up with the clip.
    audio->LoadAudioOnly("theme");
    audio->PlayBackgroundMusic_ClipName("theme", true);
    Run(0.05);
    ASSERT_NE(audio->backgroundMusicSource()->clip, nullptr);
    EXPECT_NEAR(audio->backgroundMusicSource()->clip->length(), 1.5, 0.01);
}

// Covers four failures: no bundle, a bundle without audio, bytes that do not decode, and a clip
// over the size cap. None may reach the cache or start the source.
TEST_F(AudioManagerTest, BadClipBundlesLogAndPlayNothing) {
    WriteClipBundle(dir / "streaming/assetbundles", "mute", "");
    WriteClipBundle(dir / "streaming/assetbundles", "broken", "RIFF garbage that is no wave");
    WriteClipBundle(dir / "streaming/assetbundles", "long", ToneWav(0.5));
    // A decoded frame takes 8 bytes, so the 24000 frames of "long" need 192000 bytes, which the
    // message rounds to 0.2 MiB, and the cap of 100000 to 0.1 MiB.
    rt.GetSettings().Set("audio.max_clip_bytes", "100000");  // 0.26 s at the mixer's rate
    vandra::engine::LogCapture log;
    audio->PlaySound_ClipName("missing", true);
    audio->PlaySound_ClipName("mute", true);
    audio->PlaySound_ClipName("broken", true);
    audio->PlaySound_ClipName("long", true);
    Run(0.05);
    EXPECT_TRUE(log.Contains(vandra::engine::LogLevel::Error,
                             "bundle audio_long.assetbundles: audio clip \"long\": 24000 frames "
                             "at 48000 Hz take 0.2 MiB at 48000 Hz, over the cap of 0.1 MiB "
                             "(audio.max_clip_bytes)"));
    EXPECT_TRUE(log.Contains(vandra::engine::LogLevel::Error, "load audioClip fail -----> "));
    EXPECT_TRUE(log.Contains(vandra::engine::LogLevel::Error, "e: bundle audio_mute.assetbundles holds no audio clip"));
    EXPECT_TRUE(log.Contains(vandra::engine::LogLevel::Error, "\"broken\" cannot be decoded"));
    EXPECT_FALSE(audio->soundSource()->isPlaying());
    EXPECT_TRUE(audio->audioClipList.empty());
}

// With music off, the request is dropped before its path is remembered. Enabling music plays the
// background clip even when the scene music was last, and the two enabling calls together notify
// the scripts once.
TEST_F(AudioManagerTest, SwitchedOffMusicRemembersNothingAndEnablingRestartsTheBackground) {
    audio->EnabledMusic(false);
    audio->PlaySceneMusic_ClipName("town", true);
    EXPECT_EQ(audio->preScreenMusicePath, "");
    audio->EnabledMusic(true);
    audio->backgroundMusicSource()->clip = Clip();
    audio->BackOrScreenPlayerType = 1;
    audio->EnabledMusic(true);
    EXPECT_TRUE(audio->backgroundMusicSource()->isPlaying());
    EXPECT_EQ(Global("changes"), 1);
}

// The callback copies the global frame, which is set before each tick, so ended names the tick in
// which it ran; -1 would mean it never ran. Forty ticks leave a margin after the expected 30.
TEST_F(AudioManagerTest, MovieCallbackRunsAtTheEndOfTheFrameThePlayerReturns) {
    testsupport::TempDir streaming;
    vandra::engine::Files::CreateDirectories(dir / "streaming");
    vandra::engine::Files::WriteAtomic(dir / "streaming/intro.wav", ToneWav(0.5));
    host->DoString(R"(
      ended = -1
      AudioManager.mInst:playMovie("intro.wav", function() ended = frame end)
    )");
    for (int i = 0; i < 40; ++i) {
        host->DoString("frame = " + std::to_string(i));
        rt.Tick(1.0 / 60);
        if (i == 5) {  // the screen is black while it plays
            bool black = false;
            for (auto& item : rt.GetGui().DrawList()) black |= item.kind == "fill" && item.color.r == 0;
            EXPECT_TRUE(black);
        }
    }
    EXPECT_EQ(Global("ended"), 30);  // 0.5 s at 60 frames a second
}

// Gives SoundManager a resources folder of its own, which tests fill with WAV files as they need
// them. As above, dir outlives rt.
class SoundManagerTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    vandra::engine::Runtime rt;
    vandra::media::SoundManager* sounds = nullptr;
    vandra::script::Host* host = nullptr;
    // The AudioSource is added before SoundManager, and the tick comes last so that both have
    // started before a test uses audio().
    void SetUp() override {
        rt.GetSettings().Set("device.resources_folder", dir / "Resources");
        vandra::script::Host::AddBinder(&vandra::media::registerMediaBindings);
        auto& gm = rt.CreateObject("GameManager");
        host = gm.AddComponent<vandra::framework::LuaManager>().host();
        gm.AddComponent<vandra::engine::audio::AudioSource>();
        sounds = &gm.AddComponent<vandra::media::SoundManager>();
        rt.Tick(0.01);
    }
    // Where the one-shot effect of the script's last Play sits, and lets it play out.
    vandra::engine::Vector3 LastShot() {
        auto* shot = rt.Find("One shot audio");
        EXPECT_NE(shot, nullptr);
        // The position is copied now because the shot object is gone after the ticks below. The
        // zero fallback lets a missing shot fail the expectation without a null dereference.
        vandra::engine::Vector3 at = shot ? shot->localPosition : vandra::engine::Vector3{};
        // 0.2 s of ticks, enough for the 0.1 s click to end.
        for (int i = 0; i < 20; ++i) rt.Tick(0.01);
        EXPECT_EQ(rt.Find("One shot audio"), nullptr);
        return at;
    }
};

TEST_F(SoundManagerTest, ScriptsReachTheServiceThroughItsInstance) {
    dir.Write("Resources/music/town.wav", ToneWav(1));
    dir.Write("Resources/sfx/click.wav", ToneWav(0.1));
    // sm and clip are globals on purpose: later DoString chunks use them, and locals do not
    // survive a chunk.
    host->DoString(R"(
      sm = Vandra.SoundManager.mInst
      clip = sm:LoadAudioClip("sfx/click")
      missing = sm:LoadAudioClip("sfx/none") == nil
      allowed = sm:CanPlayBackSound() and sm:CanPlaySoundEffect()
      sm:PlayBacksound("music/town", true)
    )");
    EXPECT_TRUE(host->GetGlobal("missing").AsBool());
    EXPECT_TRUE(host->GetGlobal("allowed").AsBool());
    ASSERT_NE(sounds->audio()->clip, nullptr);
    EXPECT_EQ(sounds->audio()->clip, sounds->Get("music/town"));
    EXPECT_TRUE(sounds->audio()->isPlaying());
    // The three forms of a position: numbers, a table with x, y, z (read as a Vector3's
    // fields are, through its metatable), and a list.
    struct Case {
        const char* call;
        float x, y, z;
    } cases[] = {
        {"sm:Play(clip, 1, 2, 3)", 1, 2, 3},
        {"sm:Play(clip, setmetatable({}, { __index = { x = 4, y = 5, z = 6 } }))", 4, 5, 6},
        {"sm:Play(clip, { 7, 8, 9 })", 7, 8, 9},
    };
    for (const auto& c : cases) {
        host->DoString(c.call);
        const auto at = LastShot();
        EXPECT_EQ((std::array<float, 3>{at.x, at.y, at.z}), (std::array<float, 3>{c.x, c.y, c.z})) << c.call;
    }
    // select(2, pcall(...)) keeps the error message. A bare number is refused as a position, and
    // an error raised by the script's own __index must come through with its text intact.
    host->DoString(R"(
      notAPlace = select(2, pcall(sm.Play, sm, clip, 5))
      raising = select(2, pcall(sm.Play, sm, clip, setmetatable({}, { __index = function() error("no x here") end })))
      sm:PlayBacksound("other", false)
    )");
    EXPECT_NE(host->GetGlobal("notAPlace").AsString().find("position expected"), std::string::npos);
    EXPECT_NE(host->GetGlobal("raising").AsString().find("no x here"), std::string::npos);
    EXPECT_FALSE(sounds->audio()->isPlaying());
}

// A repeated request for the same path keeps the play position. With false the path is ignored:
// the source stops and lets go of its clip.
TEST_F(SoundManagerTest, BackSoundPlaysOnceAndStopsOnFalse) {
    dir.Write("Resources/music/town.wav", ToneWav(1));
    sounds->PlayBacksound("music/town", true);
    auto* source = sounds->audio();
    ASSERT_TRUE(source->isPlaying());
    rt.Tick(0.3);
    sounds->PlayBacksound("music/town", true);
    EXPECT_NEAR(source->time(), 0.3, 0.001);  // not restarted
    EXPECT_TRUE(source->loop);
    sounds->PlayBacksound("anything", false);
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(source->clip, nullptr);
}

// Stopping the back sound releases memory on the Lua side too, without calling anything a
// script can replace.
TEST_F(SoundManagerTest, StoppingTheBackSoundCollectsWithoutTheScriptsCollectgarbage) {
    dir.Write("Resources/music/town.wav", ToneWav(1));
    // The replacement counts its calls, so a count of 0 after the stop shows that the script's
    // function was not used.
    host->DoString(R"(
      replaced = 0
      collectgarbage = function() replaced = replaced + 1 end
      local sm = Vandra.SoundManager.mInst
      sm:PlayBacksound("music/town", true)
      sm:PlayBacksound("other", false)
    )");
    EXPECT_EQ(host->GetGlobal("replaced").AsNumber(), 0);
    EXPECT_FALSE(sounds->audio()->isPlaying());
}

TEST_F(SoundManagerTest, CacheAndSwitches) {
    EXPECT_EQ(sounds->LoadAudioClip("sfx/none"), nullptr);
    EXPECT_TRUE(sounds->sounds().empty());
    dir.Write("Resources/sfx/none.ogg", "");  // present but no sound: still nothing cached
    EXPECT_EQ(sounds->LoadAudioClip("sfx/none"), nullptr);
    dir.Write("Resources/sfx/click.wav", ToneWav(0.1));
    auto clip = sounds->LoadAudioClip("sfx/click");
    ASSERT_NE(clip, nullptr);
    // The same pointer comes back, so the second load is served from the cache.
    EXPECT_EQ(sounds->LoadAudioClip("sfx/click"), clip);
    EXPECT_EQ(sounds->LoadAudioClip("../escape"), nullptr);

    EXPECT_TRUE(sounds->CanPlayBackSound());
    EXPECT_TRUE(sounds->CanPlaySoundEffect());
    // Reading these switches leaves no key behind, unlike AudioManager's volume getters.
    EXPECT_FALSE(rt.GetPrefs().HasKey("Vandra_BackSound"));
    sounds->Play(clip, {1, 2, 3});
    auto* shot = rt.Find("One shot audio");
    ASSERT_NE(shot, nullptr);
    EXPECT_FLOAT_EQ(shot->localPosition.y, 2);
    for (int i = 0; i < 20; ++i) rt.Tick(0.01);
    EXPECT_EQ(rt.Find("One shot audio"), nullptr);  // gone once played
    // The switch is looked up when Play runs, so a change to the preference takes effect without a
    // restart.
    rt.GetPrefs().SetInt("Vandra_SoundEffect", 0);
    sounds->Play(clip, {0, 0, 0});
    EXPECT_EQ(rt.Find("One shot audio"), nullptr);
}

}  // namespace
