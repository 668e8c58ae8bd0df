#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/Files.h"
#include "engine/Log.h"
#include "engine/platform/MoviePlayer.h"
#include "engine/Runtime.h"
#include "support/TempDir.h"

using namespace vandra::engine::audio;
using namespace vandra::engine;
using namespace vandra::engine::platform;

namespace {

// Writes `seconds` of a sine of amplitude `amp` with libsndfile in the given container.
std::string WriteTone(const std::string& path, int format, int rate, int channels, double seconds, float amp) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
    std::vector<float> s(static_cast<size_t>(rate * seconds) * channels);
    for (size_t i = 0; i < s.size() / channels; ++i)
        for (int c = 0; c < channels; ++c) s[i * channels + c] = amp * std::sin(2 * M_PI * 440 * i / rate);
    sf_writef_float(f, s.data(), static_cast<sf_count_t>(s.size() / channels));
    sf_close(f);
    return *Files::ReadAll(path);
}

std::shared_ptr<AudioClip> Constant(double seconds, float value) {
    return AudioClip::FromSamples("c", std::vector<float>(static_cast<size_t>(seconds * AudioClip::kRate) * 2, value));
}

void RunFor(Runtime& rt, double seconds) {
    for (int i = 0; i < static_cast<int>(std::lround(seconds * 60)); ++i) rt.Tick(1.0 / 60);
}

struct Format {
    const char* name;
    int format;
    int rate;
    int channels;
};

class ClipDecode : public ::testing::TestWithParam<Format> {};

TEST_P(ClipDecode, ReadsEachFormatAtTheMixerRate) {
    testsupport::TempDir dir;
    const Format& f = GetParam();
    std::string bytes = WriteTone(dir.path() + "/tone", f.format, f.rate, f.channels, 0.5, 0.5f);
    auto clip = AudioClip::Decode("tone", bytes);
    EXPECT_NEAR(clip->length(), 0.5, 0.01);
    float peak = 0;
    for (int64_t i = 0; i < clip->frames() * 2; ++i) peak = std::max(peak, std::fabs(clip->data()[i]));
    EXPECT_NEAR(peak, 0.5f, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Formats, ClipDecode,
                         ::testing::Values(Format{"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2},
                                           Format{"wav44mono", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1},
                                           Format{"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 22050, 2},
                                           Format{"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 48000, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AudioClipTest, CorruptTruncatedAndUnknownBytesAreClearErrors) {
    testsupport::TempDir dir;
    std::string wav = WriteTone(dir.path() + "/t.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, 0.1, 0.5f);
    for (std::string bad : {std::string("not a sound at all, just text"), wav.substr(0, 30), std::string()}) {
        try {
            AudioClip::Decode("broken", bad);
            ADD_FAILURE() << "decoded " << bad.size() << " bad bytes";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("\"broken\""), std::string::npos) << e.what();
        }
    }
}

TEST(AudioSourceTest, OneShotEndsWithTheClipAndLoopsGoOnOnSimulatedTime) {
    Runtime rt;
    auto& obj = rt.CreateObject("speaker");
    auto& once = obj.AddComponent<AudioSource>();
    auto& looping = obj.AddComponent<AudioSource>();
    once.clip = looping.clip = Constant(0.5, 0.1f);
    looping.loop = true;
    once.Play();
    looping.Play();
    RunFor(rt, 0.45);
    EXPECT_TRUE(once.isPlaying());
    EXPECT_NEAR(once.time(), 0.45, 0.001);
    RunFor(rt, 0.1);
    EXPECT_FALSE(once.isPlaying());
    EXPECT_TRUE(looping.isPlaying());
    EXPECT_NEAR(looping.time(), 0.05, 0.001);
    once.Play();  // again from the start
    EXPECT_TRUE(once.isPlaying());
    EXPECT_EQ(once.time(), 0);
}

TEST(AudioMixerTest, SumsPlayingSourcesByVolumeAndSkipsGoneOnes) {
    Runtime rt;
    auto& a = rt.CreateObject("a").AddComponent<AudioSource>();
    auto& bObj = rt.CreateObject("b");
    auto& b = bObj.AddComponent<AudioSource>();
    a.clip = b.clip = Constant(1, 0.5f);
    a.SetVolume(0.5f);
    b.SetVolume(2.0f);  // clamped to 1
    a.Play();
    b.Play();
    auto& mixer = AudioMixer::Of(rt);
    std::vector<float> out(20);
    mixer.Mix(out.data(), 10);
    EXPECT_FLOAT_EQ(out[0], 0.25f + 0.5f);
    rt.DestroyImmediate(bObj);
    mixer.Mix(out.data(), 10);
    EXPECT_FLOAT_EQ(out[0], 0.25f);
    EXPECT_EQ(mixer.sourceCount(), 1u);
}

TEST(AudioMixerTest, RecordsTheMixAsWavOfTheRunsLength) {
    testsupport::TempDir dir;
    const std::string wav = dir.path() + "/mix.wav";
    {
        Runtime rt;
        rt.GetSettings().Set("audio.out_file", wav);
        auto& s = rt.CreateObject("s").AddComponent<AudioSource>();
        s.clip = Constant(0.25, 0.8f);
        s.SetVolume(0.5f);
        s.Play();
        RunFor(rt, 1.0);
    }
    SF_INFO info{};
    SNDFILE* f = sf_open(wav.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(info.samplerate, AudioClip::kRate);
    EXPECT_NEAR(static_cast<double>(info.frames) / info.samplerate, 1.0, 1.0 / 60);
    std::vector<float> s(static_cast<size_t>(info.frames) * 2);
    sf_readf_float(f, s.data(), info.frames);
    sf_close(f);
    EXPECT_NEAR(s[100], 0.4f, 0.001f);                     // heard during the clip
    EXPECT_EQ(s[static_cast<size_t>(0.5 * 48000) * 2], 0);  // silence after it
    // sox, when present, is an independent judge of length and level.
    if (std::system("command -v sox >/dev/null 2>&1") == 0) {
        std::string cmd = "sox " + wav + " -n stat 2>&1 | grep -E 'Length|Maximum amplitude' > " + dir.path() + "/stat";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::string stat = *Files::ReadAll(dir.path() + "/stat");
        double length = 0, peak = 0;
        ASSERT_EQ(std::sscanf(stat.c_str(), "Length (seconds): %lf Maximum amplitude: %lf", &length, &peak), 2) << stat;
        EXPECT_NEAR(length, 1.0, 1.0 / 60);
        EXPECT_NEAR(peak, 0.4, 0.001);
    }
}

TEST(AudioMixerTest, MissingDeviceFallsBackToNullWithOneLine) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    LogCapture log;
    Runtime rt;
    rt.GetSettings().Set("audio.output", "sdl");
    EXPECT_STREQ(AudioMixer::Of(rt).outputKind(), "null");
    EXPECT_EQ(log.Count("no audio device"), 1u);
    unsetenv("SDL_AUDIODRIVER");
}

TEST(AudioMixerTest, PlaysThroughSdl) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Runtime rt;
    rt.GetSettings().Set("audio.output", "sdl");
    auto& s = rt.CreateObject("s").AddComponent<AudioSource>();
    s.clip = Constant(0.2, 0.3f);
    s.Play();
    EXPECT_STREQ(AudioMixer::Of(rt).outputKind(), "sdl");
    RunFor(rt, 0.3);
    EXPECT_FALSE(s.isPlaying());
    unsetenv("SDL_AUDIODRIVER");
}

class Watcher : public Component {};

TEST(MoviePlayerTest, StandInHoldsTheScreenForTheFilesDuration) {
    testsupport::TempDir dir;
    WriteTone(dir.path() + "/intro.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, 1.5, 0.1f);
    Runtime rt;
    rt.GetPlatform().streamingAssetsPath = dir.path();
    auto& owner = rt.CreateObject("o").AddComponent<Watcher>();
    auto& player = MoviePlayer::Of(rt);
    owner.StartCoroutine(player.Play("intro.wav"));
    EXPECT_TRUE(player.playing());
    RunFor(rt, 1.4);
    EXPECT_TRUE(player.playing());
    RunFor(rt, 0.2);
    EXPECT_FALSE(player.playing());

    LogCapture log;
    owner.StartCoroutine(player.Play("missing.mp4"));
    EXPECT_FALSE(player.playing());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "movie missing.mp4 cannot be played"));
}

}  // namespace
