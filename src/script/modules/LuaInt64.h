#pragma once
// 64-bit integers between the script modules and Lua. A value a double holds exactly is a
// plain number; a larger one is, on LuaJIT, a boxed int64_t/uint64_t (`123LL`, `123ULL`),
// and on PUC Lua its decimal text. Scripts may hand in any of those forms, decimal or
// "0x" hexadecimal text (an optional leading "#" is allowed), or a boxed value.
#include <cstdint>
#include <string>

struct lua_State;

namespace vandra::script::modules::luaint64 {

enum class Form { kNumber, kString, kHexString };

// Once per Lua state, before the push functions: caches what the boxed form needs.
void Init(lua_State* L);

void PushSigned(lua_State* L, std::int64_t v, Form form = Form::kNumber);
void PushUnsigned(lua_State* L, std::uint64_t v, Form form = Form::kNumber);

enum class Read { kOk, kNotInteger, kFraction, kRange };
// The value at `index` as 64 bits (two's complement for negative values).
Read ToBits(lua_State* L, int index, std::uint64_t& bits, bool& negative);
// Parses decimal or hexadecimal text ("-12", "0x7f", "#123", "123ULL").
Read ParseText(const char* s, std::size_t n, std::uint64_t& bits, bool& negative);

}  // namespace vandra::script::modules::luaint64
