// libFuzzer target over sproto.core: the first byte picks unpack, decode, decode of an
// unpacked stream, or schema loading; the rest is the input. Any Lua error is fine, a
// crash or a sanitizer report is not.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "script/modules/Modules.h"

namespace {

const char* kRun = R"LUA(
local mode, data = ...
if mode == 0 then core.unpack(data)
elseif mode == 1 then core.decode(P, data)
elseif mode == 2 then core.decode(P, core.unpack(data))
else local s = core.newproto(data) if s then core.dumpproto(s) core.deleteproto(s) end end
)LUA";

lua_State* State() {
    static lua_State* L = [] {
        lua_State* s = luaL_newstate();
        luaL_openlibs(s);
        lua_getglobal(s, "package");
        lua_getfield(s, -1, "preload");
        lua_pushcfunction(s, luaopen_sproto_core);
        lua_setfield(s, -2, "sproto.core");
        lua_pop(s, 2);
        std::ifstream in(SPROTO_SCHEMA_LUA);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string boot = ss.str() + "\nprint = function() end\n";
        if (luaL_dostring(s, boot.c_str()) != 0 || luaL_loadstring(s, kRun) != 0) {
            std::fprintf(stderr, "fuzz set-up: %s\n", lua_tostring(s, -1));
            std::abort();
        }
        lua_setglobal(s, "RUN");
        return s;
    }();
    return L;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    lua_State* L = State();
    lua_getglobal(L, "RUN");
    lua_pushnumber(L, data[0] % 4);
    lua_pushlstring(L, reinterpret_cast<const char*>(data + 1), size - 1);
    lua_pcall(L, 2, 0, 0);
    lua_settop(L, 0);
    static int runs = 0;
    if (++runs % 256 == 0) lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}
