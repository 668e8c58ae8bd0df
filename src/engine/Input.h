#pragma once
// Per-frame key input. Headless runs and tests press keys by hand: a key pressed now is
// "down" during the next frame only.
#include <set>

namespace vandra::engine {

enum class KeyCode {
    None,
    Escape,
    Return,
    Space,
    Backspace,
    Tab,
    UpArrow,
    DownArrow,
    LeftArrow,
    RightArrow,
    F1,
    Home,
    End,
    Delete
};

class Input {
public:
    bool GetKeyDown(KeyCode key) const { return down_.count(key) > 0; }
    void PressKey(KeyCode key) { pending_.insert(key); }

    // Called by the runtime at the start of each frame.
    void BeginFrame() {
        down_.swap(pending_);
        pending_.clear();
    }

private:
    std::set<KeyCode> down_;
    std::set<KeyCode> pending_;
};

}  // namespace vandra::engine
