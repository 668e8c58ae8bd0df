/*
 * Passes control between a task and the one it awaits, and records what a suspended task waits
 * for. A child's end resumes the parent kept as its continuation, which rethrows the child's
 * error.
 */
#include "engine/Task.h"

#include "engine/Runtime.h"

namespace vandra::engine {

std::coroutine_handle<> Task::FinalAwaiter::await_suspend(Handle h) noexcept {
    if (auto parent = h.promise().continuation) return parent;
    // Without an awaiting task, control returns to whoever resumed this one.
    return std::noop_coroutine();
}

std::coroutine_handle<> Task::ChildAwaiter::await_suspend(Handle parent) noexcept {
    auto& pp = parent.promise();
    auto& cp = child.promise();
    // Set before the child runs, as its own waits read the clocks through it.
    cp.runtime = pp.runtime;
    cp.continuation = parent;
    pp.wait = WaitKind::Child;
    pp.child = child;
    return child;  // start the child now
}

void Task::ChildAwaiter::await_resume() {
    if (!child) return;
    // The awaiting task may have been resumed by the child's end: forget the child.
    if (auto parent = child.promise().continuation) {
        parent.promise().wait = WaitKind::None;
        parent.promise().child = {};
    }
    if (child.promise().error) std::rethrow_exception(child.promise().error);
}

namespace detail {

void Suspend(Task::promise_type& p, WaitKind kind, double seconds) {
    p.wait = kind;
    p.pred = nullptr;
    const Time& t = p.runtime ? p.runtime->GetTime() : Time{};
    p.frame = t.frameCount;
    // The deadline is absolute: 0.5 seconds asked at time 2.0 gives 2.5.
    if (kind == WaitKind::GameTime) p.until = t.time + seconds;
    if (kind == WaitKind::Realtime) p.until = t.realtimeSinceStartup + seconds;
}

}  // namespace detail
}  // namespace vandra::engine
