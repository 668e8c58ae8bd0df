/*
 * Maps event types to their script names and a subset of those names back to types. The reverse
 * lookup compares against EventTypeName, so each spelling is kept in one place and a change there
 * alters both directions.
 */
#include "ui/EventContext.h"

#include <array>

namespace vandra::ui {

const char* EventTypeName(EventType type) {
    switch (type) {
        case EventType::Click: return "onClick";
        case EventType::TouchBegin: return "onTouchBegin";
        case EventType::TouchMove: return "onTouchMove";
        case EventType::TouchEnd: return "onTouchEnd";
        case EventType::DragStart: return "onDragStart";
        case EventType::DragMove: return "onDragMove";
        case EventType::DragEnd: return "onDragEnd";
        case EventType::AddedToStage: return "onAddedToStage";
        case EventType::RemovedFromStage: return "onRemovedFromStage";
        case EventType::ClickLink: return "onClickLink";
        // Unlike the other names, this one starts with a capital O, and the lookup is
        // case-sensitive.
        case EventType::GearStop: return "OnGearStop";
        case EventType::KeyDown: return "onKeyDown";
        case EventType::PositionChanged: return "onPositionChanged";
        case EventType::SizeChanged: return "onSizeChanged";
        case EventType::RightClick: return "onRightClick";
        case EventType::RollOver: return "onRollOver";
        case EventType::RollOut: return "onRollOut";
        case EventType::Submit: return "onSubmit";
        case EventType::ClickItem: return "onClickItem";
        case EventType::Changed: return "onChanged";
        case EventType::FocusIn: return "onFocusIn";
        case EventType::FocusOut: return "onFocusOut";
        case EventType::Scroll: return "onScroll";
        case EventType::ScrollEnd: return "onScrollEnd";
        case EventType::GripTouchEnd: return "onGripTouchEnd";
        // Count is no event; it yields the empty string, as does a value outside the enum.
        case EventType::Count: break;
    }
    return "";
}

std::optional<EventType> NamedObjectEvent(std::string_view name) {
    // Keep the size equal to the number of entries: spare elements would be zero, which is Click,
    // and "onClick" would then be accepted.
    static constexpr std::array<EventType, 14> named = {
        EventType::AddedToStage,     EventType::ClickLink,  EventType::DragEnd, EventType::DragMove,
        EventType::DragStart,        EventType::GearStop,   EventType::KeyDown, EventType::PositionChanged,
        EventType::RemovedFromStage, EventType::RightClick, EventType::RollOut, EventType::RollOver,
        EventType::SizeChanged,      EventType::Submit,
    };
    for (EventType t : named)
        if (name == EventTypeName(t)) return t;
    // Names such as "onClick" or "onScroll" end here as well, although EventTypeName produces
    // them.
    return std::nullopt;
}

}  // namespace vandra::ui
