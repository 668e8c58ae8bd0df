#pragma once
// Stepwise tasks: C++20 coroutines that the runtime resumes once per frame.
//
//   engine::Task Load() {
//       co_await engine::NextFrame{};
//       co_await engine::WaitSeconds{0.5};   // game time
//       co_await OtherTask();                // runs now; we resume in the frame it ends
//   }
//
// A task is owned by the component that started it and stops with it.
//
// g++ 12 destroys some temporaries of a co_await expression twice. Keep temporaries that own
// memory out of the expression: name a capturing lambda first,
//     auto done = [request] { return request->IsDone(); };
//     co_await engine::WaitUntil{done};
// (lambdas that capture only by reference, and awaited tasks, are fine).
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace vandra::engine {

class Runtime;

enum class WaitKind { None, NextFrame, GameTime, Realtime, EndOfFrame, Until, Child };

class Task {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle h) noexcept;
        void await_resume() const noexcept {}
    };

    struct promise_type {
        Runtime* runtime = nullptr;
        WaitKind wait = WaitKind::None;
        double until = 0;
        int64_t frame = 0;  // frame in which the task suspended
        std::function<bool()> pred;
        Handle child;         // the task this one awaits
        Handle continuation;  // the task awaiting this one
        std::exception_ptr error;

        Task get_return_object() { return Task(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };

    Task() = default;
    explicit Task(Handle h) : h_(h) {}
    Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    // Written to be harmless when run twice on the same object: g++ 12 may destroy a
    // temporary awaited in a co_await expression twice.
    ~Task() {
        if (h_) h_.destroy();
        h_ = {};
    }

    bool Valid() const { return static_cast<bool>(h_); }
    bool Done() const { return !h_ || h_.done(); }
    Handle Release() { return std::exchange(h_, {}); }

    // Awaiting a task starts it at once; the awaiting task resumes in the frame it ends.
    struct ChildAwaiter {
        Handle child;
        bool await_ready() const noexcept { return !child || child.done(); }
        std::coroutine_handle<> await_suspend(Handle parent) noexcept;
        void await_resume();
    };
    ChildAwaiter operator co_await() & { return ChildAwaiter{h_}; }
    ChildAwaiter operator co_await() && { return ChildAwaiter{h_}; }

private:
    Handle h_;
};

namespace detail {
// Records the wait on the suspending task; the runtime checks it once per frame.
void Suspend(Task::promise_type& p, WaitKind kind, double seconds);
}  // namespace detail

template <WaitKind K>
struct SimpleWait {
    double seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const noexcept { detail::Suspend(h.promise(), K, seconds); }
    void await_resume() const noexcept {}
};

struct NextFrame : SimpleWait<WaitKind::NextFrame> {};
struct EndOfFrame : SimpleWait<WaitKind::EndOfFrame> {};
struct WaitSeconds : SimpleWait<WaitKind::GameTime> {
    explicit WaitSeconds(double s) { seconds = s; }
};
struct WaitRealtime : SimpleWait<WaitKind::Realtime> {
    explicit WaitRealtime(double s) { seconds = s; }
};

// Resumes, from the next frame on, in the first frame the condition holds (polled each frame).
// The condition lives on the heap behind a plain pointer, so that a second destruction of the
// awaiter (a g++ 12 fault with temporaries in co_await) finds nothing left to free.
class WaitUntil {
public:
    template <class F>
    explicit WaitUntil(F&& pred) : pred_(new std::function<bool()>(std::forward<F>(pred))) {}
    WaitUntil(const WaitUntil&) = delete;
    WaitUntil& operator=(const WaitUntil&) = delete;
    ~WaitUntil() {
        delete pred_;
        pred_ = nullptr;
    }
    bool await_ready() const { return false; }
    void await_suspend(Task::Handle h) {
        detail::Suspend(h.promise(), WaitKind::Until, 0);
        if (pred_) h.promise().pred = std::move(*pred_);
        delete pred_;
        pred_ = nullptr;
    }
    void await_resume() const noexcept {}

private:
    std::function<bool()>* pred_;
};

}  // namespace vandra::engine
