#pragma once
// The UI root and stage: the top component every view hangs under, one per runtime. It
// follows the screen: its size is the screen's size in design units (screen pixels divided by
// the display scale that the content scaler sets). It turns pointer and key input into events:
// hit testing (visible, touchable, clipping), touch begin/move/end bubbling from the object
// under the pointer, clicks, drags of draggable objects, roll over/out, focus and keys.
// Stage-wide touch begin and end go to the stage's own listener lists.
#include <functional>
#include <map>
#include <string>

#include "engine/Input.h"
#include "engine/Math.h"
#include "ui/GComponent.h"

namespace vandra::engine {
class Runtime;
}

namespace vandra::ui {

class GRoot : public GComponent {
public:
    GRoot();
    ~GRoot() override;
    // The root of a runtime's UI (made on first use, destroyed with the runtime).
    static GRoot& Of(engine::Runtime& runtime);
    // The root of the live runtime, for the toolkit's own objects, which do not know their
    // runtime; code that has its runtime at hand asks Of(runtime).
    static GRoot& inst();
    ObjectKind kind() const override { return ObjectKind::Root; }

    // Local scale of the root's display: design units to screen pixels.
    engine::Vector3 scale{1, 1, 1};
    float contentScaleFactor = 1;
    int designWidth = 0;
    int designHeight = 0;
    // Takes the size of the screen in design units (every frame, and after scale changes),
    // and its safe area.
    void FollowScreen();
    // The part of the root that no notch or system bar covers, in design units. Relations to
    // the root resolve against it, so views placed on it keep their edges inside.
    engine::Rect safeArea() const { return RelationRect(); }
    engine::Rect RelationRect() const override;
    // Adds a view on top of the root's children, placed on the safe area and following it (its
    // size and top-left corner) as the screen changes.
    void ShowView(const GObjectPtr& view);

    engine::Vector2 ScreenToRoot(engine::Vector2 screen) const;
    engine::Vector2 RootToScreen(engine::Vector2 p) const;

    // The stage: touch begin and end anywhere on the screen (initiator: the object hit).
    EventDispatcher& stage() { return stage_; }

    // The topmost object under a screen point that takes touches (the root when none).
    GObject* HitTest(engine::Vector2 screen);

    // Pointer input, in screen pixels. button 1 is the right button.
    void TouchBegin(engine::Vector2 screen, int touchId = 0, int button = 0);
    void TouchMove(engine::Vector2 screen, int touchId = 0);
    void TouchEnd(engine::Vector2 screen, int touchId = 0);
    // The pointer moved with no button down (roll over / out).
    void Hover(engine::Vector2 screen);
    // The mouse wheel turned over a screen point, in notches (dy > 0: away from the user). The
    // nearest scroll pane around the object there that can move that way takes it.
    void Wheel(engine::Vector2 screen, float dx, float dy);
    bool IsTouchDown(int touchId = 0) const { return touches_.count(touchId) > 0; }

    // Keys and text go to the focused object (a text input edits itself, see GTextInput); Tab
    // and Shift+Tab move the focus to the next and previous text input that can be edited.
    // Key names may carry modifiers: "Shift+Left", "Ctrl+V".
    void KeyDown(engine::KeyCode key, const std::string& keyName = {});
    void InputText(const std::string& text);
    // An input method's composition for the focused input (empty: none); `cursor` in characters.
    void InputComposition(const std::string& text, int cursor);
    GObject* focus() const { return focus_.lock().get(); }
    void SetFocus(GObject* object);
    // Moves the focus to the next (or previous) shown, touchable, editable text input in the
    // tree's order, around the end; false when there is none.
    bool FocusNextInput(bool backwards = false);

    // The clipboard: the system's when a window gives it (`clipboard`), otherwise one of this
    // root's own, so headless runs copy and paste too.
    struct Clipboard {
        std::function<std::string()> read;
        std::function<void(const std::string&)> write;
    };
    Clipboard clipboard;
    std::string ReadClipboard() const;
    void WriteClipboard(const std::string& text);

    // A moving pointer is taken by one owner (a scroll pane, a slider, a dragged object);
    // once taken, the press no longer makes a click. True when `owner` has it.
    bool ClaimTouch(int touchId, GObject* owner);
    // An object whose look changes by itself (native scene content): while it is on stage
    // and shown, every frame is drawn.
    void TrackLiveContent(GObject* object);

    // Distance in design units a pointer must move before a drag starts.
    static constexpr float kDragThreshold = 8;

private:
    struct Touch {
        GObjectRef target;
        engine::Vector2 downPos;
        GObjectRef captor;
        bool clickCancelled = false;
        GObjectRef dragged;
        engine::Vector2 grab;  // where the dragged object was held, in its own units
        int button = 0;
    };
    GObject* HitTestIn(GComponent& com, engine::Vector2 p);
    EventContext MakeContext(engine::Vector2 screen, int touchId, int button) const;
    // Bubbles a touch move or end from the object pressed, and from the touch's owner when that
    // is no longer above it.
    void DeliverTouch(EventType type, GObject* target, GObject* captor, const EventContext& context);
    void Attach(engine::Runtime& runtime);
    void AttachDisplay();
    void RefreshLiveContent();

    // The screen's safe-area insets in design units: left, top, right, bottom.
    float safe_[4] = {0, 0, 0, 0};
    EventDispatcher stage_;
    std::map<int, Touch> touches_;
    GObjectRef focus_;
    GObjectRef hovered_;
    engine::Runtime* runtime_ = nullptr;
    int poller_ = 0;
    bool painting_ = false;
    std::vector<GObjectRef> live_;
    std::string clipboardText_;
};

}  // namespace vandra::ui
