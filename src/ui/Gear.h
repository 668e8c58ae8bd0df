#pragma once
// A property of an object set by the page of a controller of its parent: position, size, look
// (alpha, rotation, grayed), text, colour or icon. Each page may give its own value; pages
// without one take the value the object had when the gear was made. A page change may tween
// the numeric values (duration, ease, delay); the object fires "OnGearStop" (GearStop) when
// such a tween reaches its end.
#include <array>
#include <map>
#include <memory>
#include <string>

#include "tween/Ease.h"

namespace vandra::tween {
class Tween;
}

namespace vandra::ui {

class Controller;
class GObject;

enum class GearType { XY, Size, Look, Text, Color, Icon };

struct GearValue {
    std::array<float, 4> n{};  // xy, size: x/w, y/h; look: alpha, rotation, grayed (0/1); colour: rgba
    std::string s;             // text, icon
    bool operator==(const GearValue&) const = default;
};

struct GearTween {
    bool enabled = false;
    float duration = 0.3f;
    tween::Ease ease = tween::Ease::OutQuad;
    float delay = 0;
};

class Gear : public std::enable_shared_from_this<Gear> {
public:
    // Takes the object's current value as the value of the pages without one.
    Gear(GObject* owner, GearType type, Controller* controller);
    ~Gear();
    Gear(const Gear&) = delete;
    Gear& operator=(const Gear&) = delete;

    GearType type() const { return type_; }
    Controller* controller() const { return controller_; }
    void SetPage(int page, GearValue value) { pages_[page] = std::move(value); }
    const GearValue& defaultValue() const { return default_; }
    GearTween tween;

    // Sets the value of the controller's page. With `animate`, a tweened gear of an object on
    // stage goes there over its tween (text, icon and grayed change at once); otherwise at once.
    void Apply(bool animate);
    bool tweening() const;
    // Ends a running tween where it is, without the stop event.
    void Cancel();

    static GearValue Read(const GObject& o, GearType type);

private:
    void Write(const GearValue& v);

    GObject* owner_;
    GearType type_;
    Controller* controller_;
    std::map<int, GearValue> pages_;
    GearValue default_;
    GearValue from_, to_;
    float progress_ = 0;
    std::shared_ptr<tween::Tween> tween_;
};

}  // namespace vandra::ui
