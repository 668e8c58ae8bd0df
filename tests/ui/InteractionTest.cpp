// What a player feels: scrolling, links, the caret, radio groups, disabled objects, and the
// details of sliders and combo boxes. Each scene is a small package driven by simulated input.
#include <string>
#include <vector>

#include "UiFixture.h"
#include "ui/GButton.h"
#include "ui/GList.h"
#include "ui/InputScript.h"
#include "ui/InputSimulator.h"
#include "ui/ScrollPane.h"

namespace {

using ui::EventType;

class InteractionTest : public UiTest {
protected:
    // Adds the package and shows its component `view` on the root.
    std::shared_ptr<ui::GComponent> Show(const std::string& description, const std::string& view) {
        ui::UIPackage* pkg = AddPackage("P", description);
        auto obj = std::dynamic_pointer_cast<ui::GComponent>(pkg->CreateObject(view));
        root().AddChild(obj);
        return obj;
    }
    void Play(const std::string& script, int frames) {
        ui::InputScript::Parse(script).Play(runtime);
        Frames(frames);
    }
};

// Ten items of 50 in a view of 200: the item pressed scrolls out of view and is recycled long
// before the drag ends.
const char* kListPackage = R"({ "name": "P", "components": [
  { "name": "Item", "kind": "button", "width": 100, "height": 50 },
  { "name": "View", "width": 100, "height": 200, "children": [
    { "name": "list", "kind": "list", "width": 100, "height": 200, "defaultItem": "Item", "virtual": true, "numItems": 10 } ] } ] })";

TEST_F(InteractionTest, AScrollPaneKeepsItsDragWhenThePressedItemIsRecycled) {
    auto view = Show(kListPackage, "View");
    auto* list = static_cast<ui::GList*>(view->GetChild("list"));
    int ends = 0, clicks = 0;
    list->scrollPane()->On(EventType::ScrollEnd, [&] { ++ends; });
    list->On(EventType::ClickItem, [&] { ++clicks; });
    Play("1 drag View/list 0,-500 20", 25);
    EXPECT_FLOAT_EQ(list->scrollPane()->posY(), 300);  // the end of the content
    EXPECT_FALSE(list->scrollPane()->isDragging());
    EXPECT_FALSE(root().IsTouchDown());
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(clicks, 0);

    // The next drag starts afresh from there.
    Play("30 drag View/list 0,120 4", 12);
    EXPECT_FLOAT_EQ(list->scrollPane()->posY(), 180);
    EXPECT_EQ(ends, 2);
}

}  // namespace
