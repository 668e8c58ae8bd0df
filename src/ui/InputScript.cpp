/*
 * Reads a text script into input actions sorted by frame, then plays them through the input
 * simulator as the runtime reaches those frames. Parse rejects a malformed line with its number
 * and splits a drag into a press, moves and a release. Play registers a poller that hands due
 * actions to Run. Targets given as paths are looked up only there, so an object may appear after
 * the script was read; one still missing is logged and skipped.
 */
#include "ui/InputScript.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "ui/GRoot.h"
#include "ui/InputSimulator.h"

namespace vandra::ui {

namespace {

// Stripping the carriage return lets scripts with Windows line ends parse alike.
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Both halves must be numbers to their last character: "10,20" passes, while "10px,20" stops after
// 2 of 4 characters and fails. `out` is written only on success.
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

// Coordinates win over paths: only a target that does not parse as a point is looked up as an
// object.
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
    // Holds a reference to the line counter, so each failure reports the line being read at that
    // moment.
    struct {
        const int& line;
        [[noreturn]] void operator()(const std::string& why) const {
            throw std::invalid_argument("input script line " + std::to_string(line) + ": " + why);
        }
    } fail{lineNo};
    while (std::getline(in, raw)) {
        ++lineNo;
        std::string line = Trim(raw);
        // Skipped lines have already been counted, so reported numbers match the file.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream head(line);
        std::string frameText, action;
        // A line with only a frame leaves `action` empty and ends in the unknown action error.
        head >> frameText >> action;
        InputAction a;
        a.line = lineNo;
        const std::string frameRule = "the frame must be a number from 0 to " + std::to_string(MAX_FRAME);
        try {
            size_t used = 0;
            a.frame = std::stol(frameText, &used);
            // The `used` test rejects "12x", which stol would read as 12. What fail throws is
            // itself a logic_error, so the handler below catches it and throws the same message
            // again.
            if (used != frameText.size() || a.frame < 0 || a.frame > MAX_FRAME) fail(frameRule);
        } catch (const std::logic_error&) {
            fail(frameRule);
        }
        std::string rest;
        // The remainder keeps its inner spaces for actions that take free text; the others use the
        // split words.
        std::getline(head, rest);
        rest = Trim(rest);
        a.action = action;
        std::istringstream args(rest);
        std::vector<std::string> words;
        for (std::string w; args >> w;) words.push_back(w);
        engine::Vector2 p;
        // A missing id means touch 0. The call to fail stands after the try block, because inside
        // it the catch would swallow the error; "-1" and "2x" both end there.
        auto touchId = [&](size_t i) {
            if (words.size() <= i) return 0;
            try {
                size_t used = 0;
                int id = std::stoi(words[i], &used);
                if (used == words[i].size() && id >= 0) return id;
            } catch (const std::exception&) {}
            fail("a touch id must be a number >= 0");
            return 0;
        };
        if (action == "click" || action == "rightclick") {
            if (words.size() != 1) fail(action + " needs one target (a path or x,y)");
            a.target = words[0];
            script.actions_.push_back(a);
        } else if (action == "touch") {
            if (words.size() < 2 || words.size() > 3 ||
                (words[0] != "down" && words[0] != "move" && words[0] != "up") || !ParsePoint(words[1], p))
                fail("touch needs down, move or up, a point x,y and an optional touch id");
            // Stored under the plain name, so Run treats "touch down" and "down" alike. Unlike
            // those, touch accepts only a point, not a path.
            a.action = words[0];
            a.target = words[1];
            a.touchId = touchId(2);
            script.actions_.push_back(a);
        } else if (action == "down" || action == "move" || action == "up") {
            if (words.size() < 1 || words.size() > 2)
                fail(action + " needs a target (a path or x,y) and an optional touch id");
            a.target = words[0];
            a.touchId = touchId(1);
            script.actions_.push_back(a);
        } else if (action == "drag") {
            engine::Vector2 d;
            if (words.size() < 2 || words.size() > 3 || !ParsePoint(words[1], d))
                fail("drag needs a target, a distance dx,dy and an optional number of frames");
            int frames = 10;
            if (words.size() == 3) {
                const std::string rule = "drag frames must be a number from 1 to " + std::to_string(MAX_DRAG_FRAMES);
                try {
                    size_t used = 0;
                    frames = std::stoi(words[2], &used);
                    if (used != words[2].size() || frames < 1 || frames > MAX_DRAG_FRAMES) fail(rule);
                } catch (const std::logic_error&) {
                    fail(rule);
                }
            }
            // Press, one move per frame, release in the frame after the last move.
            InputAction down = a;
            down.action = "down";
            down.target = words[0];
            script.actions_.push_back(down);
            // "5 drag box 100,0 4" presses in frame 5, moves in frames 6 to 9 by 25, 50, 75 and
            // 100 in total, and releases in frame 10. Each move carries the whole distance and its
            // step, not an increment.
            for (int i = 1; i <= frames; ++i) {
                InputAction move = a;
                move.action = "dragmove";
                move.frame = a.frame + i;
                move.dx = d.x;
                move.dy = d.y;
                move.step = i;
                move.steps = frames;
                script.actions_.push_back(move);
            }
            InputAction up = a;
            up.action = "dragup";
            up.frame = a.frame + frames + 1;
            up.dx = d.x;
            up.dy = d.y;
            script.actions_.push_back(up);
        } else if (action == "wheel") {
            // Notches: "-3" turns the wheel three towards the user (down the content), "2,0" two right.
            const std::string rule = "wheel needs a target and the notches dy (or dx,dy)";
            if (words.size() != 2) fail(rule);
            engine::Vector2 d;
            // "-3" has no comma, so it fails as a point and is read as dy alone, with dx 0.
            if (!ParsePoint(words[1], d)) {
                try {
                    size_t used = 0;
                    d = {0, std::stof(words[1], &used)};
                    if (used != words[1].size()) fail(rule);
                } catch (const std::logic_error&) {
                    fail(rule);
                }
            }
            // stof accepts "nan" and "inf". NaN would slip through the range comparisons, which
            // are false for it, so finiteness is tested first.
            if (!std::isfinite(d.x) || !std::isfinite(d.y) || std::abs(d.x) > MAX_WHEEL_NOTCHES ||
                std::abs(d.y) > MAX_WHEEL_NOTCHES)
                fail("wheel notches must be numbers from -" + std::to_string(MAX_WHEEL_NOTCHES) + " to " +
                     std::to_string(MAX_WHEEL_NOTCHES));
            a.target = words[0];
            a.dx = d.x;
            a.dy = d.y;
            script.actions_.push_back(a);
        } else if (action == "key") {
            if (rest.empty()) fail("key needs a key name");
            // Checked while parsing, so a misspelt name stops the script before any input is sent.
            // A base of one byte passes even without an entry among the names.
            std::string base = InputSimulator::BaseKey(rest);
            if (!InputSimulator::KeyByName(base) && base.size() != 1) fail("unknown key " + rest);
            a.text = rest;
            script.actions_.push_back(a);
        } else if (action == "text") {
            if (rest.empty()) fail("text needs the text to type");
            a.text = rest;
            script.actions_.push_back(a);
        } else if (action == "compose") {
            // The rest of the line is the composition, its caret at its end; none ends it.
            a.text = rest;
            script.actions_.push_back(a);
        } else if (action == "clipboard") {
            // An empty remainder is allowed and writes an empty string to the clipboard.
            a.text = rest;
            script.actions_.push_back(a);
        } else {
            fail("unknown action \"" + action +
                 "\" (click, rightclick, drag, touch, wheel, key, text, compose, clipboard)");
        }
    }
    // A drag adds actions for later frames, so the list can be out of order even when the script's
    // lines are not. A stable sort keeps script order within a frame, which a press and release in
    // the same frame depend on.
    std::stable_sort(script.actions_.begin(), script.actions_.end(),
                     [](const InputAction& x, const InputAction& y) { return x.frame < y.frame; });
    return script;
}

InputScript InputScript::Load(const std::string& path) {
    // Binary mode passes the bytes on unchanged; Parse copes with the line ends.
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
    if (a.action == "compose") {
        size_t chars = 0;
        // The simulator takes the cursor in characters, so bytes that continue a character are not
        // counted: C3 A9 adds 1.
        for (unsigned char c : a.text) chars += (c & 0xC0) != 0x80;
        InputSimulator::Compose(a.text, int(chars));
        return;
    }
    if (a.action == "clipboard") {
        GRoot::inst().WriteClipboard(a.text);
        return;
    }
    // A drag keeps the point it pressed at: later moves go from there, even when the target
    // itself moves along.
    static engine::Vector2 pressedAt;
    // Handled before the lookup below, so a drag goes on even if its target disappears after the
    // press.
    if (a.action == "dragmove" || a.action == "dragup") {
        // The cast avoids integer division: step 1 of 4 gives 0.25 instead of 0. The release uses
        // the full distance, where the last move ended.
        float t = a.action == "dragup" ? 1.f : static_cast<float>(a.step) / a.steps;
        engine::Vector2 p{pressedAt.x + a.dx * t, pressedAt.y + a.dy * t};
        if (a.action == "dragup")
            InputSimulator::TouchEnd(p, a.touchId);
        else
            InputSimulator::TouchMove(p, a.touchId);
        return;
    }
    auto p = Resolve(a.target);
    // A missing object costs only this action; the rest of the script still plays.
    if (!p) return skip("no object " + a.target);
    if (a.action == "click")
        InputSimulator::Click(*p);
    else if (a.action == "rightclick")
        InputSimulator::Click(*p, 1);
    else if (a.action == "wheel")
        InputSimulator::Wheel(*p, a.dx, a.dy);
    else if (a.action == "down") {
        // Stored before the press is sent, as the start point for drag moves.
        pressedAt = *p;
        InputSimulator::TouchBegin(*p, a.touchId);
    } else if (a.action == "move")
        InputSimulator::TouchMove(*p, a.touchId);
    else if (a.action == "up")
        InputSimulator::TouchEnd(*p, a.touchId);
}

void InputScript::Play(engine::Runtime& runtime) const {
    // The poller owns this copy, so the script object may be destroyed once Play returns.
    auto actions = std::make_shared<std::vector<InputAction>>(actions_);
    auto next = std::make_shared<size_t>(0);
    engine::Runtime* rt = &runtime;
    // The id is known only after AddPoller returns, yet the callback needs it to remove itself; a
    // shared slot lets it be filled in afterwards.
    auto id = std::make_shared<int>(0);
    *id = runtime.AddPoller([rt, actions, next, id]() {
        // Frames are the runtime's own count, not counted from the call to Play. Actions whose
        // frame has already passed run together, in order, on the first poll.
        long frame = static_cast<long>(rt->GetTime().frameCount);
        while (*next < actions->size() && (*actions)[*next].frame <= frame) Run((*actions)[(*next)++]);
        // The poller removes itself after the last action; an empty script does so on its first
        // poll.
        if (*next >= actions->size()) rt->RemovePoller(*id);
    });
}

}  // namespace vandra::ui
