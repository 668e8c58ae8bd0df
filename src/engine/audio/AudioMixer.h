#pragma once
// The runtime's audio mixer: sums every playing source once per frame, for exactly as many
// frames as the frame's unscaled time covers, and sends the mix to the output (null, SDL2)
// and, when asked, to a WAV recording. Because the mixer, not the device, moves the sources
// on, a clip ends when the runtime's time says it ends, on real and simulated time alike.
//
// Settings: `audio.output` = "null" (default) or "sdl"; `audio.out_file` = a WAV path.
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioOutput.h"
#include "engine/audio/AudioSource.h"

namespace vandra::engine {
class Runtime;
class Settings;
}  // namespace vandra::engine

namespace vandra::engine::audio {

class AudioMixer {
public:
    // The runtime's mixer, made and configured from the runtime's settings on first use.
    static AudioMixer& Of(Runtime& runtime);

    void Add(std::weak_ptr<AudioSource> source);
    // Picks the output and the recording from the settings; a device that cannot be opened
    // falls back to the null output with one log line.
    void Configure(const Settings& settings);
    void SetOutput(std::unique_ptr<AudioOutput> output) { output_ = std::move(output); }
    void SetRecording(std::unique_ptr<AudioOutput> recording) { recording_ = std::move(recording); }
    const char* outputKind() const { return output_->kind(); }
    // True when the recording asked for (audio.out_file) could not be opened or written.
    bool recordingFailed() const { return recordingFailed_ || (recording_ && recording_->failed()); }

    // Mixes `seconds` of audio (whole frames; the remainder carries over) and writes it out.
    void Advance(double seconds);
    // Sums the playing sources into `out` (zeroed first) and moves them on by `frames`.
    void Mix(float* out, int64_t frames);
    int64_t framesMixed() const { return framesMixed_; }
    size_t sourceCount() const { return sources_.size(); }

private:
    std::vector<std::weak_ptr<AudioSource>> sources_;
    // A source that would add to the mix (playing, on an active object).
    bool AnySourceMixing();
    std::unique_ptr<AudioOutput> output_ = AudioOutput::Null();
    std::unique_ptr<AudioOutput> recording_;
    std::vector<float> buffer_;
    double pending_ = 0;
    int64_t framesMixed_ = 0;
    bool recordingFailed_ = false;
};

}  // namespace vandra::engine::audio
