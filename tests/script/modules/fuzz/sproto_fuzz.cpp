// libFuzzer target over the protocol modules: the first byte picks sproto.core's unpack,
// decode, decode of an unpacked stream or schema loading, or pb.decode of three test types,
// or pb.load of the input followed by decoding and encoding every type it declares. The rest
// is the input. Any Lua error is fine, a crash or a sanitizer report is not.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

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
elseif mode == 3 then local s = core.newproto(data) if s then core.dumpproto(s) core.deleteproto(s) end
elseif mode == 4 then pb.decode("t2.Outer", data)
elseif mode == 5 then pb.decode("t3.Msg", data)
elseif mode == 6 then pb.decode("t2.Node", data)
else
  pb.clear()
  pcall(pb.load, data)
  for name in pb.types() do
    pcall(pb.decode, name, data)
    pcall(pb.encode, name, { a = 1, b = "x", c = {}, d = { 1, 2 } })
    pcall(pb.defaults, name)
    for _ in pb.fields(name) do end
  end
  pb.clear()
  pb.load(PB_SCHEMA)
end
)LUA";

lua_State* State() {
    static lua_State* L = [] {
        lua_State* s = luaL_newstate();
        luaL_openlibs(s);
        lua_getglobal(s, "package");
        lua_getfield(s, -1, "preload");
        lua_pushcfunction(s, luaopen_sproto_core);
        lua_setfield(s, -2, "sproto.core");
        lua_pushcfunction(s, luaopen_pb);
        lua_setfield(s, -2, "pb");
        lua_pop(s, 2);
        // The pb test schemas, compiled once.
        std::string out = "/tmp/vandra-fuzz-" + std::to_string(getpid()) + ".pb";
        std::string cmd = std::string("protoc -I ") + PB_PROTO_DIR + " -o " + out + " t2.proto t3.proto";
        if (std::system(cmd.c_str()) != 0) std::abort();
        std::ifstream pbin(out, std::ios::binary);
        std::stringstream pbss;
        pbss << pbin.rdbuf();
        std::remove(out.c_str());
        std::string set = pbss.str();
        lua_pushlstring(s, set.data(), set.size());
        lua_setglobal(s, "PB_SCHEMA");
        std::ifstream in(SPROTO_SCHEMA_LUA);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string boot = ss.str() + "\nprint = function() end\npb = require 'pb'\nassert(pb.load(PB_SCHEMA))\n";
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
    lua_pushnumber(L, data[0] % 8);
    lua_pushlstring(L, reinterpret_cast<const char*>(data + 1), size - 1);
    lua_pcall(L, 2, 0, 0);
    lua_settop(L, 0);
    static int runs = 0;
    if (++runs % 256 == 0) lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}
