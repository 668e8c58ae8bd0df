#pragma once
// What a UI event carries to its listeners. A context lives only for the dispatch that made
// it: listeners must not keep it.
#include <optional>
#include <string>
#include <string_view>

#include "engine/Input.h"
#include "engine/Math.h"

namespace vandra::ui {

class GObject;

enum class EventType {
    Click,
    TouchBegin,
    TouchMove,
    TouchEnd,
    DragStart,
    DragMove,
    DragEnd,
    // The named object events scripts can bind by name.
    AddedToStage,
    RemovedFromStage,
    ClickLink,
    GearStop,
    KeyDown,
    PositionChanged,
    SizeChanged,
    RightClick,
    RollOver,
    RollOut,
    Submit,  // text input: Return (data text: the text)
    // Kind-specific events.
    ClickItem,  // list: an item was clicked (data: the item)
    Changed,    // text input text, slider value, combo box selection, button selection
    FocusIn,
    FocusOut,
    Scroll,
    ScrollEnd,
    GripTouchEnd,  // slider: the grip was released
    Count
};

const char* EventTypeName(EventType type);
// The object events addressed by name ("onClickLink", "OnGearStop", ...): exact names.
std::optional<EventType> NamedObjectEvent(std::string_view name);

// Pointer and key state of the input that caused an event. Positions are in screen pixels.
struct InputEvent {
    engine::Vector2 position;
    int touchId = 0;
    int button = 0;  // 0 left, 1 right
    engine::KeyCode keyCode = engine::KeyCode::None;
    std::string keyName;  // the key as named by the input ("a", "Escape", ...)
};

class EventContext {
public:
    EventType type = EventType::Click;
    // The object whose listeners run now, and the object the event started at.
    GObject* sender = nullptr;
    GObject* initiator = nullptr;
    // Event data: the clicked item, a link's address, a value.
    GObject* dataObject = nullptr;
    std::string dataText;
    double dataNumber = 0;
    InputEvent inputEvent;

    void StopPropagation() { propagationStopped_ = true; }
    bool isPropagationStopped() const { return propagationStopped_; }

private:
    bool propagationStopped_ = false;
};

}  // namespace vandra::ui
