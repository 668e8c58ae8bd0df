#pragma once
// A small script of input actions for headless runs (`vandra run --input FILE`): one action
// per line, "<frame> <action> <arguments>"; blank lines and lines starting with '#' are skipped.
// Targets are an object path (see InputSimulator) or a screen point "x,y" in pixels.
//
//   10 click Main/n4/n8          click the object's centre (or a point: 10 click 375,600)
//   11 rightclick 100,200
//   20 drag Main/list 300,400    press on the target, move to the point over four frames, release
//   30 down 100,200              touch begin / move / end at a point or target
//   31 move 100,300
//   32 up 100,300
//   40 key Escape                Escape, Return, Space, Backspace, Tab, Up, Down, Left, Right, F1
//   41 text 你好                  the rest of the line goes to the focused text input
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Runtime;
}

namespace ui {

struct InputAction {
    long frame = 0;
    std::string action;  // click, rightclick, down, move, up, key, text
    std::string target;  // path or "x,y"
    std::string text;    // key name or text
    int line = 0;
};

class InputScript {
public:
    // Throws std::invalid_argument naming the line for a malformed script.
    static InputScript Parse(const std::string& text);
    static InputScript Load(const std::string& path);

    const std::vector<InputAction>& actions() const { return actions_; }
    // Runs each action in the frame it names (the runtime's frame count), in order. Actions
    // whose target does not exist are skipped with a warning.
    void Play(engine::Runtime& runtime) const;
    // Runs one action now.
    static void Run(const InputAction& action);

private:
    std::vector<InputAction> actions_;
};

}  // namespace ui
