#pragma once
// The callback records of the UI facade's bindings. Each binding is one listener that owns
// its share of the script function: when the listener goes (cleared by a later binding,
// replaced, or with its object) the handle goes.
#include <exception>
#include <string>
#include <utility>

#include "engine/Log.h"
#include "script/Function.h"
#include "ui/EventDispatcher.h"
#include "uibridge/EventContextView.h"

namespace vandra::uibridge {

// A script error inside an event callback goes to the log; the event's dispatch goes on.
template <class F>
void Guarded(const char* what, F&& call) {
    try {
        call();
    } catch (const std::exception& e) {
        engine::Log::Error(std::string(what) + ": " + e.what());
    }
}

// Calls with no arguments.
inline ui::EventCallback Plain(script::Function fn) {
    return [fn = std::move(fn)](ui::EventContext&) {
        if (fn) Guarded("UI event", [&] { fn.Run(); });
    };
}

// Calls with the event context.
inline ui::EventCallback WithContext(script::Function fn) {
    return [fn = std::move(fn)](ui::EventContext& ctx) {
        if (!fn) return;
        Guarded("UI event", [&] { EventContextView::Pass(ctx, [&](const auto& view) { fn.Run(view); }); });
    };
}

// A binding that replaces: every earlier listener of the event goes first.
inline void Replace(ui::EventDispatcher& target, ui::EventType type, ui::EventCallback record) {
    target.ClearListeners(type);
    target.On(type, std::move(record));
}

}  // namespace vandra::uibridge
