// The package "Lists" (tests/fixtures/ui/Lists) drawn headless: a virtual grid scrolled part way
// with its scroll bar, a flow of columns, and a virtual list whose items differ in height,
// compared with the reference picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/Runtime.h"
#include "render/FrameBuffer.h"
#include "render/Image.h"
#include "ui/GList.h"
#include "ui/GRoot.h"
#include "ui/ScrollPane.h"
#include "ui/UIPackage.h"

namespace {

const std::string kLists = std::string(VANDRA_SOURCE_DIR) + "/tests/fixtures/ui/Lists";

TEST(ListDrawTest, GridsColumnsAndItemsOfDifferentSizesDrawAsTheReference) {
    vandra::engine::Runtime runtime;
    runtime.GetScreen().width = 320;
    runtime.GetScreen().height = 200;
    auto& fb = vandra::render::FrameBuffer::Of(runtime);
    vandra::ui::UIPackage::AddPackage(kLists + "/Lists");
    auto view = std::dynamic_pointer_cast<vandra::ui::GComponent>(vandra::ui::UIPackage::CreateObject("Lists", "Grid"));
    ASSERT_TRUE(view);
    vandra::ui::GRoot::inst().AddChild(view);
    auto* grid = static_cast<vandra::ui::GList*>(view->GetChild("grid"));
    grid->scrollPane()->SetPosY(50);
    auto* sizes = static_cast<vandra::ui::GList*>(view->GetChild("sizes"));
    sizes->itemRenderer = [](int i, vandra::ui::GObject* item) {
        item->SetSize(40.f + 30 * (i % 4), 14.f + 8 * (i % 3));
    };
    sizes->SetNumItems(50);
    runtime.Tick(0.1);

    const vandra::render::Image& frame = fb.image();
    std::string path = kLists + "/lists.png";
    if (std::getenv("VANDRA_WRITE_REFERENCE")) {
        ASSERT_TRUE(frame.SavePng(path));
    }
    std::string error;
    auto expected = vandra::render::Image::Load(path, &error);
    ASSERT_TRUE(expected) << error;
    vandra::render::ImageDifference d = vandra::render::Compare(frame, *expected, 24);
    EXPECT_TRUE(d.sameSize);
    EXPECT_LT(d.pixelsOver, frame.width() * frame.height() / 200);
    if (HasFailure()) frame.SavePng(std::string(VANDRA_BINARY_DIR) + "/lists-actual.png");
    // Three cells a row (40 + 5 + 40 + 5 + 40 in 140), rows 36 apart, scrolled 50: the second
    // row shows at the top. The content is 14 rows, 498 long: the grip is 180 * 180 / 498 = 65
    // long, (180 - 65) * 50 / 318 = 18 down the bar at the right edge.
    EXPECT_EQ(frame.GetPixel(10 + 20, 10 + 10), (vandra::render::Rgba8{0x30, 0x70, 0xc0, 255}));
    EXPECT_EQ(frame.GetPixel(10 + 87, 10 + 6), (vandra::render::Rgba8{0xf0, 0xec, 0xe0, 255}));
    EXPECT_EQ(frame.GetPixel(10 + 137, 10 + 40), (vandra::render::Rgba8{0xe0, 0x40, 0x20, 255}));
    EXPECT_NE(frame.GetPixel(10 + 137, 10 + 10), (vandra::render::Rgba8{0xe0, 0x40, 0x20, 255}));
}

}  // namespace
