// The property getters and setters of the UI facade. Each picks its target's form from
// UiTarget.h: Apply (no object: nothing; wrong kind: error), ApplyIf (nothing for both),
// Read (no object: the neutral value).
#include <stdexcept>

#include "engine/Runtime.h"
#include "ui/NTexture.h"
#include "ui/UIPackage.h"
#include "uibridge/PackageManager.h"
#include "uibridge/UiTarget.h"

namespace vandra::uibridge {

using ui::GObject;

void PackageManager::SetFairyObjectRotation(const std::string& comName, float rotation) {
    // The lambda captures by reference, which is fine because Apply is given it for this call and
    // the arguments outlive that.
    Apply(registry_, comName, [&](GObject& o) { o.SetRotation(rotation); });
}
void PackageManager::SetFairyObjectX(const std::string& comName, int x) {
    // Scripts pass whole units here, while the toolkit and the matching getter work in float, so a
    // position read back may have a fraction that this setter cannot write.
    Apply(registry_, comName, [&](GObject& o) { o.SetX(static_cast<float>(x)); });
}
void PackageManager::SetFairyObjectY(const std::string& comName, int y) {
    Apply(registry_, comName, [&](GObject& o) { o.SetY(static_cast<float>(y)); });
}
void PackageManager::SetFairyObjectXY(const std::string& comName, int x, int y) {
    Apply(registry_, comName, [&](GObject& o) {
        o.SetX(static_cast<float>(x));
        o.SetY(static_cast<float>(y));
    });
}
float PackageManager::GetFairyObjectX(const std::string& comName) {
    // The 0 is also what a missing object reads as, so a caller cannot tell it from an object that
    // really stands at 0.
    return Read(registry_, comName, 0.f, [](GObject& o) { return o.x(); });
}
float PackageManager::GetFairyObjectY(const std::string& comName) {
    return Read(registry_, comName, 0.f, [](GObject& o) { return o.y(); });
}
engine::Vector2 PackageManager::GetFairyObjectXY(const std::string& comName) {
    return Read(registry_, comName, engine::Vector2{0, 0}, [](GObject& o) { return o.xy(); });
}
// Goes through Require instead of Apply: the result is used at once with no null test, so the case
// of no object has to be settled inside Require.
void PackageManager::SetFairyObjectZ(const std::string& comName, float z) { Require(registry_, comName)->SetZ(z); }
void PackageManager::SetFairyObjectScale(const std::string& comName, float x, float y) {
    // ApplyIf makes this a silent no-op on an object that is not a component, whereas the position
    // and size setters work on any object.
    ApplyIf<ui::GComponent>(registry_, comName, [&](ui::GComponent& c) { c.SetScale(x, y); });
}
void PackageManager::SetFairyWidth(const std::string& comName, int width) {
    Apply(registry_, comName, [&](GObject& o) { o.SetWidth(static_cast<float>(width)); });
}
void PackageManager::SetFairyHeigh(const std::string& comName, int height) {
    Apply(registry_, comName, [&](GObject& o) { o.SetHeight(static_cast<float>(height)); });
}
float PackageManager::GetFairyWidth(const std::string& comName) {
    return Read(registry_, comName, 0.f, [](GObject& o) { return o.width(); });
}
float PackageManager::GetFairyHeigh(const std::string& comName) {
    return Read(registry_, comName, 0.f, [](GObject& o) { return o.height(); });
}
void PackageManager::SetFairyAlpha(const std::string& comName, float alpha) {
    // Scripts give alpha in percent: 50 becomes 0.5 and 100 becomes 1. Nothing is clamped here, so
    // 150 is handed on as 1.5.
    Apply(registry_, comName, [&](GObject& o) { o.SetAlpha(alpha == 0 ? 0.f : alpha / 100.f); });
}
void PackageManager::SetFairyVisible(const std::string& comName, bool visible) {
    Apply(registry_, comName, [&](GObject& o) {
        // Setting the state the object already has makes no SetVisible call, so scripts can repeat
        // this freely.
        if (o.visible() != visible) o.SetVisible(visible);
    });
}
void PackageManager::SetFairyGrayed(const std::string& comName, bool grayed) {
    Apply(registry_, comName, [&](GObject& o) { o.SetGrayed(grayed); });
}
void PackageManager::SetFairyTouchable(const std::string& comName, bool touchable) {
    Apply(registry_, comName, [&](GObject& o) { o.SetTouchable(touchable); });
}
void PackageManager::SetFairySortingOrder(const std::string& comName, int sortingOrder) {
    Apply(registry_, comName, [&](GObject& o) { o.SetSortingOrder(sortingOrder); });
}
void PackageManager::SetFairyText(std::string_view comName, const std::string& value, bool isPromptText) {
    Apply(registry_, comName, [&](GObject& o) {
        // Prompt text exists only on a text input, so that branch demands one through Need. Plain
        // text goes to whatever object the id names.
        if (isPromptText)
            Need<ui::GTextInput>(o).SetPromptText(value);
        else
            o.SetText(value);
    });
}
std::string PackageManager::GetFairyText(const std::string& comName) {
    return Read(registry_, comName, std::string(), [](GObject& o) { return o.text(); });
}
void PackageManager::SetFairyTitle(const std::string& comName, const std::string& value) {
    // The title is the component's own text. The stricter target type is the difference from
    // SetFairyText, which takes any object.
    Apply<ui::GComponent>(registry_, comName, [&](ui::GComponent& c) { c.SetText(value); });
}
void PackageManager::SetFairyIcon(const std::string& comName, const std::string& icon) {
    Apply(registry_, comName, [&](GObject& o) { o.SetIcon(icon); });
}
void PackageManager::SetFairyItemIcon(const std::string& comName, const std::string& packageName,
                                      const std::string& itemName) {
    // The item URL is worked out inside the lambda, so it is looked up only when there is a target
    // to receive it.
    Apply(registry_, comName, [&](GObject& o) { o.SetIcon(ui::UIPackage::GetItemURL(packageName, itemName)); });
}
void PackageManager::SetFairySelected(const std::string& comName, bool isSelected) {
    Apply<ui::GButton>(registry_, comName, [&](ui::GButton& b) { b.SetSelected(isSelected); });
}
void PackageManager::SetFairyControllerSelectedIndex(const std::string& comName, const std::string& controllerName,
                                                     int selectedIndex) {
    Apply<ui::GComponent>(registry_, comName, [&](ui::GComponent& c) {
        // A controller name the component does not have is ignored, but a target that is not a
        // component is still an error from Apply.
        if (ui::Controller* controller = c.GetController(controllerName)) controller->SetSelectedIndex(selectedIndex);
    });
}
void PackageManager::SetFairyProgressValue(const std::string& comName, float minValue, float maxValue) {
    Apply<ui::GProgressBar>(registry_, comName, [&](ui::GProgressBar& bar) {
        // Despite its name, minValue is the current value: 30 and 100 set a maximum of 100 and a
        // value of 30. The maximum goes in first, so the value arrives with the new range already
        // in place.
        bar.SetMax(maxValue);
        bar.SetValue(minValue);
    });
}
void PackageManager::SetFairySliderValue(const std::string& comName, float minValue, float maxValue) {
    // Looks the object up directly because two unrelated kinds are accepted, which a single Apply
    // cannot express. An object that is neither slider nor progress bar falls through both tests
    // without an error. As in SetFairyProgressValue, minValue is the current value and is set
    // after the maximum.
    auto o = GetFairyObject(comName);
    if (auto* slider = As<ui::GSlider>(o)) {
        slider->SetMax(maxValue);
        slider->SetValue(minValue);
    } else if (auto* bar = As<ui::GProgressBar>(o)) {
        bar->SetMax(maxValue);
        bar->SetValue(minValue);
    }
}
void PackageManager::SetFairySliderScrollPosX(const std::string& comName, float scrollPosX, bool ani) {
    // NeedScrollPane returns a reference, so it has no null to report; an object without a pane
    // must be dealt with inside it.
    Apply(registry_, comName, [&](GObject& o) { NeedScrollPane(o).SetPosX(scrollPosX, ani); });
}
void PackageManager::SetFairySliderScrollPosY(const std::string& comName, float scrollPosY, bool ani) {
    Apply(registry_, comName, [&](GObject& o) { NeedScrollPane(o).SetPosY(scrollPosY, ani); });
}
void PackageManager::SetFairySliderScrollPosXY(const std::string& comName, float scrollPosX, float scrollPosY,
                                               bool ani) {
    Apply(registry_, comName, [&](GObject& o) {
        // One pane serves both axes, and ani applies to each of the two moves.
        ui::ScrollPane& pane = NeedScrollPane(o);
        pane.SetPosX(scrollPosX, ani);
        pane.SetPosY(scrollPosY, ani);
    });
}
float PackageManager::GetFairySliderScrollX(const std::string& comName) {
    return Read(registry_, comName, 0.f, [](GObject& o) { return NeedScrollPane(o).posX(); });
}
float PackageManager::GetFairySliderScrollY(const std::string& comName) {
    return Read(registry_, comName, 0.f, [](GObject& o) { return NeedScrollPane(o).posY(); });
}
float PackageManager::GetFairySliderContentHeightOrWidth(const std::string& comName, int type) {
    return Read(registry_, comName, 0.f, [&](GObject& o) {
        ui::ScrollPane& pane = NeedScrollPane(o);
        // Type 1 picks the height; every other value, 0 and negatives included, picks the width.
        // GetFairySliderViewHeightOrWidth reads type the same way, so pass both the same number
        // when comparing content with view.
        return type == 1 ? pane.contentHeight() : pane.contentWidth();
    });
}
float PackageManager::GetFairySliderViewHeightOrWidth(const std::string& comName, int type) {
    return Read(registry_, comName, 0.f, [&](GObject& o) {
        ui::ScrollPane& pane = NeedScrollPane(o);
        return type == 1 ? pane.viewHeight() : pane.viewWidth();
    });
}
void PackageManager::SetFairyFillAmount(const std::string& comName, float fillAmount, float fillTotalAmount) {
    // No total: nothing is filled (the ratio would not be a number).
    Apply<ui::GImage>(registry_, comName, [&](ui::GImage& image) {
        // For example, 30 of 120 fills 0.25. The ratio is not limited here, so 150 of 120 goes on
        // as 1.25.
        image.SetFillAmount(fillTotalAmount == 0 ? 0.f : fillAmount / fillTotalAmount);
    });
}
void PackageManager::SetFairyLoaderColor(const std::string& comName, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    Apply<ui::GLoader>(registry_, comName, [&](ui::GLoader& loader) {
        // Bytes are scaled to the 0 to 1 range of engine::Color: 255 becomes 1 and 51 becomes 0.2.
        // The float divisor matters, since whole-number division would turn every value below 255
        // into 0.
        loader.SetColor(engine::Color{r / 255.f, g / 255.f, b / 255.f, a / 255.f});
    });
}
void PackageManager::SetFairyImageColor(const std::string& comName, float r, float g, float b, float a) {
    // Unlike the loader's colour, these parts are passed on undivided, so callers must already use
    // the 0 to 1 scale; a 255 here would not mean full.
    Apply<ui::GImage>(registry_, comName, [&](ui::GImage& image) { image.SetColor(engine::Color{r, g, b, a}); });
}
void PackageManager::SetFairyTexture2D(const std::string& comName, Texture texture) {
    Apply<ui::GImage>(registry_, comName, [&](ui::GImage& image) {
        // An image that shows no texture yet is left alone. Because this test comes first, a nil
        // texture is an error only for an image that already has one.
        if (!image.texture()) return;
        if (!texture) throw std::runtime_error("Texture2D expected, got nil");
        // Builds a new NTexture from the script's picture and size, so the image does not share
        // the wrapper object the script holds.
        image.SetTexture(std::make_shared<ui::NTexture>(texture->image(), texture->width(), texture->height()));
    });
}
void PackageManager::SetFairyNativeObject(const std::string& comName, engine::SceneObject* go) {
    Apply<ui::GGraph>(registry_, comName, [&](ui::GGraph& graph) {
        // Checked inside the lambda, so nil is reported only when the id names a graph.
        if (!go) throw std::runtime_error("GameObject expected, got nil");
        // The object passed in serves as a template: the graph gets a fresh copy, so one object
        // can be given to several graphs and the script's own stays where it is.
        engine::SceneObject& copy = runtime().Instantiate(*go);
        graph.SetNativeObject(copy.shared_from_this());
    });
}
void PackageManager::SetFairyBatching(const std::string& comName, bool fairyBatching) {
    // Writes the field directly. As with the scale, an object of another kind is skipped without
    // an error.
    ApplyIf<ui::GComponent>(registry_, comName, [&](ui::GComponent& c) { c.fairyBatching = fairyBatching; });
}
engine::SceneObject* PackageManager::GetCachedTransform(const std::string& comName) {
    (void)GetFairyObject(comName);  // a lookup error is still an error
    return nullptr;
}

}  // namespace vandra::uibridge
