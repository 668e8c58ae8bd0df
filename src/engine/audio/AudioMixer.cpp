/*
 * Turns elapsed time into whole audio frames and mixes that many from the registered sources. The
 * poller set up on first use calls Advance, which cuts the frames into blocks, has each block
 * summed from the sources and hands it to the output and to the recording if there is one. Sources
 * are held weakly, so the mixer keeps none alive; entries whose source is gone are dropped during
 * the walks over the list.
 */
#include "engine/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "engine/Runtime.h"

namespace vandra::engine::audio {

AudioMixer& AudioMixer::Of(Runtime& runtime) {
    bool created = false;
    AudioMixer& mixer = runtime.Singleton<AudioMixer>(&created);
    if (created) {
        mixer.Configure(runtime.GetSettings());
        // Registered only on creation, since a second poller would advance the same time twice. It
        // captures the runtime and the mixer by address.
        Runtime* rt = &runtime;
        runtime.AddPoller([rt, &mixer] { mixer.Advance(rt->GetTime().unscaledDeltaTime); });
    }
    return mixer;
}

void AudioMixer::Add(std::weak_ptr<AudioSource> source) { sources_.push_back(std::move(source)); }

void AudioMixer::Configure(const Settings& settings) {
    const std::string kind = settings.Get("audio.output", "null");
    if (kind == "sdl") {
        std::string reason;
        if (auto device = AudioOutput::SdlDevice(&reason))
            output_ = std::move(device);
        else
            Log::Warning("audio: no audio device (" + reason + "); the mix goes to the null output");
    } else if (kind != "null") {
        Log::Warning("audio: unknown audio.output \"" + kind + "\" (null or sdl); the mix goes to the null output");
    }
    const std::string file = settings.Get("audio.out_file");
    if (!file.empty()) {
        try {
            recording_ = AudioOutput::WavFile(file);
        } catch (const std::exception& e) {
            // The recording stays null and mixing goes on without it; this flag is what
            // recordingFailed() can still report.
            recordingFailed_ = true;
            Log::Error(std::string("audio: ") + e.what());
        }
    }
}

void AudioMixer::Mix(float* out, int64_t frames) {
    std::fill(out, out + frames * 2, 0.0f);
    size_t live = 0;
    for (size_t i = 0; i < sources_.size(); ++i) {
        auto source = sources_[i].lock();
        if (!source || source->destroyed()) continue;
        // Compacts the list in place: live never passes i, so no unvisited entry is overwritten.
        // Inactive sources are kept but neither heard nor moved on.
        sources_[live++] = sources_[i];
        if (source->isActiveAndEnabled()) source->MixInto(out, frames);
    }
    sources_.resize(live);
}

bool AudioMixer::AnySourceMixing() {
    // Drops the sources that are gone, as a mix does.
    bool mixing = false;
    size_t live = 0;
    for (size_t i = 0; i < sources_.size(); ++i) {
        auto source = sources_[i].lock();
        if (!source || source->destroyed()) continue;
        if (live != i) sources_[live] = std::move(sources_[i]);
        ++live;
        mixing = mixing || (source->isPlaying() && source->isActiveAndEnabled());
    }
    sources_.resize(live);
    return mixing;
}

void AudioMixer::Advance(double seconds) {
    // Written as a negation so that NaN is turned away too.
    if (!(seconds > 0)) return;
    pending_ += seconds * AudioClip::kRate;
    // For example 0.0101 s is 484.8 frames: 484 are mixed now and 0.8 waits for the next call, so
    // rounding does not build up.
    auto frames = static_cast<int64_t>(std::floor(pending_));
    pending_ -= static_cast<double>(frames);
    // Skipping the mix leaves the same state as running it, because Mix would move no source on. A
    // recording still needs the silence, to keep its length true to time.
    if (!recording_ && output_->discards() && !AnySourceMixing()) {
        framesMixed_ += frames;  // silence, to nowhere: nothing to mix
        return;
    }
    constexpr int64_t kChunk = 4096;
    buffer_.resize(kChunk * 2);
    while (frames > 0) {
        int64_t n = std::min(frames, kChunk);
        Mix(buffer_.data(), n);
        output_->Write(buffer_.data(), n);
        if (recording_) recording_->Write(buffer_.data(), n);
        frames -= n;
        framesMixed_ += n;
    }
}

}  // namespace vandra::engine::audio
