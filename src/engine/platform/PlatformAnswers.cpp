/*
 * Queues steps by frame number and runs them from a poller that the first Later adds. SendMessage
 * is independent of that queue and delivers at once.
 */
#include "engine/platform/PlatformAnswers.h"

#include "engine/Runtime.h"

namespace vandra::engine::platform {

void PlatformAnswers::Later(int frames, std::function<void()> step) {
    if (!polled_) {
        polled_ = true;
        runtime_.AddPoller([this] { RunDue(); });
    }
    // The earliest due frame is the next one: Later(0) in frame 10 falls due in frame 11.
    queue_.push_back({runtime_.GetTime().frameCount + (frames < 1 ? 1 : frames), std::move(step)});
}

void PlatformAnswers::RunDue() {
    const int64_t now = runtime_.GetTime().frameCount;
    // Due steps leave the queue before any runs, since a step may call Later and change queue_.
    std::vector<Entry> due;
    for (auto it = queue_.begin(); it != queue_.end();) {
        if (it->due <= now) {
            due.push_back(std::move(*it));
            it = queue_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& e : due) e.step();
}

bool SendMessage(Runtime& runtime, const std::string& object, const std::string& method, const std::string& text) {
    SceneObject* target = runtime.Find(object);
    if (!target) return false;
    bool taken = false;
    auto components = target->components();  // a handler may add or remove components
    // The |= keeps calling the remaining components after one has taken the message.
    for (auto& c : components) taken |= c->ReceiveMessage(method, text);
    return taken;
}

}  // namespace vandra::engine::platform
