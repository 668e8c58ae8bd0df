#pragma once
// The Lua boundary of the protocol modules: a module function runs its body in C++, and a
// failure becomes a Lua error only once nothing with a destructor is left on the way.
#include <stdexcept>
#include <string>

extern "C" {
#include <lua.h>
}

namespace vandra::script::modules::scriptmodules {

[[noreturn]] inline void Fail(const std::string& m) { throw std::runtime_error(m); }

// Runs `body` (which returns the number of results it pushed) and raises a C++ exception's
// message as a Lua error.
template <class F>
int Guard(lua_State* L, F&& body) {
    int r = -1;
    try {
        r = body();
    } catch (const std::exception& e) {
        lua_pushstring(L, e.what());
    }
    if (r < 0) return lua_error(L);
    return r;
}

}  // namespace vandra::script::modules::scriptmodules
