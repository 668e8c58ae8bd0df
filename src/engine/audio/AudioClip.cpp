#include "engine/audio/AudioClip.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "engine/Files.h"

namespace vandra::engine::audio {
namespace {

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

// Linear interpolation is plenty for game effects and music previews; it runs once per clip.
std::vector<float> Resample(const std::vector<float>& in, int rate) {
    if (rate == AudioClip::kRate || in.empty()) return in;
    const int64_t inFrames = static_cast<int64_t>(in.size() / 2);
    const int64_t outFrames = inFrames * AudioClip::kRate / rate;
    std::vector<float> out(static_cast<size_t>(outFrames) * 2);
    const double step = static_cast<double>(rate) / AudioClip::kRate;
    for (int64_t i = 0; i < outFrames; ++i) {
        double src = i * step;
        int64_t a = static_cast<int64_t>(src);
        int64_t b = std::min(a + 1, inFrames - 1);
        float t = static_cast<float>(src - a);
        for (int c = 0; c < 2; ++c)
            out[i * 2 + c] = in[a * 2 + c] * (1 - t) + in[b * 2 + c] * t;
    }
    return out;
}

}  // namespace

std::shared_ptr<AudioClip> AudioClip::Decode(std::string name, std::string_view bytes) {
    MemoryFile file{bytes};
    SF_VIRTUAL_IO io{VioLength, VioSeek, VioRead, VioWrite, VioTell};
    SF_INFO info{};
    SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &file);
    if (!sf)
        throw std::runtime_error("audio clip \"" + name + "\" cannot be decoded: " + sf_strerror(nullptr));
    if (info.channels <= 0 || info.samplerate <= 0 || info.frames <= 0) {
        sf_close(sf);
        throw std::runtime_error("audio clip \"" + name + "\" holds no samples");
    }
    // Bound what a hostile header can make us allocate: an hour of audio.
    constexpr sf_count_t kMaxFrames = sf_count_t{3600} * 192000;
    const sf_count_t frames = std::min(info.frames, kMaxFrames);
    std::vector<float> raw(static_cast<size_t>(frames) * info.channels);
    sf_count_t got = sf_readf_float(sf, raw.data(), frames);
    sf_close(sf);
    if (got <= 0) throw std::runtime_error("audio clip \"" + name + "\" is truncated: no samples could be read");

    std::vector<float> stereo(static_cast<size_t>(got) * 2);
    for (sf_count_t i = 0; i < got; ++i) {
        const float* f = &raw[static_cast<size_t>(i) * info.channels];
        stereo[i * 2] = f[0];
        stereo[i * 2 + 1] = info.channels > 1 ? f[1] : f[0];
    }
    return FromSamples(std::move(name), Resample(stereo, info.samplerate));
}

std::shared_ptr<AudioClip> AudioClip::LoadFile(const std::string& path) {
    auto bytes = Files::ReadAll(path);
    if (!bytes) throw std::runtime_error("audio clip file not found: " + path);
    std::string name = path.substr(path.find_last_of('/') + 1);
    name = name.substr(0, name.find_last_of('.'));
    return Decode(std::move(name), *bytes);
}

std::shared_ptr<AudioClip> AudioClip::FromSamples(std::string name, std::vector<float> stereo) {
    auto clip = std::make_shared<AudioClip>();
    clip->name_ = std::move(name);
    stereo.resize(stereo.size() / 2 * 2);
    clip->samples_ = std::move(stereo);
    return clip;
}

}  // namespace vandra::engine::audio
