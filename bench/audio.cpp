// Mixing three sources for one second of 48 kHz stereo, against a plain loop that sums the
// same samples with the same volumes.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/audio/AudioMixer.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "support/RatioReporter.h"

namespace {

// Mix takes its length in frames, while the buffers are sized in floats: a stereo frame is two
// floats, hence kFrames * 2 wherever samples are stored.
constexpr int64_t kFrames = vandra::engine::audio::AudioClip::kRate;  // one second

// Fills one second of samples with a ramp that restarts every 97 values and stays below seed: with
// seed 0.1, index 48 gives 0.1 * 48 / 97, about 0.049.
std::vector<float> Samples(float seed) {
    std::vector<float> s(kFrames * 2);
    for (size_t i = 0; i < s.size(); ++i) s[i] = seed * static_cast<float>(i % 97) / 97.0f;
    return s;
}

void BM_MixThreeSources(benchmark::State& state) {
    vandra::engine::Runtime rt;
    auto& mixer = vandra::engine::audio::AudioMixer::Of(rt);
    for (int i = 0; i < 3; ++i) {
        auto& s = rt.CreateObject("s").AddComponent<vandra::engine::audio::AudioSource>();
        s.clip = vandra::engine::audio::AudioClip::FromSamples("c", Samples(0.1f * (i + 1)));
        // One Mix call asks for as many frames as the clip holds, so without looping the sources
        // would run out after the first iteration.
        s.loop = true;
        // Gives volumes 0.3, 0.5 and 0.7 over seeds 0.1, 0.2 and 0.3, the same pairs that
        // BM_BaselineSum uses; change both together.
        s.SetVolume(0.3f + 0.2f * i);
        s.Play();
    }
    std::vector<float> out(kFrames * 2);
    for (auto _ : state) {
        mixer.Mix(out.data(), kFrames);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_MixThreeSources)->Unit(benchmark::kMicrosecond);

void BM_BaselineSum(benchmark::State& state) {
    std::vector<std::vector<float>> in = {Samples(0.1f), Samples(0.2f), Samples(0.3f)};
    const float volume[3] = {0.3f, 0.5f, 0.7f};
    std::vector<float> out(kFrames * 2);
    for (auto _ : state) {
        // The loop below adds into out, so old sums must go first.
        for (auto& v : out) v = 0;
        for (int s = 0; s < 3; ++s) {
            const float* src = in[s].data();
            for (int64_t i = 0; i < kFrames * 2; ++i) out[i] += src[i] * volume[s];
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_BaselineSum)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    vandra::engine::Log::SetConsoleEnabled(false);
    benchsupport::RatioReporter reporter;
    benchsupport::RunAll(argc, argv, reporter);
    reporter.PrintRatio("BM_MixThreeSources", "BM_BaselineSum", "mixing 3 sources vs plain sum (target <= 1.5)");
    return 0;
}
