#include "net/PacketDecoder.h"

#include <algorithm>
#include <stdexcept>

namespace vandra::net {

namespace {

std::uint32_t BE32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

}  // namespace

void PacketDecoder::Clear() {
    buf_.clear();
    ++generation_;
}

std::size_t PacketDecoder::Parse(std::span<const std::uint8_t> data, PacketSink& sink, Status& status) {
    const unsigned gen = generation_;
    std::size_t off = 0;
    while (data.size() - off >= kHeaderLen) {
        const std::uint8_t* h = data.data() + off;
        // Field by field from registers, into both copies: a whole-struct copy of a header
        // just written field by field reads it back in wider pieces and stalls per packet.
        const std::uint32_t size = BE32(h), callbackId = BE32(h + 4), service = BE32(h + 8);
        const bool compressed = h[12] != 0;
        last_.size = size;
        last_.callbackId = callbackId;
        last_.service = service;
        last_.compressed = compressed;
        PacketHeader header;
        header.size = size;
        header.callbackId = callbackId;
        header.service = service;
        header.compressed = compressed;
        if (header.size > maxBody_) {
            status = Status::BodyTooLarge;
            return data.size();
        }
        std::uint64_t avail = data.size() - off - kHeaderLen;
        if (avail < header.size) break;
        std::span<const std::uint8_t> body(h + kHeaderLen, header.size);
        off += kHeaderLen + header.size;
        if (header.compressed && !body.empty()) {
            std::string error;
            if (inflater_.Inflate(body, inflated_, maxInflate_, error) == Inflater::Result::Ok)
                sink.OnPacket(header, inflated_);
            else
                sink.OnBadBody(header, error);
        } else {
            sink.OnPacket(header, body);
        }
        // The sink cleared the decoder (connection dropped): nothing more to parse.
        if (gen != generation_) return data.size();
    }
    return off;
}

PacketDecoder::Status PacketDecoder::Feed(std::span<const std::uint8_t> arrival, PacketSink& sink) {
    Status status = Status::Ok;
    if (CachedSize() > 0) {
        // Complete the cached packet with only as much of the arrival as it lacks (its
        // header first, then its body); the rest is parsed where it arrived instead of
        // being appended to the cache as a whole.
        std::size_t used = 0;
        auto fillTo = [&](std::size_t want) {
            std::size_t k = std::min<std::size_t>(want - buf_.size(), arrival.size() - used);
            buf_.insert(buf_.end(), arrival.begin() + static_cast<std::ptrdiff_t>(used),
                        arrival.begin() + static_cast<std::ptrdiff_t>(used + k));
            used += k;
            return buf_.size() == want;
        };
        if (buf_.size() < kHeaderLen && !fillTo(kHeaderLen)) return status;
        const std::uint8_t* h = buf_.data();
        last_.size = BE32(h);
        last_.callbackId = BE32(h + 4);
        last_.service = BE32(h + 8);
        last_.compressed = h[12] != 0;
        if (last_.size > maxBody_) {
            Clear();
            return Status::BodyTooLarge;
        }
        if (!fillTo(kHeaderLen + static_cast<std::size_t>(last_.size))) return status;
        const unsigned gen = generation_;
        // Parse from a snapshot of the pointer: the buffer is not touched until Parse returns.
        Parse(std::span<const std::uint8_t>(buf_.data(), buf_.size()), sink, status);  // exactly this packet
        if (status != Status::Ok) {
            Clear();
            return status;
        }
        if (gen != generation_) return status;
        buf_.clear();
        arrival = arrival.subspan(used);
        if (arrival.empty()) return status;
    }
    // Nothing cached: parse straight from the arrival and keep only its tail.
    const unsigned gen = generation_;
    std::size_t used = Parse(arrival, sink, status);
    if (status != Status::Ok) {
        Clear();
        return status;
    }
    if (gen == generation_ && used < arrival.size())
        buf_.assign(arrival.begin() + static_cast<std::ptrdiff_t>(used), arrival.end());
    return status;
}

std::vector<std::uint8_t> PacketDecoder::Decompress(std::span<const std::uint8_t> src) {
    std::vector<std::uint8_t> out;
    std::string error;
    if (inflater_.Inflate(src, out, maxInflate_, error) != Inflater::Result::Ok) throw std::runtime_error(error);
    return out;
}

}  // namespace vandra::net
