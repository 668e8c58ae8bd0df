#pragma once
#include <cstdint>
#include <memory>
#include <type_traits>

#include "script/Ref.h"
#include "script/TypeTag.h"
#include "script/Value.h"

namespace vandra::script {

namespace detail {

// Argument pushers behind Function::Run; the host defines them, so callers need no Lua.
void PushArg(Host& host, double v);
void PushArg(Host& host, bool v);
void PushWide(Host& host, uint64_t bits, bool isUnsigned);  // exact, as bound 64-bit results are
void PushArg(Host& host, const Value& v);
void PushArg(Host& host, const Ref& v);
// `owner` points at the caller's std::shared_ptr; `share` copies it as shared_ptr<void>
// only when a new userdata has to hold it.
using ShareFn = std::shared_ptr<void> (*)(const void* owner);
void PushSharedArg(Host& host, const void* tag, void* ptr, const void* owner, ShareFn share);
// Starts a call: pushes the error handler (unless a CallBatch left it on top of the stack)
// and the function; returns a token for FinishCall/AbortCall.
int BeginCall(Host& host, const Ref& fn);
// Calls the function above `base` with `nargs` arguments, drops its results and the
// handler; throws script::Error on a Lua error. AbortCall undoes BeginCall.
void FinishCall(Host& host, int base, int nargs);
void AbortCall(Host& host, int base);

template <class T>
std::shared_ptr<void> ShareOwner(const void* owner) {
    return *static_cast<const std::shared_ptr<T>*>(owner);
}

template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {
    using Element = T;
};

template <class A>
void PushOne(Host& host, const A& a) {
    using B = std::remove_cv_t<std::remove_reference_t<A>>;
    if constexpr (std::is_same_v<B, bool>) {
        PushArg(host, a);
    } else if constexpr (std::is_integral_v<B> && sizeof(B) == 8) {
        PushWide(host, static_cast<uint64_t>(a), std::is_unsigned_v<B>);
    } else if constexpr (std::is_arithmetic_v<B>) {
        PushArg(host, static_cast<double>(a));
    } else if constexpr (std::is_base_of_v<Ref, B>) {
        PushArg(host, static_cast<const Ref&>(a));
    } else if constexpr (IsSharedPtr<B>::value) {
        using T = typename IsSharedPtr<B>::Element;
        if (!a)
            PushArg(host, Value());
        else
            PushSharedArg(host, TypeTag<T>(), const_cast<std::remove_cv_t<T>*>(a.get()), &a, &ShareOwner<T>);
    } else {
        PushArg(host, Value(a));
    }
}

}  // namespace detail

// Many calls in a row (a frame's timers, tweens, listeners): the error handler is pushed
// once for all of them instead of once per call. Lives on the native stack around the calls;
// the calls made meanwhile leave it in place. Does nothing without a host.
//
// Run calls a function straight under the batch's handler: the function is pushed, then its
// arguments, then one protected call, and nothing else. It is for the code that made the
// batch, in the same native frame (a loop over a step's callbacks); anywhere else, Usable()
// says whether the innermost batch may be used from where the caller stands.
class CallBatch {
public:
    explicit CallBatch(Host* host = nullptr);  // nullptr: the current host
    ~CallBatch();
    CallBatch(const CallBatch&) = delete;
    CallBatch& operator=(const CallBatch&) = delete;

    // Calls fn with the arguments and drops its results; a Lua error becomes script::Error,
    // as with Function::Run. A function of another host (or none) goes through Function::Run.
    void Run(const Function& fn) const {
        if (!Owns(fn)) return fn.Run();
        Call(fn.data_->ref);
    }
    void Run(const Function& fn, double a) const {
        if (!Owns(fn)) return fn.Run(a);
        Call(fn.data_->ref, a);
    }
    void Run(const Function& fn, const Ref& a) const {
        if (!Owns(fn)) return fn.Run(a);
        Call(fn.data_->ref, a);
    }

    // The innermost batch alive on this thread when a call made here would find the stack
    // as the batch left it (its handler on top, in this very Lua frame); null otherwise.
    static const CallBatch* Usable();

private:
    bool Owns(const Ref& fn) const { return fn.data_ && fn.data_->state.get() == state_.get() && state_ && state_->L; }
    // The function in the registry under `ref`, with its argument, in one protected call.
    void Call(int ref) const;
    void Call(int ref, double a) const;
    void Call(int ref, const Ref& a) const;
    void Finish(int rc) const;

    std::shared_ptr<detail::HostState> state_;
    int base_ = 0;
    CallBatch* outer_ = nullptr;
    static thread_local CallBatch* innermost_;
};

inline Value Function::CallValues(const std::vector<Value>& args) const { return CallValues(args.data(), args.size()); }

template <class... A>
Value Function::Call(A&&... args) const {
    if constexpr (sizeof...(A) == 0) {
        return CallValues(nullptr, 0);
    } else {
        const Value values[] = {Value(std::forward<A>(args))...};  // on the stack: no allocation
        return CallValues(values, sizeof...(A));
    }
}

template <class... A>
void Function::Run(A&&... args) const {
    Host* h = host();
    if (!h) return;
    const int base = detail::BeginCall(*h, *this);
    try {
        (detail::PushOne(*h, args), ...);
    } catch (...) {
        detail::AbortCall(*h, base);
        throw;
    }
    detail::FinishCall(*h, base, static_cast<int>(sizeof...(A)));
}

}  // namespace vandra::script
