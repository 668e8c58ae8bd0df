#pragma once
// Simulated input for tests and headless runs: clicks, touches, drags, keys and text, aimed
// at an object path or a screen point (pixels). Paths name objects from the root by their
// names, separated by "/"; "[i]" is the child at index i ("Main/list/[3]/title").
#include <optional>
#include <string>

#include "engine/Input.h"
#include "engine/Math.h"

namespace vandra::ui {

class GObject;

class InputSimulator {
public:
    static GObject* Find(const std::string& path);
    // The screen point at the centre of an object (null when it does not exist).
    static std::optional<engine::Vector2> CenterOf(const std::string& path);
    static std::optional<engine::Vector2> CenterOf(const GObject& object);

    // Press and release at one point: begin, end, and the click the root makes of them.
    static void Click(engine::Vector2 screen, int button = 0);
    static bool ClickPath(const std::string& path, int button = 0);
    static void TouchBegin(engine::Vector2 screen, int touchId = 0);
    static void TouchMove(engine::Vector2 screen, int touchId = 0);
    static void TouchEnd(engine::Vector2 screen, int touchId = 0);
    // Press at `from`, move in `steps` even steps to `to`, release there.
    static void Drag(engine::Vector2 from, engine::Vector2 to, int steps = 4);
    // The mouse wheel over a screen point, in notches (dy > 0: away from the user).
    static void Wheel(engine::Vector2 screen, float dx, float dy);
    // A key: to the focused object, and to the engine's key input for this frame. Names may carry
    // modifiers, "Shift+" and "Ctrl+" ("Shift+Left", "Ctrl+V").
    static void Key(engine::KeyCode key);
    static bool Key(const std::string& keyName);
    static void Text(const std::string& text);
    // An input method's composition in progress (empty: none); `cursor` in characters.
    static void Compose(const std::string& text, int cursor);

    static std::optional<engine::KeyCode> KeyByName(const std::string& name);
    // A key name without its modifiers ("Shift+Ctrl+Left" -> "Left").
    static std::string BaseKey(const std::string& name);
};

}  // namespace vandra::ui
