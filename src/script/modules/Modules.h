#pragma once
// The protocol modules of the script host, opened like Debian's Lua C modules.
struct lua_State;

extern "C" {
int luaopen_pb(lua_State* L);
int luaopen_sproto_core(lua_State* L);
}
