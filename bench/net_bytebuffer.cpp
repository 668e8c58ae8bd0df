// Typed ByteBuffer writes and reads from Lua, against a hand-written Lua C buffer
// doing the same encodings.
#include "net_ratio.h"

#include "config/bindings.h"
#include "net/bindings.h"
#include "script/Bind.h"
#include "script/Host.h"

#include <bit>
#include <cstring>
#include <vector>

namespace {

// The baseline: a growable byte array in a userdata, with the same little-endian ints,
// big-endian floats and 16-bit counted strings.
struct RawBuf {
    std::vector<unsigned char> data;
    // One cursor serves writes and reads alike, so a script must go back with ResetPosition before
    // it reads what it wrote.
    std::size_t pos = 0;
};

RawBuf* Check(lua_State* L) { return static_cast<RawBuf*>(luaL_checkudata(L, 1, "RawBuf")); }

// Overwrites at the cursor and grows the array just far enough: with pos 4, size 6 and n 4 it
// becomes 8 bytes. After a reset, writes reuse the bytes already there.
void Put(RawBuf* b, const void* p, std::size_t n) {
    if (b->pos + n > b->data.size()) b->data.resize(b->pos + n);
    std::memcpy(b->data.data() + b->pos, p, n);
    b->pos += n;
}

int RawNew(lua_State* L) {
    // Lua frees this block as raw memory, so the object is built in place and the metatable's __gc
    // has to run its destructor.
    new (lua_newuserdata(L, sizeof(RawBuf))) RawBuf();
    luaL_getmetatable(L, "RawBuf");
    lua_setmetatable(L, -2);
    return 1;
}
int RawGc(lua_State* L) {
    Check(L)->~RawBuf();
    return 0;
}
int RawWriteInt(lua_State* L) {
    RawBuf* b = Check(L);
    // Going through int32 first gives negative numbers their two's complement bits: -2 becomes
    // 0xFFFFFFFE and is stored as FE FF FF FF.
    auto v = static_cast<std::uint32_t>(static_cast<std::int32_t>(luaL_checknumber(L, 2)));
    unsigned char c[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
    Put(b, c, 4);
    return 0;
}
int RawWriteFloat(lua_State* L) {
    RawBuf* b = Check(L);
    auto v = std::bit_cast<std::uint32_t>(static_cast<float>(luaL_checknumber(L, 2)));
    unsigned char c[4] = {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
    Put(b, c, 4);
    return 0;
}
int RawWriteString(lua_State* L) {
    RawBuf* b = Check(L);
    std::size_t n;
    const char* s = luaL_checklstring(L, 2, &n);
    // The count has two bytes. Checking before the first Put leaves the buffer unchanged when the
    // error is raised.
    if (n > 65535) return luaL_error(L, "string too long");
    unsigned char c[2] = {std::uint8_t(n), std::uint8_t(n >> 8)};
    Put(b, c, 2);
    Put(b, s, n);
    return 0;
}
int RawReset(lua_State* L) {
    Check(L)->pos = 0;
    return 0;
}
const unsigned char* Take(lua_State* L, RawBuf* b, std::size_t n) {
    // pos never passes data.size(), so the subtraction cannot wrap. luaL_error does not return, so
    // a short buffer moves no cursor.
    if (b->data.size() - b->pos < n) luaL_error(L, "end of data");
    const unsigned char* p = b->data.data() + b->pos;
    b->pos += n;
    return p;
}
int RawReadInt(lua_State* L) {
    RawBuf* b = Check(L);
    const unsigned char* p = Take(L, b, 4);
    // The top byte is widened to unsigned before its shift, because 24 places could reach the sign
    // bit of an int.
    lua_pushnumber(L, static_cast<std::int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24)));
    return 1;
}
int RawReadFloat(lua_State* L) {
    RawBuf* b = Check(L);
    const unsigned char* p = Take(L, b, 4);
    lua_pushnumber(L, std::bit_cast<float>((std::uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]));
    return 1;
}
int RawReadString(lua_State* L) {
    RawBuf* b = Check(L);
    const unsigned char* p = Take(L, b, 2);
    std::size_t n = p[0] | (p[1] << 8);
    // Unlike Take, a count larger than the rest is cut down without an error: a count of 10 with 4
    // bytes left gives a 4-byte string.
    n = std::min(n, b->data.size() - b->pos);
    lua_pushlstring(L, reinterpret_cast<const char*>(b->data.data() + b->pos), n);
    b->pos += n;
    return 1;
}

void InstallRaw(lua_State* L) {
    static const luaL_Reg methods[] = {{"WriteInt", RawWriteInt},       {"WriteFloat", RawWriteFloat},
                                       {"WriteString", RawWriteString}, {"ResetPosition", RawReset},
                                       {"ReadInt", RawReadInt},         {"ReadFloat", RawReadFloat},
                                       {"ReadString", RawReadString},   {nullptr, nullptr}};
    luaL_newmetatable(L, "RawBuf");
    lua_newtable(L);
    // With a null library name the functions go into the table on top of the stack, which then
    // becomes __index.
    luaL_register(L, nullptr, methods);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, RawGc);
    lua_setfield(L, -2, "__gc");
    lua_pop(L, 1);
    lua_pushcfunction(L, RawNew);
    lua_setglobal(L, "RawBufNew");
}

// Must equal the 1000 written out in both loops of kLoop, or the item rate is wrong.
constexpr int kRecords = 1000;  // each: 3 writes and 3 reads

// Both sides share one run function and differ only in the constructor passed in. Each call starts
// with a new buffer, so its growth is timed too.
const char* kLoop = R"(
function run(New)
    local b = New()
    for i = 1, 1000 do b:WriteInt(i) b:WriteFloat(i * 0.5) b:WriteString("name") end
    b:ResetPosition()
    local s = 0
    for i = 1, 1000 do s = s + b:ReadInt() + b:ReadFloat() + #b:ReadString() end
    return s
end
function bound() return run(GameFramework.ByteBuffer.New) end
function raw() return run(RawBufNew) end
)";

void Run(benchmark::State& state, const char* fn) {
    vandra::script::Host host;
    vandra::config::registerConfigBindings(host);
    vandra::net::registerNetBindings(host);
    InstallRaw(host.L());
    host.DoString(kLoop);
    lua_State* L = host.L();
    for (auto _ : state) {
        lua_getglobal(L, fn);
        if (lua_pcall(L, 0, 1, 0) != 0) {
            // The message is read before the pop, while the stack still keeps the string alive.
            state.SkipWithError(lua_tostring(L, -1));
            lua_pop(L, 1);
            break;
        }
        lua_pop(L, 1);
    }
    state.SetItemsProcessed(state.iterations() * kRecords * 6);
}

void BM_ByteBufferLua(benchmark::State& state) { Run(state, "bound"); }
void BM_HandWrittenLuaC(benchmark::State& state) { Run(state, "raw"); }

BENCHMARK(BM_ByteBufferLua);
BENCHMARK(BM_HandWrittenLuaC);

}  // namespace

int main(int argc, char** argv) {
    return netbench::RunWithRatios(
        argc, argv, {{"ByteBuffer from Lua vs hand-written C", {"BM_ByteBufferLua", "BM_HandWrittenLuaC"}}});
}
