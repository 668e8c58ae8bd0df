// Script bindings of the configuration subsystem: its part of the shared
// Utility table, and LuaStringBuffer.
#include "config/ConfigUtility.h"
#include "config/LuaStringBuffer.h"
#include "config/bindings.h"

#include "script/Bind.h"

#include <memory>
#include <string>

namespace vandra::config {

// A light native pointer handed over by a script (LuaStringBuffer.New(ptr, len)).
struct StringBufferSource {
    const void* address = nullptr;
};

}  // namespace vandra::config

namespace vandra::script {

template <>
struct Stack<config::StringBufferSource, void> {
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TLIGHTUSERDATA; }
    static config::StringBufferSource Get(lua_State* L, int i) {
        if (lua_type(L, i) != LUA_TLIGHTUSERDATA) ThrowArg(L, i, "light userdata");
        return config::StringBufferSource{lua_touserdata(L, i)};
    }
};

}  // namespace vandra::script

namespace vandra::config {

namespace {

using Bytes = LuaStringBuffer::Bytes;

std::shared_ptr<Bytes> bytesOf(const std::string& s) { return std::make_shared<Bytes>(s.begin(), s.end()); }

} // namespace

void registerConfigBindings(script::Host& host) {
    host.Table("Utility")
        .Function("RandomInt", [](int min, int max) { return ConfigUtility::RandomInt(min, max); })
        .Function("RandomFloat", [](float min, float max) { return ConfigUtility::RandomFloat(min, max); })
        .Function("IsLegalChar", [](std::string s) { return ConfigUtility::IsLegalChar(s); })
        .Function("GetGamePlatform", [] { return ConfigUtility::GetGamePlatform(); })
        .Function("Encrypt", [](std::string s) { return ConfigUtility::Encrypt(s); })
        .Function("Decrypt", [](std::string s) { return ConfigUtility::Decrypt(s); })
        .Property("EncryptKey", [] { return ConfigUtility::EncryptKey(); });

    // The scripts see the held bytes as an array (a table of byte values),
    // never as a string; nil once cleared.
    host.Class<LuaStringBuffer>("LuaStringBuffer")
        .Constructor([] { return std::make_shared<LuaStringBuffer>(); })
        .Constructor([](std::string s) { return std::make_shared<LuaStringBuffer>(bytesOf(s)); })
        .Constructor([](StringBufferSource source, int len) {
            return std::make_shared<LuaStringBuffer>(source.address, len);
        })
        .Method("write", [](LuaStringBuffer& self, std::string s) { self.write(bytesOf(s)); })
        .Method("Clear", &LuaStringBuffer::Clear)
        .Property(
            "buffer",
            [](LuaStringBuffer& self) -> std::optional<Bytes> {
                if (!self.buffer) return std::nullopt;
                return *self.buffer;
            },
            [](LuaStringBuffer& self, std::optional<Bytes> bytes) {
                if (bytes) self.buffer = std::make_shared<Bytes>(std::move(*bytes));
                else self.buffer.reset();
            });
}

}  // namespace vandra::config
