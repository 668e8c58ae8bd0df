#pragma once
// A small script of input actions for headless runs (`vandra run --input FILE`): one action
// per line, "<frame> <action> <arguments>"; blank lines and lines starting with '#' are skipped.
// An action runs in the frame whose frame count it names. Targets are an object path (see
// InputSimulator: names from the root joined by "/") or a screen point "x,y" in pixels.
//
//   10 click Main/btnStart          click the object's centre (or a point: 10 click 375,600)
//   11 rightclick 100,200
//   20 drag Main/list 0,-300 [10]   press on the target, move by dx,dy over 10 frames (default), release
//   30 touch down 100,200 [ID]      touch begin / move / end at a point (touch id 0 by default)
//   31 touch move 100,300
//   32 touch up 100,300
//   35 wheel Main/list -3            turn the mouse wheel over the target: three notches towards
//                                   the user (down the content); "2,0" is two to the right
//   40 key Escape                   Escape, Return, Space, Backspace, Delete, Tab, Up, Down, Left,
//                                   Right, Home, End, F1 or a letter, after "Shift+" and "Ctrl+"
//                                   as held (42 key Shift+Left, 43 key Ctrl+C)
//   41 text 你好                     the rest of the line goes to the focused text input
//   44 compose にほ                  an input method's composition, shown at the caret (empty: none)
//   45 clipboard some text          what the clipboard holds (the root's own, headless)
#include <memory>
#include <string>
#include <vector>

namespace vandra::engine {
class Runtime;
}

namespace vandra::ui {

struct InputAction {
    long frame = 0;
    std::string action;  // click, rightclick, wheel, down, move, up, key, text, compose, clipboard
    std::string target;  // path or "x,y"
    std::string text;    // key name or text
    int touchId = 0;
    // A drag's move: the press point plus step/steps of (dx, dy); a wheel's notches.
    float dx = 0, dy = 0;
    int step = 0, steps = 0;
    int line = 0;
};

class InputScript {
public:
    // The last frame an action may name (over a year at 60 frames a second), and the most
    // frames one drag may last (ten minutes at 60 frames a second).
    static constexpr long MAX_FRAME = 2147483647;
    static constexpr int MAX_DRAG_FRAMES = 36000;
    // The most notches one wheel action may turn.
    static constexpr int MAX_WHEEL_NOTCHES = 1000;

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

}  // namespace vandra::ui
