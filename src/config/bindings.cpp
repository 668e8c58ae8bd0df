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
    // Null until a script's pointer is read into it.
    const void* address = nullptr;
};

}  // namespace vandra::config

namespace vandra::script {

// Lets a binding take StringBufferSource as a parameter. Is only tests the argument, while Get
// raises a script error that names the expected type. Reading is all that is defined here; nothing
// pushes such a value back to a script.
template <>
struct Stack<config::StringBufferSource, void> {
    // The type tag has to be checked, because lua_touserdata also accepts a full userdata and
    // would return the address of its block instead of a pointer the script was given.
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

// Takes the length from the string and not from a terminator, so "a\0b" gives three bytes. An
// empty string gives an empty array, which is not the null pointer that reads as nil in the buffer
// property.
std::shared_ptr<Bytes> bytesOf(const std::string& s) { return std::make_shared<Bytes>(s.begin(), s.end()); }

}  // namespace

// Params and Doc describe the entry just before them in the chain, so a new entry must go in after
// the last call of a complete group, or it takes over its neighbour's text.
void registerConfigBindings(script::Host& host) {
    host.Section("Files and paths", "");
    // Other subsystems add to the Utility table too, so a name added here must not clash with
    // theirs.
    host.Table("Utility",
               "Device paths, the persistent folder's files, random numbers, text checks and local text "
               "encryption.")
        .Function("RandomInt", [](int min, int max) { return ConfigUtility::RandomInt(min, max); })
        .Params("min, max")
        .Doc("a uniform random integer from `min` up to, not including, `max`")
        .Function("RandomFloat", [](float min, float max) { return ConfigUtility::RandomFloat(min, max); })
        .Params("min, max")
        .Doc("a uniform random number from `min` to `max`, both included")
        .Function("IsLegalChar", [](std::string s) { return ConfigUtility::IsLegalChar(s); })
        .Params("text")
        .Doc(
            "true when every character is an ASCII letter or digit or a CJK ideograph (U+4E00 to U+9FA5); true for "
            "\"\"")
        .Function("GetGamePlatform", [] { return ConfigUtility::GetGamePlatform(); })
        .Doc("\"Android\", \"iPhone\" or \"Windows\" (every other platform)")
        .Function("Encrypt", [](std::string s) { return ConfigUtility::Encrypt(s); })
        .Params("text")
        .Doc("the text encrypted under the device's key (EncryptKey), as Base64")
        .Function("Decrypt", [](std::string s) { return ConfigUtility::Decrypt(s); })
        .Params("text")
        .Doc(
            "the text back from Encrypt's Base64; raises an error for text that is not Base64 or was encrypted under "
            "another key")
        .Property("EncryptKey", [] { return ConfigUtility::EncryptKey(); })
        .Doc("the device's key: four digits, made on first use and kept in the protected key store");

    // The scripts see the held bytes as an array (a table of byte values),
    // never as a string; nil once cleared.
    host.Section("Network", "");
    // The three constructors differ in their arguments: none, one string, or a light userdata with
    // a length. Objects are held by shared_ptr. For the pointer form the caller must keep `length`
    // bytes readable at the address during the call, since the binding cannot know how large the
    // native block is.
    host.Class<LuaStringBuffer>("LuaStringBuffer",
                                "Bytes carried from the scripts into native code unchanged (zero "
                                "bytes included), for ByteBuffer:WriteBuffer.")
        .Constructor([] { return std::make_shared<LuaStringBuffer>(); })
        .Doc("an empty buffer")
        .Constructor([](std::string s) { return std::make_shared<LuaStringBuffer>(bytesOf(s)); })
        .Params("bytes")
        .Doc("holds the bytes of the Lua string `bytes`")
        .Constructor(
            [](StringBufferSource source, int len) { return std::make_shared<LuaStringBuffer>(source.address, len); })
        .Params("source, length")
        .Doc("copies `length` bytes from the native address `source` (a light userdata)")
        .Method("write", [](LuaStringBuffer& self, std::string s) { self.write(bytesOf(s)); })
        .Params("bytes")
        .Doc("replaces the held bytes by those of the string (no appending)")
        .Method("Clear", &LuaStringBuffer::Clear)
        .Doc("drops the bytes: buffer reads nil afterwards, not an empty table")
        .Property(
            "buffer",
            [](LuaStringBuffer& self) -> std::optional<Bytes> {
                // No array and an empty array are different states: the first reads as nil, the
                // second as an empty table. The bytes are copied out, so a script that changes one
                // element of the table must assign the table back for the change to reach the
                // buffer.
                if (!self.buffer) return std::nullopt;
                return *self.buffer;
            },
            [](LuaStringBuffer& self, std::optional<Bytes> bytes) {
                // A new array replaces the pointer instead of overwriting the old bytes, so native
                // code still sharing the earlier array keeps what it had.
                if (bytes)
                    self.buffer = std::make_shared<Bytes>(std::move(*bytes));
                else
                    self.buffer.reset();
            })
        .Doc(
            "the held bytes as an array of byte values (1 to n), nil after Clear; setting an array or nil replaces "
            "them");
}

}  // namespace vandra::config
