/*
 * Turns simulated clicks, touches, drags, wheel turns, keys and text into calls on the one GRoot,
 * where path lookups start too. Clicks and drags are built from the root's touch begin, move and
 * end, in that order and all before the call returns. CenterOf gets the screen point for them from
 * an object's middle by way of root coordinates. Named keys lose their modifiers, are looked up in
 * a table, then go to the current runtime's input, if there is one, and to the root.
 */
#include "ui/InputSimulator.h"

#include <cstdlib>

#include "engine/Runtime.h"
#include "ui/GRoot.h"

namespace vandra::ui {

// Walks down from the root, one child per part. Empty parts are skipped, so "/Main//list" finds
// what "Main/list" does; an empty path ends at the root itself, which is reported as null. A part
// below an object that is no GComponent gives null too.
GObject* InputSimulator::Find(const std::string& path) {
    GObject* current = &GRoot::inst();
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        start = slash == std::string::npos ? path.size() + 1 : slash + 1;
        if (part.empty()) continue;
        auto* com = dynamic_cast<GComponent*>(current);
        if (!com) return nullptr;
        if (part.size() > 2 && part.front() == '[' && part.back() == ']') {
            char* end = nullptr;
            long index = std::strtol(part.c_str() + 1, &end, 10);
            // The number has to run right up to the closing bracket: "[3]" is index 3, "[3x]"
            // gives null.
            if (end != part.c_str() + part.size() - 1) return nullptr;
            current = com->GetChildAt(static_cast<int>(index));
        } else {
            current = com->GetChild(part);
        }
        if (!current) return nullptr;
    }
    return current == &GRoot::inst() ? nullptr : current;
}

std::optional<engine::Vector2> InputSimulator::CenterOf(const GObject& object) {
    engine::Vector2 p = object.LocalToRoot({object.width() / 2, object.height() / 2});
    return GRoot::inst().RootToScreen(p);
}

std::optional<engine::Vector2> InputSimulator::CenterOf(const std::string& path) {
    GObject* o = Find(path);
    if (!o) return std::nullopt;
    return CenterOf(*o);
}

void InputSimulator::Click(engine::Vector2 screen, int button) {
    GRoot& root = GRoot::inst();
    root.TouchBegin(screen, 0, button);
    root.TouchEnd(screen, 0);
}

bool InputSimulator::ClickPath(const std::string& path, int button) {
    auto p = CenterOf(path);
    if (!p) return false;
    Click(*p, button);
    return true;
}

void InputSimulator::TouchBegin(engine::Vector2 screen, int touchId) { GRoot::inst().TouchBegin(screen, touchId); }
void InputSimulator::TouchMove(engine::Vector2 screen, int touchId) { GRoot::inst().TouchMove(screen, touchId); }
void InputSimulator::TouchEnd(engine::Vector2 screen, int touchId) { GRoot::inst().TouchEnd(screen, touchId); }

void InputSimulator::Drag(engine::Vector2 from, engine::Vector2 to, int steps) {
    GRoot& root = GRoot::inst();
    root.TouchBegin(from);
    // Zero or negative steps still make one move. From x 100 to 200 in 4 steps the moves are at
    // 125, 150, 175 and 200, so the last is at the release point.
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i) {
        float t = static_cast<float>(i) / steps;
        root.TouchMove({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
    root.TouchEnd(to);
}

void InputSimulator::Wheel(engine::Vector2 screen, float dx, float dy) { GRoot::inst().Wheel(screen, dx, dy); }

std::optional<engine::KeyCode> InputSimulator::KeyByName(const std::string& name) {
    using engine::KeyCode;
    static const std::pair<const char*, KeyCode> keys[] = {
        {"Escape", KeyCode::Escape},
        {"Return", KeyCode::Return},
        {"Enter", KeyCode::Return},
        {"Space", KeyCode::Space},
        {"Backspace", KeyCode::Backspace},
        {"Tab", KeyCode::Tab},
        {"Up", KeyCode::UpArrow},
        {"Down", KeyCode::DownArrow},
        {"Left", KeyCode::LeftArrow},
        {"Right", KeyCode::RightArrow},
        {"F1", KeyCode::F1},
        {"Home", KeyCode::Home},
        {"End", KeyCode::End},
        {"Delete", KeyCode::Delete},
    };
    for (auto& [n, k] : keys)
        if (name == n) return k;
    return std::nullopt;
}

std::string InputSimulator::BaseKey(const std::string& name) {
    std::string key = name;
    for (bool more = true; more;) {
        more = false;
        for (const char* prefix : {"Shift+", "Ctrl+"}) {
            size_t n = std::char_traits<char>::length(prefix);
            // A prefix is cut when something follows it, so "Shift+" alone stays whole. Repeating
            // the pass takes modifiers in either order: "Ctrl+Shift+Left" becomes "Shift+Left",
            // then "Left".
            if (key.size() > n && key.compare(0, n, prefix) == 0) {
                key = key.substr(n);
                more = true;
            }
        }
    }
    return key;
}

void InputSimulator::Key(engine::KeyCode key) {
    if (auto* rt = engine::Runtime::Current()) rt->GetInput().PressKey(key);
    GRoot::inst().KeyDown(key);
}

bool InputSimulator::Key(const std::string& keyName) {
    auto key = KeyByName(BaseKey(keyName));
    if (key) {
        if (auto* rt = engine::Runtime::Current()) rt->GetInput().PressKey(*key);
    }
    // A name outside the table, such as the "C" of "Ctrl+C", still reaches the root, as None with
    // the full name. False then means that no key code was found, not that nothing was sent.
    GRoot::inst().KeyDown(key.value_or(engine::KeyCode::None), keyName);
    return key.has_value();
}

void InputSimulator::Text(const std::string& text) { GRoot::inst().InputText(text); }

void InputSimulator::Compose(const std::string& text, int cursor) { GRoot::inst().InputComposition(text, cursor); }

}  // namespace vandra::ui
