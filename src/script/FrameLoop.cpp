/*
 * Looks up a script's global frame function anew on each call, so a redefinition takes effect the
 * next time. The public methods share one protected path that restores the Lua stack to its entry
 * height and logs script errors instead of throwing them.
 */
#include "script/FrameLoop.h"

#include "engine/Log.h"
#include "script/Bind.h"
#include "script/Error.h"

namespace vandra::script {

FrameLoop::FrameLoop(Host& host) : host_(host) {
    lua_State* L = host_.L();
    for (Entry* e : {&update_, &late_, &fixed_}) {
        lua_pushstring(L, e->name);
        e->key = Ref::FromStack(L, -1);
        lua_pop(L, 1);
    }
}

void FrameLoop::Update(double deltaTime, double unscaledDeltaTime) { Call(update_, 2, deltaTime, unscaledDeltaTime); }
void FrameLoop::LateUpdate() { Call(late_, 0, 0, 0); }
void FrameLoop::FixedUpdate(double fixedDeltaTime) { Call(fixed_, 1, fixedDeltaTime, 0); }

void FrameLoop::Call(Entry& entry, int nargs, double a, double b) {
    lua_State* L = host_.L();
    const int base = lua_gettop(L) + 1;
    entry.key.Push(L);
    lua_rawget(L, LUA_GLOBALSINDEX);  // no metamethods: a strict _G must not fail every frame
    if (!lua_isfunction(L, -1)) {
        lua_settop(L, base - 1);
        return;
    }
    // Compared by identity, so redefining even the same source makes a new closure and is retried.
    if (entry.failed) {
        entry.failed.Push(L);
        bool same = lua_rawequal(L, -1, -2) != 0;
        lua_pop(L, 1);
        if (same) {
            lua_settop(L, base - 1);
            return;
        }
        entry.failed.Reset();  // redefined: a fresh chance
    }
    host_.PushTraceback();
    // With 3 slots in use, base is 4: the function moves up to 5 and the handler takes 4, the
    // index lua_pcall gets.
    lua_insert(L, base);  // the handler below the function
    if (nargs >= 1) lua_pushnumber(L, a);
    if (nargs >= 2) lua_pushnumber(L, b);
    if (lua_pcall(L, nargs, 0, base) == 0) {
        lua_settop(L, base - 1);
        return;
    }
    // Copied before the stack is cut, since Lua may then collect the string.
    std::string message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(error object is not a string)";
    lua_settop(L, base - 1);
    entry.key.Push(L);
    lua_rawget(L, LUA_GLOBALSINDEX);
    entry.failed = Ref::FromStack(L, -1);
    lua_pop(L, 1);
    // Counted by hand, as no Error is constructed here.
    Error::Raised().fetch_add(1, std::memory_order_relaxed);
    engine::Log::Error(std::string("script ") + entry.name + " failed; it is not called again until the scripts " +
                       "define a new " + entry.name + ": " + message);
}

}  // namespace vandra::script
