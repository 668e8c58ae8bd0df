#pragma once
// Feeds one arbitrary input to the packet decoder, shared by the fuzz target and
// the corpus regression test. The first byte picks how the rest is chunked; the
// stream is decoded whole and chunked, and both must give the same packets.

#include "net/PacketDecoder.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace nettest {

struct HarnessSink : vandra::net::PacketSink {
    std::vector<std::uint64_t> seen;  // a digest per event, in order
    void OnPacket(const vandra::net::PacketHeader& h, std::span<const std::uint8_t> body) override {
        std::uint64_t d = (std::uint64_t(h.service) << 32) ^ h.callbackId ^ (std::uint64_t(h.size) << 7);
        for (std::uint8_t b : body) d = d * 1099511628211ull + b;
        seen.push_back(d ^ body.size());
    }
    void OnBadBody(const vandra::net::PacketHeader& h, const std::string&) override {
        seen.push_back(~(std::uint64_t(h.service) << 32 | h.callbackId));
    }
};

inline void RunFramingInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    const std::size_t chunk = (data[0] % 31) + 1;
    std::span<const std::uint8_t> stream(data + 1, size - 1);

    auto run = [&](std::size_t step, HarnessSink& sink, vandra::net::PacketDecoder& dec) {
        dec.SetMaxBodySize(1u << 20);
        dec.SetMaxInflateSize(1u << 20);
        for (std::size_t off = 0; off < stream.size(); off += step) {
            auto part = stream.subspan(off, std::min(step, stream.size() - off));
            if (dec.Feed(part, sink) == vandra::net::PacketDecoder::Status::BodyTooLarge) {
                sink.seen.push_back(0xB16B0D1E5ull);
                return;  // the connection is dropped at this point
            }
            if (dec.CachedSize() > stream.size()) std::abort();
        }
    };
    vandra::net::PacketDecoder whole, chunked;
    HarnessSink a, b;
    run(stream.size() ? stream.size() : 1, a, whole);
    run(chunk, b, chunked);
    if (a.seen != b.seen) std::abort();
    if (whole.CachedSize() != chunked.CachedSize()) std::abort();
}

}  // namespace nettest
