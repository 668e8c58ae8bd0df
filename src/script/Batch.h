#pragma once
// Many calls into the scripts inside one protected call. The traceback handler is pushed once
// and each call is a plain (unprotected) Lua call, which costs far less than a protected call
// of its own: for work that calls script functions by the thousand per frame (network
// listeners, one receive chunk at a time).
//
// A Lua error in any call ends the whole batch: it unwinds out of the body, and RunBatch
// throws script::Error as Function::Run does. So the body must keep every piece of state it
// needs afterwards outside its own stack (in `ctx`), hold no object with a destructor on its
// stack across a call, and let no C++ exception leave it (catch and store it in `ctx`).
#include <type_traits>

#include "script/Function.h"

namespace vandra::script {

class Host;

class BatchCaller {
public:
    // Calls fn(args...) and drops its results; each argument is a number, a boolean or a Ref.
    // A function of another host (or none) is not called here: the caller decides.
    template <class... A>
    void Run(const Function& fn, const A&... args) const {
        static_assert((... && (std::is_arithmetic_v<A> || std::is_base_of_v<Ref, A>)),
                      "batch calls take numbers, booleans and references only");
        fn.Push(L_);
        (PushOne(args), ...);
        CallUnprotected(static_cast<int>(sizeof...(A)));
    }
    Host& host() const { return host_; }

    // Made by RunBatch for its body.
    BatchCaller(Host& host, lua_State* L) : host_(host), L_(L) {}

private:
    template <class A>
    void PushOne(const A& a) const {
        if constexpr (std::is_same_v<A, bool>)
            PushBool(a);
        else if constexpr (std::is_arithmetic_v<A>)
            PushNumber(static_cast<double>(a));
        else
            static_cast<const Ref&>(a).Push(L_);
    }
    void PushNumber(double v) const;
    void PushBool(bool v) const;
    void CallUnprotected(int nargs) const;
    Host& host_;
    lua_State* L_;
};

// Runs body(ctx, caller) inside one protected call of `host`; throws script::Error when a
// script call inside it raised one.
void RunBatch(Host& host, void (*body)(void* ctx, const BatchCaller& caller), void* ctx);

}  // namespace vandra::script
