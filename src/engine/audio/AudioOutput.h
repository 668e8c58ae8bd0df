#pragma once
// Where the mix goes: nowhere (headless runs: the sources still move on with time), an SDL2
// audio device, or a WAV file of everything that was mixed.
#include <cstdint>
#include <memory>
#include <string>

namespace vandra::engine::audio {

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Interleaved stereo float frames at AudioClip::kRate.
    virtual void Write(const float* stereo, int64_t frames) = 0;
    virtual const char* kind() const = 0;
    // True once a write failed (a file output: the disk is full, the file went away).
    virtual bool failed() const { return false; }
    // True when what is written goes nowhere (nothing has to be mixed for it).
    virtual bool discards() const { return false; }

    static std::unique_ptr<AudioOutput> Null();
    // Throws std::runtime_error naming the file when it cannot be created.
    static std::unique_ptr<AudioOutput> WavFile(const std::string& path);
    // Null with `reason` set when no device can be opened.
    static std::unique_ptr<AudioOutput> SdlDevice(std::string* reason);
};

}  // namespace vandra::engine::audio
