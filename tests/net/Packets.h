#pragma once
// Builders for incoming packets (13-byte header), shared by the network tests.

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace nettest {

using Bytes = std::vector<std::uint8_t>;

inline void PutBE32(Bytes& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v >> 24));
    out.push_back(std::uint8_t(v >> 16));
    out.push_back(std::uint8_t(v >> 8));
    out.push_back(std::uint8_t(v));
}

inline Bytes Zlib(const Bytes& body, int level = Z_DEFAULT_COMPRESSION) {
    uLongf n = compressBound(body.size());
    Bytes out(n);
    if (compress2(out.data(), &n, body.data(), body.size(), level) != Z_OK) throw std::runtime_error("compress2");
    out.resize(n);
    return out;
}

// A header with an explicit size and raw body bytes (for corrupt or lying packets).
inline Bytes RawPacket(std::uint32_t size, std::uint32_t callbackId, std::uint32_t service, std::uint8_t flag,
                       const Bytes& raw) {
    Bytes out;
    PutBE32(out, size);
    PutBE32(out, callbackId);
    PutBE32(out, service);
    out.push_back(flag);
    out.insert(out.end(), raw.begin(), raw.end());
    return out;
}

// A packet as the server sends it; `flag` non-zero compresses `body` first.
inline Bytes Packet(std::uint32_t service, std::uint32_t callbackId, const Bytes& body, std::uint8_t flag = 0) {
    Bytes wire = flag ? Zlib(body) : body;
    return RawPacket(std::uint32_t(wire.size()), callbackId, service, flag, wire);
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace nettest
