#pragma once
// What a script function bound to a UI event gets as its event context: a view of the
// toolkit's record that is valid only during the call. Kept longer, it refuses to be read
// instead of pointing at an event that is gone.
#include <memory>
#include <stdexcept>

#include "ui/EventContext.h"

namespace vandra::uibridge {

class EventContextView {
public:
    explicit EventContextView(ui::EventContext* context) : context_(context) {}

    ui::EventContext& context() const {
        if (!context_) throw std::runtime_error("the event context is only valid during its event");
        return *context_;
    }
    void Expire() { context_ = nullptr; }

    // Calls `fn` with a view of `context` and expires the view afterwards, also when the
    // call fails.
    template <class F>
    static void Pass(ui::EventContext& context, F&& fn) {
        auto view = std::make_shared<EventContextView>(&context);
        struct Expiry {
            EventContextView& v;
            ~Expiry() { v.Expire(); }
        } expiry{*view};
        fn(view);
    }

private:
    ui::EventContext* context_;
};

}  // namespace vandra::uibridge
