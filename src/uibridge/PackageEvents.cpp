// The event bindings of the UI facade (the list bindings are PackageLists.cpp's). A missing
// object binds nothing and the earlier binding stays; see UiTarget.h.
#include <optional>

#include "ui/GRoot.h"
#include "uibridge/EventRecords.h"
#include "uibridge/PackageManager.h"
#include "uibridge/UiTarget.h"

namespace vandra::uibridge {

using ui::EventType;
using ui::GObject;

namespace {

// Shared by the two slider bindings. The target is held weakly because the callback is stored in
// the slider itself, and a strong reference would keep the slider alive for good. The cast below
// is unchecked, so callers must pass a slider.
ui::EventCallback SliderValue(script::Function fn, ui::GObjectRef target) {
    return [fn = std::move(fn), target](ui::EventContext&) {
        auto held = target.lock();
        if (!fn || !held) return;
        // Read when the event fires, so the script gets the current value and not the one at
        // binding time.
        double value = static_cast<ui::GSlider*>(held.get())->value();
        Guarded("slider", [&] { fn.Run(value); });
    };
}

}  // namespace

void PackageManager::SetFairyClick(const std::string& comName, script::Function callback, bool stopPropagation) {
    Apply(registry_, comName, [&](GObject& o) {
        Replace(o, EventType::Click, [fn = std::move(callback), stop = stopPropagation](ui::EventContext& ctx) {
            // Comes before the function test, so a binding with a nil function can still be used
            // to keep clicks from going further up.
            if (stop) ctx.StopPropagation();
            if (fn) Guarded("click", [&] { fn.Run(); });
        });
    });
}

void PackageManager::SetFairyTouchBegin(const std::string& comName, script::Function callback) {
    // The callback is moved into the binding, so this lambda can serve a single object; a second
    // run would bind an empty function.
    Apply(registry_, comName, [&](GObject& o) { Replace(o, EventType::TouchBegin, WithContext(std::move(callback))); });
}

void PackageManager::SetFairyTouchEnd(const std::string& comName, script::Function callback) {
    Apply(registry_, comName, [&](GObject& o) { Replace(o, EventType::TouchEnd, WithContext(std::move(callback))); });
}

void PackageManager::SetFairyBtnOnTouchBegainOrOut(const std::string& comName, script::Function callback, bool isOver) {
    Apply(registry_, comName, [&](GObject& o) {
        // True binds the press, false the release. These are the same events SetFairyTouchBegin
        // and SetFairyTouchEnd replace, so on one object the later call wins.
        Replace(o, isOver ? EventType::TouchBegin : EventType::TouchEnd, Plain(std::move(callback)));
    });
}

// The stage's bindings: the id only has to resolve; the listener is the stage's.
void PackageManager::SetFairyGlobalTouchBegin(const std::string& comName, script::Function callback) {
    Apply(registry_, comName, [&](GObject&) {
        // There is one such binding for the whole stage: setting it through a second component
        // replaces the one set through the first.
        Replace(ui::GRoot::Of(runtime()).stage(), EventType::TouchBegin, WithContext(std::move(callback)));
    });
}

void PackageManager::SetFairyGlobalTouchEnd(const std::string& comName, script::Function callback) {
    Apply(registry_, comName, [&](GObject&) {
        Replace(ui::GRoot::Of(runtime()).stage(), EventType::TouchEnd, WithContext(std::move(callback)));
    });
}

// The drag bindings add beside the earlier ones.
void PackageManager::SetFairyOnDragStart(const std::string& comName, script::Function callback) {
    // Binding the same object twice makes both functions run on each drag, so callers should bind
    // once per object.
    Apply(registry_, comName, [&](GObject& o) { o.On(EventType::DragStart, Plain(std::move(callback))); });
}

void PackageManager::SetFairyOnDragMove(const std::string& comName, script::Function callback) {
    Apply(registry_, comName, [&](GObject& o) { o.On(EventType::DragMove, Plain(std::move(callback))); });
}

void PackageManager::SetFairyOnDragEnd(const std::string& comName, script::Function callback) {
    Apply(registry_, comName, [&](GObject& o) { o.On(EventType::DragEnd, Plain(std::move(callback))); });
}

void PackageManager::SetFairyGObjectFun(const std::string& comName, const std::string& funName,
                                        script::Function callback) {
    Apply(registry_, comName, [&](GObject& o) {
        // A name that stands for no known event binds nothing, and the earlier bindings stay.
        if (std::optional<EventType> type = ui::NamedObjectEvent(funName))
            Replace(o, *type, WithContext(std::move(callback)));
    });
}

// The combo box and text input bindings are made only with a function: nil keeps the earlier
// binding (the kind is then not checked either).
void PackageManager::SetFairyComboBoxOnChange(const std::string& comName, script::Function callback) {
    Apply(registry_, comName, [&](GObject& o) {
        if (!callback) return;
        auto& box = Need<ui::GComboBox>(o);
        // Weak for the same reason as in SliderValue: the box owns the callback that refers to it.
        ui::GObjectRef target = box.shared_from_this();
        Replace(box, EventType::Changed, [fn = std::move(callback), target](ui::EventContext&) {
            // The lock also keeps the box alive while the script runs, even if the script removes
            // it.
            auto held = target.lock();
            if (!held) return;
            int index = static_cast<ui::GComboBox*>(held.get())->selectedIndex();
            Guarded("combo box change", [&] { fn.Run(index); });
        });
    });
}

void PackageManager::SetFairyInputTextOnFocusIn(const std::string& comName, script::Function callback) {
    Apply(registry_, comName, [&](GObject& o) {
        // The function is tested before it is moved from; focus in and focus out are separate
        // bindings, and setting one leaves the other alone.
        if (callback) Replace(Need<ui::GTextInput>(o), EventType::FocusIn, Plain(std::move(callback)));
    });
}

void PackageManager::SetFairyInputTextOnFocusOut(const std::string& comName, script::Function callback) {
    Apply(registry_, comName, [&](GObject& o) {
        if (callback) Replace(Need<ui::GTextInput>(o), EventType::FocusOut, Plain(std::move(callback)));
    });
}

void PackageManager::SetFairyInputOnChange(const std::string& comName, script::Function callback) {
    Apply(registry_, comName, [&](GObject& o) {
        if (callback) Replace(Need<ui::GTextInput>(o), EventType::Changed, Plain(std::move(callback)));
    });
}

// Unlike the combo box, a nil function is not filtered out here: it replaces the earlier binding
// with one that does nothing, which is a way to switch the callback off.
void PackageManager::SetFairySliderOnChange(const std::string& comName, script::Function callBack) {
    Apply<ui::GSlider>(registry_, comName, [&](ui::GSlider& slider) {
        Replace(slider, EventType::Changed, SliderValue(std::move(callBack), slider.shared_from_this()));
    });
}

void PackageManager::SetFairySliderGripTouchEnd(const std::string& comName, script::Function callBack) {
    Apply<ui::GSlider>(registry_, comName, [&](ui::GSlider& slider) {
        // Separate from Changed, so a slider can report each change and the end of the drag to
        // different functions; both receive the slider's value.
        Replace(slider, EventType::GripTouchEnd, SliderValue(std::move(callBack), slider.shared_from_this()));
    });
}

void PackageManager::SetFairySliderScroll(const std::string& comName, script::Function callback) {
    // The listener sits on the object's scroll pane, not on the object, so bindings made on the
    // object itself are not replaced.
    Apply(registry_, comName,
          [&](GObject& o) { Replace(NeedScrollPane(o), EventType::Scroll, Plain(std::move(callback))); });
}

void PackageManager::SetFairySliderScrollEnd(const std::string& comName, script::Function callback) {
    // Independent of the Scroll binding above; either can be set without the other.
    Apply(registry_, comName,
          [&](GObject& o) { Replace(NeedScrollPane(o), EventType::ScrollEnd, Plain(std::move(callback))); });
}

}  // namespace vandra::uibridge
