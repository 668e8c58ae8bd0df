#pragma once

#include "net/Inflater.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vandra::net {

// Fields of one incoming 13-byte packet header (all big-endian on the wire).
struct PacketHeader {
    std::uint32_t size = 0;  // body bytes as transmitted
    std::uint32_t callbackId = 0;
    std::uint32_t service = 0;
    bool compressed = false;
};

// Receives what the decoder finds, in stream order.
class PacketSink {
public:
    virtual ~PacketSink() = default;
    // A complete packet; `body` is inflated when the header flags it, and valid
    // only during the call.
    virtual void OnPacket(const PacketHeader& header, std::span<const std::uint8_t> body) = 0;
    // A flagged body that failed to inflate (corrupt, or over the inflate limit).
    // The packet is dropped; the stream stays aligned on the next header.
    virtual void OnBadBody(const PacketHeader& header, const std::string& error) = 0;
};

// Reassembles a TCP byte stream into packets: a growable receive buffer holds
// what is not yet a whole packet, and each arrival is parsed in one loop.
class PacketDecoder {
public:
    static constexpr std::size_t kHeaderLen = 13;
    static constexpr std::uint64_t kDefaultMaxBodySize = 16ull << 20;
    static constexpr std::size_t kDefaultMaxInflateSize = 64u << 20;

    enum class Status { Ok, BodyTooLarge };

    // Feeds one arrival. Returns BodyTooLarge when a header announces a body over
    // the limit: the packets before it have been handed on, the cached bytes are
    // dropped and the stream cannot be trusted any further.
    Status Feed(std::span<const std::uint8_t> arrival, PacketSink& sink);

    // The header parsed last (also when its packet is not complete yet).
    const PacketHeader& LastHeader() const { return last_; }
    std::size_t CachedSize() const { return buf_.size(); }
    void Clear();

    void SetMaxBodySize(std::uint64_t v) { maxBody_ = v; }
    void SetMaxInflateSize(std::size_t v) { maxInflate_ = v; }
    std::uint64_t MaxBodySize() const { return maxBody_; }
    std::size_t MaxInflateSize() const { return maxInflate_; }

    // Inflates one body with this decoder's inflater and limit; throws on failure.
    std::vector<std::uint8_t> Decompress(std::span<const std::uint8_t> src);

private:
    // Parses whole packets from `data`; returns the bytes consumed.
    std::size_t Parse(std::span<const std::uint8_t> data, PacketSink& sink, Status& status);

    std::vector<std::uint8_t> buf_;
    PacketHeader last_;
    std::uint64_t maxBody_ = kDefaultMaxBodySize;
    std::size_t maxInflate_ = kDefaultMaxInflateSize;
    Inflater inflater_;
    std::vector<std::uint8_t> inflated_;
    unsigned generation_ = 0;
};

}  // namespace vandra::net
