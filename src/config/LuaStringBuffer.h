#pragma once
// Carries a byte sequence from the scripts to native code untouched (zero
// bytes and all). The buffer is held by reference: construction from an
// array and write() share the given array, only the pointer form copies.
#include <cstdint>
#include <memory>
#include <vector>

namespace vandra::config {

class LuaStringBuffer {
public:
    using Bytes = std::vector<uint8_t>;

    // Null after Clear(); an empty array at construction.
    std::shared_ptr<Bytes> buffer = std::make_shared<Bytes>();

    LuaStringBuffer() = default;
    explicit LuaStringBuffer(std::shared_ptr<Bytes> buf) : buffer(std::move(buf)) {}
    // Copies len bytes from source (len <= 0 gives an empty array).
    LuaStringBuffer(const void* source, int len);

    void write(std::shared_ptr<Bytes> buf) { buffer = std::move(buf); }
    void Clear() { buffer.reset(); }
};

}  // namespace vandra::config
