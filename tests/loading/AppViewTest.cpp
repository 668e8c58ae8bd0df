// The start-up overlay: the percentage it draws from the framework's progress messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/AppFacade.h"
#include "core/NotiConst.h"
#include "engine/Runtime.h"
#include "render/FrameBuffer.h"
#include "loading/AppView.h"

namespace {

class AppViewTest : public ::testing::Test {
protected:
    vandra::engine::Runtime rt;
    vandra::loading::AppView* view = nullptr;

    void SetUp() override {
        rt.GetScreen().width = 1000;
        rt.GetScreen().height = 2000;
        view = &rt.CreateObject("GameManager").AddComponent<vandra::loading::AppView>();
    }
    // The white text of the last GUI pass (drawn last, over its black outline).
    std::string Drawn() {
        rt.Tick(1.0 / 60);
        const auto& items = rt.GetGui().DrawList();
        return items.empty() ? "" : items.back().text;
    }
    void Send(std::any body) {
        vandra::core::AppFacade::Instance().SendMessageCommand(vandra::core::NotiConst::UPDATE_PROGRESS,
                                                               std::move(body));
    }
};

TEST_F(AppViewTest, DrawsOutlinedPercentageInTheLowerScreen) {
    EXPECT_EQ(Drawn(), "0%");
    const auto& items = rt.GetGui().DrawList();
    ASSERT_EQ(items.size(), 6u);  // the empty label, four black copies, the white text
    EXPECT_EQ(items[0].text, " ");
    const vandra::engine::GuiItem& white = items.back();
    EXPECT_FLOAT_EQ(white.rect.x, 450);
    EXPECT_FLOAT_EQ(white.rect.y, 1700);
    EXPECT_FLOAT_EQ(white.rect.width, 40);
    EXPECT_EQ(white.fontSize, 80);
    EXPECT_EQ(white.color, (vandra::engine::Color{1, 1, 1, 1}));
    EXPECT_EQ(items[1].color, (vandra::engine::Color{0, 0, 0, 1}));
    EXPECT_FLOAT_EQ(items[1].rect.y, 1698);
    EXPECT_FLOAT_EQ(items[4].rect.x, 452);
}

// The box is half the font's size: the percentage overflows it on one line, "%" beside the
// digits, not under them.
TEST_F(AppViewTest, ThePercentageIsDrawnOnOneLine) {
    vandra::render::FrameBuffer& fb = vandra::render::FrameBuffer::Of(rt);
    Send(std::string("100"));
    rt.Tick(1.0 / 60);
    fb.Render();
    int top = 1 << 30, bottom = -1, left = 1 << 30, right = -1;
    for (int y = 1600; y < 2000; ++y)
        for (int x = 300; x < 1000; ++x) {
            vandra::render::Rgba8 p = fb.image().GetPixel(x, y);
            if (p.a > 200 && p.r > 200 && p.g > 200 && p.b > 200) {
                top = std::min(top, y), bottom = std::max(bottom, y);
                left = std::min(left, x), right = std::max(right, x);
            }
        }
    ASSERT_GE(bottom, top) << "no white text drawn";
    EXPECT_LT(bottom - top, 80) << "more than one line of an 80 px font";
    EXPECT_GT(right - left, 120) << "\"100%\" is wider than its 40 px box";
}

TEST_F(AppViewTest, OnlyDigitBodiesCount) {
    struct Case {
        std::any body;
        const char* shown;
    };
    const Case cases[] = {{std::string("35"), "35%"},
                          {std::string("35.5"), "0%"},
                          {std::string("-5"), "0%"},
                          {std::string(""), "0%"},
                          {42, "42%"},
                          {35.5, "0%"},
                          {std::string("99999999999999"), "0%"}};
    for (const Case& c : cases) {
        Send(c.body);
        EXPECT_EQ(Drawn(), c.shown);
    }
    // The other messages change nothing.
    Send(std::string("60"));
    vandra::core::AppFacade::Instance().SendMessageCommand(vandra::core::NotiConst::UPDATE_DOWNLOAD, std::string("10"));
    EXPECT_EQ(Drawn(), "60%");
}

TEST_F(AppViewTest, DestroyedItHearsNothingMore) {
    rt.DestroyImmediate(*view);
    Send(std::string("50"));  // no view left to receive it: must not reach the freed one
    EXPECT_EQ(Drawn(), "");
}

}  // namespace
