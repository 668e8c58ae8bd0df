#pragma once
// Answers that a platform stand-in sends "a few frames later", on the main thread, the way
// a device's SDK callbacks arrive: each queued step runs in the frame it falls due.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vandra::engine {
class Runtime;
}

namespace vandra::engine::platform {

class PlatformAnswers {
public:
    // Polled by the runtime from the first Later on.
    explicit PlatformAnswers(Runtime& runtime) : runtime_(runtime) {}
    void Later(int frames, std::function<void()> step);
    size_t pending() const { return queue_.size(); }
    // Runs every step whose frame has come (steps queued by a step wait for their own frame).
    void RunDue();

private:
    struct Entry {
        int64_t due;
        std::function<void()> step;
    };
    Runtime& runtime_;
    std::vector<Entry> queue_;
    bool polled_ = false;
};

// Sends `method(text)` to the components of the active scene object named `object`
// (the way a device's SDK answers a named object); false when nothing took it.
bool SendMessage(Runtime& runtime, const std::string& object, const std::string& method, const std::string& text);

}  // namespace vandra::engine::platform
