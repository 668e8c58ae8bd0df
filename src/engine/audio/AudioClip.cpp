#include "engine/audio/AudioClip.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "engine/Files.h"
#include "engine/Settings.h"

namespace vandra::engine::audio {
namespace {

// The highest source rate a clip may have (what studio recorders reach).
constexpr int kMaxSourceRate = 768000;

// libsndfile reads from memory through these callbacks.
struct MemoryFile {
    std::string_view bytes;
    sf_count_t pos = 0;
};

sf_count_t VioLength(void* user) { return static_cast<MemoryFile*>(user)->bytes.size(); }
sf_count_t VioSeek(sf_count_t offset, int whence, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->pos : static_cast<sf_count_t>(f->bytes.size());
    sf_count_t to = base + offset;
    if (to < 0 || to > static_cast<sf_count_t>(f->bytes.size())) return -1;
    f->pos = to;
    return f->pos;
}
sf_count_t VioRead(void* ptr, sf_count_t count, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    sf_count_t left = static_cast<sf_count_t>(f->bytes.size()) - f->pos;
    sf_count_t n = std::max<sf_count_t>(0, std::min(count, left));
    std::memcpy(ptr, f->bytes.data() + f->pos, static_cast<size_t>(n));
    f->pos += n;
    return n;
}
sf_count_t VioWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t VioTell(void* user) { return static_cast<MemoryFile*>(user)->pos; }

// Linear interpolation is plenty for game effects and music previews. It runs as the frames
// arrive, so only the clip at the mixer's rate is ever held whole.
class Resampler {
public:
    Resampler(int rate, std::vector<float>& out) : rate_(rate), out_(out) {}

    // Takes the next stereo frames of the source.
    void Push(const float* stereo, int64_t frames) {
        for (int64_t f = 0; f < frames; ++f, ++in_) {
            const float* frame = stereo + f * 2;
            if (rate_ == AudioClip::kRate) {
                out_.insert(out_.end(), frame, frame + 2);
                continue;
            }
            // Output frame i sits at source position i * rate / kRate: emit every one that
            // falls between the previous source frame and this one.
            if (in_ > 0) Emit(frame, in_);
            prev_[0] = frame[0], prev_[1] = frame[1];
        }
    }
    // The source ended: output frames between its last frame and its end hold that frame.
    void Finish() {
        if (rate_ == AudioClip::kRate || in_ == 0) return;
        const int64_t total = in_ * AudioClip::kRate / rate_;
        while (next_ < total) {
            out_.push_back(prev_[0]);
            out_.push_back(prev_[1]);
            ++next_;
        }
    }

private:
    void Emit(const float* frame, int64_t at) {
        // Frames whose source position p satisfies at - 1 <= p < at.
        for (;; ++next_) {
            const int64_t scaled = next_ * rate_;  // source position times kRate
            const int64_t a = scaled / AudioClip::kRate;
            if (a >= at) break;
            const float t = static_cast<float>(scaled % AudioClip::kRate) / AudioClip::kRate;
            out_.push_back(prev_[0] * (1 - t) + frame[0] * t);
            out_.push_back(prev_[1] * (1 - t) + frame[1] * t);
        }
    }

    const int64_t rate_;
    std::vector<float>& out_;
    int64_t in_ = 0;    // source frames seen
    int64_t next_ = 0;  // the next output frame
    float prev_[2] = {0, 0};
};

std::string Megabytes(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", bytes / (1 << 20));
    return text;
}

}  // namespace

int64_t AudioClip::MaxBytes(const Settings& settings) {
    return settings.GetInt("audio.max_clip_bytes", kDefaultMaxBytes);
}

std::shared_ptr<AudioClip> AudioClip::Decode(std::string name, std::string_view bytes, int64_t maxBytes) {
    MemoryFile file{bytes};
    SF_VIRTUAL_IO io{VioLength, VioSeek, VioRead, VioWrite, VioTell};
    SF_INFO info{};
    SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &file);
    if (!sf) throw std::runtime_error("audio clip \"" + name + "\" cannot be decoded: " + sf_strerror(nullptr));
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> closer(sf, sf_close);
    if (info.channels <= 0 || info.samplerate <= 0 || info.frames <= 0)
        throw std::runtime_error("audio clip \"" + name + "\" holds no samples");
    if (info.samplerate > kMaxSourceRate)
        throw std::runtime_error("audio clip \"" + name + "\": a rate of " + std::to_string(info.samplerate) +
                                 " Hz is above " + std::to_string(kMaxSourceRate) + " Hz");

    // A file cut short (an Ogg stream without its last pages) has no length libsndfile can
    // read: it reports the largest count there is. Such a file is damaged; refuse it.
    if (info.frames == SF_COUNT_MAX)
        throw std::runtime_error("audio clip \"" + name +
                                 "\": its length cannot be read (the file is truncated or damaged)");
    // What the clip will take once at the mixer's rate, from the header's claim, before a
    // single sample is allocated. The claim of a damaged file may be far above what it holds:
    // it is refused all the same.
    const int64_t cap = std::max<int64_t>(0, maxBytes);
    const int64_t bytesPerFrame = int64_t{kChannels} * sizeof(float);
    const int64_t claimed = static_cast<int64_t>(info.frames);
    const double outBytes = static_cast<double>(claimed) * kRate / info.samplerate * bytesPerFrame;
    if (outBytes > static_cast<double>(cap))
        throw std::runtime_error("audio clip \"" + name + "\": " + std::to_string(claimed) + " frames at " +
                                 std::to_string(info.samplerate) + " Hz take " + Megabytes(outBytes) + " at " +
                                 std::to_string(kRate) + " Hz, over the cap of " + Megabytes(double(cap)) +
                                 " (audio.max_clip_bytes)");
    const int64_t outFrames = claimed * kRate / info.samplerate;

    std::vector<float> out;
    out.reserve(static_cast<size_t>(outFrames + 1) * kChannels);
    Resampler resampler(info.samplerate, out);
    // Read in blocks: a file that ends early costs what it holds, not what it claims.
    const int64_t block = std::max<int64_t>(1, 16384 / info.channels);
    std::vector<float> raw(static_cast<size_t>(block) * info.channels);
    std::vector<float> stereo(static_cast<size_t>(block) * 2);
    int64_t got = 0;
    while (got < claimed) {
        const sf_count_t n = sf_readf_float(sf, raw.data(), std::min<int64_t>(block, claimed - got));
        if (n <= 0) break;
        for (sf_count_t i = 0; i < n; ++i) {
            const float* f = &raw[static_cast<size_t>(i) * info.channels];
            stereo[i * 2] = f[0];
            stereo[i * 2 + 1] = info.channels > 1 ? f[1] : f[0];
        }
        resampler.Push(stereo.data(), n);
        got += n;
    }
    if (got <= 0) throw std::runtime_error("audio clip \"" + name + "\" is truncated: no samples could be read");
    resampler.Finish();
    out.shrink_to_fit();
    return FromSamples(std::move(name), std::move(out));
}

std::shared_ptr<AudioClip> AudioClip::LoadFile(const std::string& path, int64_t maxBytes) {
    auto bytes = Files::ReadAll(path);
    if (!bytes) throw std::runtime_error("audio clip file not found: " + path);
    std::string name = path.substr(path.find_last_of('/') + 1);
    name = name.substr(0, name.find_last_of('.'));
    try {
        return Decode(std::move(name), *bytes, maxBytes);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(path + ": " + e.what());
    }
}

std::shared_ptr<AudioClip> AudioClip::FromSamples(std::string name, std::vector<float> stereo) {
    auto clip = std::make_shared<AudioClip>();
    clip->name_ = std::move(name);
    stereo.resize(stereo.size() / 2 * 2);
    clip->samples_ = std::move(stereo);
    return clip;
}

}  // namespace vandra::engine::audio
