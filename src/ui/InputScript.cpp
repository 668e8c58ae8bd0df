#include "ui/InputScript.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "ui/InputSimulator.h"

namespace ui {

namespace {

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

bool ParsePoint(const std::string& s, engine::Vector2& out) {
    size_t comma = s.find(',');
    if (comma == std::string::npos) return false;
    try {
        size_t used = 0;
        float x = std::stof(s.substr(0, comma), &used);
        if (used != comma) return false;
        std::string ys = s.substr(comma + 1);
        float y = std::stof(ys, &used);
        if (used != ys.size()) return false;
        out = {x, y};
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<engine::Vector2> Resolve(const std::string& target) {
    engine::Vector2 p;
    if (ParsePoint(target, p)) return p;
    return InputSimulator::CenterOf(target);
}

}  // namespace

InputScript InputScript::Parse(const std::string& text) {
    InputScript script;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    auto fail = [&](const std::string& why) {
        throw std::invalid_argument("input script line " + std::to_string(lineNo) + ": " + why);
    };
    while (std::getline(in, raw)) {
        ++lineNo;
        std::string line = Trim(raw);
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string frameText, action;
        words >> frameText >> action;
        InputAction a;
        a.line = lineNo;
        try {
            size_t used = 0;
            a.frame = std::stol(frameText, &used);
            if (used != frameText.size() || a.frame < 0) fail("the frame must be a number >= 0");
        } catch (const std::invalid_argument&) {
            fail("the frame must be a number >= 0");
        } catch (const std::out_of_range&) {
            fail("the frame must be a number >= 0");
        }
        std::string rest;
        std::getline(words, rest);
        rest = Trim(rest);
        a.action = action;
        if (action == "click" || action == "rightclick" || action == "down" || action == "move" || action == "up") {
            if (rest.empty() || rest.find(' ') != std::string::npos) fail(action + " needs one target (a path or x,y)");
            a.target = rest;
            script.actions_.push_back(a);
        } else if (action == "drag") {
            std::istringstream args(rest);
            std::string from, to, extra;
            args >> from >> to >> extra;
            engine::Vector2 p;
            if (from.empty() || !ParsePoint(to, p) || !extra.empty()) fail("drag needs a target and a point x,y");
            // Press, four moves on successive frames, release.
            InputAction down = a;
            down.action = "down";
            down.target = from;
            script.actions_.push_back(down);
            InputAction move = a;
            move.action = "dragmove";
            move.target = from;
            move.text = to;
            for (int i = 1; i <= 4; ++i) {
                move.frame = a.frame + i;
                move.text = to + "@" + std::to_string(i);
                script.actions_.push_back(move);
            }
            InputAction up = a;
            up.action = "up";
            up.frame = a.frame + 5;
            up.target = to;
            script.actions_.push_back(up);
        } else if (action == "key") {
            if (rest.empty()) fail("key needs a key name");
            if (!InputSimulator::KeyByName(rest) && rest.size() != 1) fail("unknown key " + rest);
            a.text = rest;
            script.actions_.push_back(a);
        } else if (action == "text") {
            if (rest.empty()) fail("text needs the text to type");
            a.text = rest;
            script.actions_.push_back(a);
        } else {
            fail("unknown action \"" + action + "\" (click, rightclick, drag, down, move, up, key, text)");
        }
    }
    std::stable_sort(script.actions_.begin(), script.actions_.end(),
                     [](const InputAction& x, const InputAction& y) { return x.frame < y.frame; });
    return script;
}

InputScript InputScript::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::invalid_argument("cannot read the input script " + path);
    std::stringstream ss;
    ss << in.rdbuf();
    return Parse(ss.str());
}

void InputScript::Run(const InputAction& a) {
    auto skip = [&](const std::string& why) {
        engine::Log::Warning("input script line " + std::to_string(a.line) + ": " + why + ", skipped");
    };
    if (a.action == "key") {
        InputSimulator::Key(a.text);
        return;
    }
    if (a.action == "text") {
        InputSimulator::Text(a.text);
        return;
    }
    if (a.action == "dragmove") {
        // "x,y@i": step i of 4 from where the press was to x,y.
        size_t at = a.text.find('@');
        engine::Vector2 to;
        ParsePoint(a.text.substr(0, at), to);
        int step = std::stoi(a.text.substr(at + 1));
        auto from = Resolve(a.target);
        if (!from) return skip("no object " + a.target);
        // The press point was where the target was when pressed: keep moving from there.
        static thread_local engine::Vector2 pressed;
        if (step == 1) pressed = *from;
        float t = step / 4.f;
        InputSimulator::TouchMove({pressed.x + (to.x - pressed.x) * t, pressed.y + (to.y - pressed.y) * t});
        return;
    }
    auto p = Resolve(a.target);
    if (!p) return skip("no object " + a.target);
    if (a.action == "click") InputSimulator::Click(*p);
    else if (a.action == "rightclick") InputSimulator::Click(*p, 1);
    else if (a.action == "down") InputSimulator::TouchBegin(*p);
    else if (a.action == "move") InputSimulator::TouchMove(*p);
    else if (a.action == "up") InputSimulator::TouchEnd(*p);
}

void InputScript::Play(engine::Runtime& runtime) const {
    auto actions = std::make_shared<std::vector<InputAction>>(actions_);
    auto next = std::make_shared<size_t>(0);
    engine::Runtime* rt = &runtime;
    auto id = std::make_shared<int>(0);
    *id = runtime.AddPoller([rt, actions, next, id]() {
        long frame = static_cast<long>(rt->GetTime().frameCount);
        while (*next < actions->size() && (*actions)[*next].frame <= frame) Run((*actions)[(*next)++]);
        if (*next >= actions->size()) rt->RemovePoller(*id);
    });
}

}  // namespace ui
