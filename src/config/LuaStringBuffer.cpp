#include "config/LuaStringBuffer.h"

#include <stdexcept>

namespace vandra::config {

LuaStringBuffer::LuaStringBuffer(const void* source, int len) {
    if (len > 0 && !source) throw std::invalid_argument("LuaStringBuffer: null source with a non-zero length");
    const auto* p = static_cast<const uint8_t*>(source);
    buffer = std::make_shared<Bytes>(p, p + (len > 0 ? len : 0));
}

}  // namespace vandra::config
