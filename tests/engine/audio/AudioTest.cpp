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

// A FLAC file whose stream header claims `total` samples.
std::string FlacClaiming(std::string flac, uint64_t total) {
    // "fLaC", a block header, then the stream info: the 36-bit count ends its 18th byte.
    uint64_t word = 0;
    for (int i = 0; i < 8; ++i) word = word << 8 | static_cast<unsigned char>(flac[8 + 10 + i]);
    word = (word & ~((uint64_t{1} << 36) - 1)) | (total & ((uint64_t{1} << 36) - 1));
    for (int i = 0; i < 8; ++i) flac[8 + 10 + i] = static_cast<char>(word >> (8 * (7 - i)));
    return flac;
}

TEST(AudioClipTest, LengthsPastTheCapAtTheMixerRateAreRefusedFromTheHeader) {
    testsupport::TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        int64_t cap;
        const char* reason;
    };
    // A 4 KB WAV at 1 Hz is 2000 frames that become 768 MB at 48 kHz.
    std::string wav1Hz = WriteTone(dir.path() + "/slow.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 1, 2000, 0.5f);
    std::string ogg = WriteTone(dir.path() + "/t.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 48000, 2, 1.0, 0.5f);
    std::string flac = WriteTone(dir.path() + "/t.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 2, 0.1, 0.5f);
    // 0.4 s at 24 kHz: 76.8 KB as read, 153.6 KB at the mixer's rate.
    std::string slow = WriteTone(dir.path() + "/24k.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 24000, 1, 0.4, 0.5f);
    const Case cases[] = {
        {"wav_at_1_hz", wav1Hz, AudioClip::kDefaultMaxBytes,
         "2000 frames at 1 Hz take 732.4 MiB at 48000 Hz, over "
         "the cap of 256.0 MiB (audio.max_clip_bytes)"},
        {"flac_of_2^36_samples", FlacClaiming(flac, (uint64_t{1} << 36) - 1), AudioClip::kDefaultMaxBytes,
         "68719476735 frames at 48000 Hz take 524288.0 MiB"},
        {"counted_after_resampling", slow, 100000, "9600 frames at 24000 Hz take 0.1 MiB at 48000 Hz, over the cap"},
        // libsndfile cannot tell the length of an Ogg stream without its end.
        {"truncated_ogg", ogg.substr(0, ogg.size() * 3 / 5), AudioClip::kDefaultMaxBytes,
         "its length cannot be read (the file is truncated or damaged)"},
    };
    for (const Case& c : cases) {
        try {
            AudioClip::Decode(c.name, c.bytes, c.cap);
            ADD_FAILURE() << c.name << " decoded";
        } catch (const std::runtime_error& e) {
            std::string what = e.what();
            EXPECT_NE(what.find(std::string("audio clip \"") + c.name + "\": "), std::string::npos) << what;
            EXPECT_NE(what.find(c.reason), std::string::npos) << what;
        }
    }
    // Under the cap the same file decodes, and the file's path names it when it does not.
    EXPECT_NEAR(AudioClip::Decode("slow", slow, 160000)->length(), 0.4, 0.001);
    try {
        AudioClip::LoadFile(dir.path() + "/slow.wav");
        ADD_FAILURE() << "decoded";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind(dir.path() + "/slow.wav: audio clip \"slow\": 2000 frames at 1 Hz", 0),
                  0u)
            << e.what();
    }
}

// The resampler runs block by block as the frames are read: across block edges and at the
// end it gives what linear interpolation over the whole clip gives.
TEST(AudioClipTest, ResamplingInterpolatesAcrossReadBlocks) {
    testsupport::TempDir dir;
    const int frames = 40000;  // more than two read blocks
    SF_INFO info{};
    info.samplerate = 32000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    std::string path = dir.path() + "/ramp.wav";
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<float> ramp(frames);
    for (int i = 0; i < frames; ++i) ramp[i] = static_cast<float>(i % 1000) / 1000;
    sf_writef_float(f, ramp.data(), frames);
    sf_close(f);
    auto clip = AudioClip::Decode("ramp", *Files::ReadAll(path));
    ASSERT_EQ(clip->frames(), int64_t{frames} * AudioClip::kRate / 32000);
    for (int64_t i = 0; i < clip->frames(); ++i) {
        int64_t a = i * 32000 / AudioClip::kRate, b = std::min<int64_t>(a + 1, frames - 1);
        float t = static_cast<float>(i * 32000 % AudioClip::kRate) / AudioClip::kRate;
        float want = ramp[a] * (1 - t) + ramp[b] * t;
        ASSERT_NEAR(clip->data()[i * 2], want, 1e-5f) << i;
        ASSERT_EQ(clip->data()[i * 2], clip->data()[i * 2 + 1]) << i;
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
    EXPECT_NEAR(s[100], 0.4f, 0.001f);                      // heard during the clip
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
