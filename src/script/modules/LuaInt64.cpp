/*
 * Carries 64-bit integers to and from Lua, whose plain numbers are doubles and lose exactness
 * above 2^53. The push functions choose between a number, a boxed value and text by size and
 * requested form. Reading goes the other way: ToBits reduces a number, string or box to a bit
 * pattern and a sign flag, leaving text to ParseText. Boxing relies on constructors that Init
 * caches in the registry; without them the push falls back to decimal text.
 */
#include "script/modules/LuaInt64.h"

#include <cmath>
#include <cstdio>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace vandra::script::modules::luaint64 {

namespace {

constexpr double kExact = 9007199254740992.0;  // 2^53
#if defined(VANDRA_LUAJIT)
constexpr int kCData = 10;  // LuaJIT's type number for FFI values
// Only the addresses matter: they are registry keys that no other code can collide with.
char kSignedKey, kUnsignedKey;

void PushText(lua_State* L, bool negative, std::uint64_t magnitude, bool hex);

// Calls the cached constructor for a zeroed box, then writes the bits straight into its storage,
// so the value does not pass through a double.
void PushBoxed(lua_State* L, const void* key, std::uint64_t bits) {
    lua_pushlightuserdata(L, const_cast<void*>(key));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isnil(L, -1)) {  // no FFI in this state: decimal text, still exact
        lua_pop(L, 1);
        // The bits alone do not tell the sign: all ones is -1 under the signed key and
        // 18446744073709551615 under the unsigned one.
        bool negative = key == &kSignedKey && static_cast<std::int64_t>(bits) < 0;
        return PushText(L, negative, negative ? 0 - bits : bits, false);
    }
    lua_call(L, 0, 1);  // a zeroed value of the cached ctype
    *static_cast<std::uint64_t*>(const_cast<void*>(lua_topointer(L, -1))) = bits;
}
#endif

// The sign travels apart from the magnitude, so -16 in hexadecimal reads "-0x10" rather than its
// two's complement.
void PushText(lua_State* L, bool negative, std::uint64_t magnitude, bool hex) {
    char buf[32];
    int n =
        hex ? std::snprintf(buf, sizeof buf, "%s0x%llx", negative ? "-" : "",
                            static_cast<unsigned long long>(magnitude))
            : std::snprintf(buf, sizeof buf, "%s%llu", negative ? "-" : "", static_cast<unsigned long long>(magnitude));
    lua_pushlstring(L, buf, static_cast<std::size_t>(n));
}

}  // namespace

void Init(lua_State* L) {
#if defined(VANDRA_LUAJIT)
    const char* chunk =
        "local ffi = package.loaded.ffi or require 'ffi'\n"
        "return ffi.typeof('int64_t'), ffi.typeof('uint64_t')";
    // On failure the one error message is popped and the registry keys stay unset, which PushBoxed
    // sees as nil.
    if (luaL_loadstring(L, chunk) != 0 || lua_pcall(L, 0, 2, 0) != 0) {
        lua_pop(L, 1);
        return;
    }
    // The unsigned type was returned last and lies on top, so it is stored first. lua_rawset wants
    // the key below the value, hence the insert.
    lua_pushlightuserdata(L, &kUnsignedKey);
    lua_insert(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, &kSignedKey);
    lua_insert(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
#else
    (void)L;
#endif
}

void PushSigned(lua_State* L, std::int64_t v, Form form) {
    bool negative = v < 0;
    // Negating in unsigned arithmetic keeps the lowest value defined: -2^63 gives the magnitude
    // 2^63, which int64_t cannot hold.
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    if (form != Form::kNumber) return PushText(L, negative, magnitude, form == Form::kHexString);
    // The integer comparison decides: 2^53 + 1 rounds to 2^53 as a double and would pass the first
    // test alone.
    if (static_cast<double>(magnitude) <= kExact && magnitude <= (1ull << 53)) {
        lua_pushnumber(L, static_cast<lua_Number>(v));
        return;
    }
#if defined(VANDRA_LUAJIT)
    PushBoxed(L, &kSignedKey, static_cast<std::uint64_t>(v));
#else
    PushText(L, negative, magnitude, false);
#endif
}

void PushUnsigned(lua_State* L, std::uint64_t v, Form form) {
    if (form != Form::kNumber) return PushText(L, false, v, form == Form::kHexString);
    if (v <= (1ull << 53)) {
        lua_pushnumber(L, static_cast<lua_Number>(v));
        return;
    }
#if defined(VANDRA_LUAJIT)
    PushBoxed(L, &kUnsignedKey, v);
#else
    PushText(L, false, v, false);
#endif
}

// Strips blanks, "#", sign, suffix and "0x" in that order, so "#-0x10" is accepted and "-#16" is
// not. `bits` is written only on kOk, while `negative` may change on failure too.
Read ParseText(const char* s, std::size_t n, std::uint64_t& bits, bool& negative) {
    std::size_t i = 0;
    while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
    while (n > i && (s[n - 1] == ' ' || s[n - 1] == '\t')) --n;
    if (i < n && s[i] == '#') ++i;
    negative = false;
    if (i < n && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    // Boxed values print with a suffix: 12LL, 12ULL.
    if (n >= i + 2 && (s[n - 1] == 'L' || s[n - 1] == 'l') && (s[n - 2] == 'L' || s[n - 2] == 'l')) {
        n -= 2;
        if (n > i && (s[n - 1] == 'U' || s[n - 1] == 'u')) --n;
    }
    int base = 10;
    if (n >= i + 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Nothing left after the prefixes, as with "", "-" or "0x", is not a number.
    if (i >= n) return Read::kNotInteger;
    std::uint64_t v = 0;
    for (; i < n; ++i) {
        char c = s[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (base == 10 && (c == '.' || c == 'e' || c == 'E'))
            return Read::kFraction;
        else
            return Read::kNotInteger;
        // Tests before multiplying, since unsigned overflow would wrap silently. After
        // 1844674407370955161 a final 5 still fits and gives 2^64 - 1; a 6 is refused.
        if (v > (UINT64_MAX - static_cast<std::uint64_t>(d)) / static_cast<std::uint64_t>(base)) return Read::kRange;
        v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    }
    if (negative) {
        // The negative side reaches one further than the positive signed side: -2^63 passes.
        if (v > (1ull << 63)) return Read::kRange;
        bits = 0 - v;
        // "-0" is reported as plain zero.
        if (v == 0) negative = false;
    } else {
        bits = v;
    }
    return Read::kOk;
}

Read ToBits(lua_State* L, int index, std::uint64_t& bits, bool& negative) {
    // The boxed case pushes values, which would shift a relative index, so it is made absolute
    // first. Pseudo-indices are left alone.
    if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
    switch (lua_type(L, index)) {
        case LUA_TNUMBER: {
            double d = lua_tonumber(L, index);
            if (std::isnan(d) || std::isinf(d)) return Read::kRange;
            if (d != std::floor(d)) return Read::kFraction;
            // Accepts -2^63 up to but not including 2^64, the union of the signed and unsigned
            // ranges; both bounds are exact doubles.
            if (d < -9223372036854775808.0 || d >= 18446744073709551616.0) return Read::kRange;
            negative = d < 0;
            // Converting a negative double directly to unsigned is undefined, so values below 2^63
            // go through int64_t; -1.0 becomes all ones.
            bits = d < 9223372036854775808.0 ? static_cast<std::uint64_t>(static_cast<std::int64_t>(d))
                                             : static_cast<std::uint64_t>(d);
            return Read::kOk;
        }
        case LUA_TSTRING: {
            std::size_t n = 0;
            const char* s = lua_tolstring(L, index, &n);
            return ParseText(s, n, bits, negative);
        }
#if defined(VANDRA_LUAJIT)
        case kCData: {
            // Only 64-bit integer boxes print as digits with an LL/ULL suffix.
            if (!luaL_callmeta(L, index, "__tostring")) {
                lua_getglobal(L, "tostring");
                lua_pushvalue(L, index);
                lua_call(L, 1, 1);
            }
            std::size_t n = 0;
            const char* s = lua_tolstring(L, -1, &n);
            Read r = Read::kNotInteger;
            // Parse before the pop, because `s` points into the string on the stack. Other boxed
            // types print without the suffix and stay kNotInteger.
            if (s && n >= 3 && (s[n - 1] == 'L')) r = ParseText(s, n, bits, negative);
            lua_pop(L, 1);
            return r;
        }
#endif
        default: return Read::kNotInteger;
    }
}

}  // namespace vandra::script::modules::luaint64
