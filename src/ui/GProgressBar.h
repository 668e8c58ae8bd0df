#pragma once
// A bar between a minimum and a maximum: its child "bar" is stretched to the value's share
// of its full width, its child "title" shows the percentage.
#include "ui/GComponent.h"

namespace vandra::ui {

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

    void ConstructParts() override;

protected:
    // The bar's full width keeps its margins as the component is resized.
    void OnSizeChanged(float dw, float dh) override;
    virtual void Update();
    double min_ = 0, max_ = 100, value_ = 50;
    float barFullWidth_ = -1;
    float barX_ = 0;
};

// A progress bar the user drags: its child "grip" follows the value; dragging it changes the
// value (Changed) and releasing it fires GripTouchEnd. A press on the bar moves the value there.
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
    bool dragging_ = false;
    GObject* Grip() const { return GetChild("grip"); }
};

}  // namespace vandra::ui
