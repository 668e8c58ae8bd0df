/*
 * Implements the three places a mix can go and the factories that build them. The null output
 * drops everything and says so through discards(), the WAV output writes each block to disk as it
 * comes, and the SDL output queues blocks on a device. Each object owns its handle and releases it
 * in its destructor.
 */
#include "engine/audio/AudioOutput.h"

#include <SDL2/SDL.h>
#include <sndfile.h>

#include <stdexcept>
#include <string>

#include "engine/Log.h"
#include "engine/audio/AudioClip.h"

namespace vandra::engine::audio {
namespace {

class NullOutput : public AudioOutput {
public:
    void Write(const float*, int64_t) override {}
    const char* kind() const override { return "null"; }
    bool discards() const override { return true; }
};

class WavOutput : public AudioOutput {
public:
    // When the open fails the constructor throws, so the destructor does not run and sf_close
    // never gets a null handle.
    explicit WavOutput(const std::string& path) : path_(path) {
        SF_INFO info{};
        info.samplerate = AudioClip::kRate;
        info.channels = AudioClip::kChannels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        file_ = sf_open(path.c_str(), SFM_WRITE, &info);
        if (!file_) throw std::runtime_error("cannot write the audio mix to " + path + ": " + sf_strerror(nullptr));
        // Keep the header valid as we go, so a killed run still leaves a readable file.
        sf_command(file_, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
        // Several sources summed can go beyond -1..1; with clipping on, such samples saturate in
        // the 16-bit conversion instead of wrapping round.
        sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    }
    ~WavOutput() override { sf_close(file_); }
    void Write(const float* stereo, int64_t frames) override {
        // After the first short write later blocks are dropped, so the error is logged once and
        // failed() stays true.
        if (failed_) return;
        if (sf_writef_float(file_, stereo, frames) != frames) {
            failed_ = true;
            Log::Error("audio: cannot write the audio mix to " + path_ + ": " + sf_strerror(file_));
        }
    }
    const char* kind() const override { return "wav"; }
    bool failed() const override { return failed_; }

private:
    SNDFILE* file_ = nullptr;
    std::string path_;
    bool failed_ = false;
};

class SdlOutput : public AudioOutput {
public:
    // SDL opens devices paused; nothing queued is heard until this unpauses it. The object takes
    // over both the device and the caller's hold on the audio subsystem.
    explicit SdlOutput(SDL_AudioDeviceID device) : device_(device) { SDL_PauseAudioDevice(device_, 0); }
    ~SdlOutput() override {
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    void Write(const float* stereo, int64_t frames) override {
        // A stalled frame must not pile up latency: past a quarter second queued, drop.
        const Uint32 bytes = static_cast<Uint32>(frames * 2 * sizeof(float));
        // The limit is 48000 / 4 * 2 * 4 = 96000 bytes, or 12000 frames. It is tested before
        // queueing, so the queue can pass it by one block; a block that comes too late is dropped
        // whole.
        if (SDL_GetQueuedAudioSize(device_) > AudioClip::kRate / 4 * 2 * sizeof(float)) return;
        SDL_QueueAudio(device_, stereo, bytes);
    }
    const char* kind() const override { return "sdl"; }

private:
    SDL_AudioDeviceID device_;
};

}  // namespace

std::unique_ptr<AudioOutput> AudioOutput::Null() { return std::make_unique<NullOutput>(); }

std::unique_ptr<AudioOutput> AudioOutput::WavFile(const std::string& path) { return std::make_unique<WavOutput>(path); }

std::unique_ptr<AudioOutput> AudioOutput::SdlDevice(std::string* reason) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (reason) *reason = SDL_GetError();
        return nullptr;
    }
    SDL_AudioSpec want{};
    want.freq = AudioClip::kRate;
    want.format = AUDIO_F32SYS;
    want.channels = AudioClip::kChannels;
    want.samples = 1024;
    SDL_AudioSpec have{};
    // With no format changes allowed (the last 0), SDL converts to the device's own format itself,
    // so `have` need not be looked at.
    SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (dev == 0) {
        if (reason) *reason = SDL_GetError();
        // SDL counts subsystem starts, so this balances the one above. On success the SdlOutput
        // destructor does it.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    return std::make_unique<SdlOutput>(dev);
}

}  // namespace vandra::engine::audio
