/*
 * Runs a native callback inside one protected Lua call, so its many Lua calls share that
 * protection. RunBatch passes a pointer to its own local state, which RunBody unpacks.
 */
#include "script/Batch.h"

#include "script/Bind.h"
#include "script/Host.h"

namespace vandra::script {

namespace {

struct BatchState {
    Host* host;
    void (*body)(void*, const BatchCaller&);
    void* ctx;
};

}  // namespace

void BatchCaller::PushNumber(double v) const { lua_pushnumber(L_, v); }
void BatchCaller::PushBool(bool v) const { lua_pushboolean(L_, v); }
// Discards results; an error leaves the body at once, skipping its remaining steps.
void BatchCaller::CallUnprotected(int nargs) const { lua_call(L_, nargs, 0); }

// The protected call's function: nothing here has a destructor, so an error may unwind it.
static int RunBody(lua_State* L) {
    auto* state = static_cast<BatchState*>(lua_touserdata(L, 1));
    // The state pointer is already read, so the body starts with an empty stack.
    lua_settop(L, 0);
    state->body(state->ctx, BatchCaller(*state->host, L));
    return 0;
}

void RunBatch(Host& host, void (*body)(void*, const BatchCaller&), void* ctx) {
    lua_State* L = host.L();
    BatchState state{&host, body, ctx};
    lua_pushcfunction(L, &RunBody);
    lua_pushlightuserdata(L, &state);
    host.Invoke(1, 0);
}

}  // namespace vandra::script
