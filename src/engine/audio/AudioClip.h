#pragma once
// Decoded sound: 32-bit float stereo samples at the mixer's rate, shared by every source
// that plays it. Decoding goes through libsndfile (WAV, Ogg Vorbis, FLAC, MP3 and whatever
// else the installed library reads); other rates are resampled once, at decode time.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vandra::engine {
class Settings;
}

namespace vandra::engine::audio {

class AudioClip {
public:
    static constexpr int kRate = 48000;
    static constexpr int kChannels = 2;

    // What one clip may take at the mixer's rate (samples after resampling), unless the
    // setting "audio.max_clip_bytes" says otherwise: 256 MiB, about 11 minutes.
    static constexpr int64_t kDefaultMaxBytes = int64_t{256} << 20;
    static int64_t MaxBytes(const Settings& settings);

    // Throws std::runtime_error naming the clip and libsndfile's reason when the bytes are
    // not a sound the library reads, or hold no samples; and, before allocating anything,
    // when the length the header claims would take more than `maxBytes` at the mixer's rate.
    static std::shared_ptr<AudioClip> Decode(std::string name, std::string_view bytes,
                                             int64_t maxBytes = kDefaultMaxBytes);
    // The same for a file; errors name the path.
    static std::shared_ptr<AudioClip> LoadFile(const std::string& path, int64_t maxBytes = kDefaultMaxBytes);
    // A clip from samples already at the mixer's rate (interleaved stereo).
    static std::shared_ptr<AudioClip> FromSamples(std::string name, std::vector<float> stereo);

    const std::string& name() const { return name_; }
    int64_t frames() const { return static_cast<int64_t>(samples_.size() / kChannels); }
    double length() const { return static_cast<double>(frames()) / kRate; }
    const float* data() const { return samples_.data(); }

private:
    std::string name_;
    std::vector<float> samples_;
};

}  // namespace vandra::engine::audio
