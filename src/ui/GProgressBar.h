#pragma once
// A bar between a minimum and a maximum: its child "bar" is stretched to the value's share
// of its full width (or, when it is an image or loader with a fill method, revealed by its
// fill amount at its full size), its child "title" shows the value as its title type says.
#include "ui/GComponent.h"
#include "ui/GImage.h"

namespace vandra::ui {

// What the title of a bar shows: "78%", "7.8/10", "7.8" or "10".
enum class ProgressTitleType { Percent, ValueAndMax, Value, Max };

class GProgressBar : public GComponent {
public:
    ObjectKind kind() const override { return ObjectKind::ProgressBar; }

    double min() const { return min_; }
    double max() const { return max_; }
    double value() const { return value_; }
    void SetMin(double v);
    void SetMax(double v);
    void SetValue(double v);
    // Share of the range, 0..1.
    double ratio() const;
    ProgressTitleType titleType() const { return titleType_; }
    void SetTitleType(ProgressTitleType type);
    // The title's text for the current value.
    std::string TitleText() const;

    void ConstructParts() override;

protected:
    // The bar's full width keeps its margins as the component is resized.
    void OnSizeChanged(float dw, float dh) override;
    virtual void Update();
    // The fill method (and origin) of the "bar" child when it is a picture that has one.
    FillMethod BarFill(int* origin = nullptr) const;
    double min_ = 0, max_ = 100, value_ = 50;
    ProgressTitleType titleType_ = ProgressTitleType::Percent;
    float barFullWidth_ = -1;
    float barX_ = 0;
};

// A progress bar the user drags: its child "grip" follows the value, inside the track (the
// bar's full width) at both ends; dragging it changes the value (Changed) and releasing it
// fires GripTouchEnd. A press on the bar moves the value there (the grip centred on it).
class GSlider : public GProgressBar {
public:
    GSlider();
    ObjectKind kind() const override { return ObjectKind::Slider; }

    bool wholeNumbers = false;
    bool changeOnClick = true;
    bool isDragging() const { return dragging_; }

    void ConstructParts() override;

protected:
    void Update() override;

private:
    void SetValueFromPointer(engine::Vector2 screen);
    // Where the grip's left edge goes over the track, and the track's length for it.
    float TrackStart() const { return barX_; }
    float GripTravel() const;
    bool dragging_ = false;
    GObject* Grip() const { return GetChild("grip"); }
};

}  // namespace vandra::ui
