// Lists in flows of rows and columns, and virtual lists whose items differ in size. Each scene is
// a package; the sizes come from the item renderer, as a game's would.
#include <sstream>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "ui/GList.h"
#include "ui/InputScript.h"
#include "ui/ScrollPane.h"

namespace {

using vandra::engine::Rect;
using vandra::ui::GList;
using vandra::ui::GObject;

// A list of `numItems` 30 x 20 items in a 100 x 100 view; `props` adds to the list's entry.
std::string FlowPackage(const std::string& props) {
    return R"({ "name": "P", "components": [
  { "name": "Item", "kind": "button", "width": 30, "height": 20 },
  { "name": "View", "width": 100, "height": 100, "children": [
    { "name": "list", "kind": "list", "width": 100, "height": 100, "defaultItem": "Item", "numItems": 7,
      "lineGap": 2, "columnGap": 5 )" +
           props + R"( } ] } ] })";
}

class ListFlowTest : public UiTest {
protected:
    GList& Show(const std::string& description) {
        if (view) view->Dispose();
        vandra::ui::UIPackage::RemovePackage("P");
        auto* pkg = AddPackage("P", description);
        view = std::dynamic_pointer_cast<vandra::ui::GComponent>(pkg->CreateObject("View"));
        root().AddChild(view);
        return *static_cast<GList*>(view->GetChild("list"));
    }
    std::shared_ptr<vandra::ui::GComponent> view;
};

struct FlowCase {
    const char* props;
    std::vector<std::pair<float, float>> at;  // where items 0..6 go
    float contentW, contentH;
    bool scrollsVertically;
};

TEST_F(ListFlowTest, FlowsFillRowsOrColumnsByCountOrByRoom) {
    const std::vector<FlowCase> cases = {
        // Three fit in 100 across (30 + 5 + 30 + 5 + 30), rows 22 apart.
        {R"(, "layout": "flowHorizontal")",
         {{0, 0}, {35, 0}, {70, 0}, {0, 22}, {35, 22}, {70, 22}, {0, 44}},
         100,
         64,
         true},
        {R"(, "layout": "flowHorizontal", "columnCount": 2)",
         {{0, 0}, {35, 0}, {0, 22}, {35, 22}, {0, 44}, {35, 44}, {0, 66}},
         65,
         86,
         true},
        // Four fit in 100 down (20 + 2 + 20 + 2 + 20 + 2 + 20), columns 35 apart.
        {R"(, "layout": "flowVertical")",
         {{0, 0}, {0, 22}, {0, 44}, {0, 66}, {35, 0}, {35, 22}, {35, 44}},
         65,
         86,
         false},
        {R"(, "layout": "flowVertical", "lineCount": 3)",
         {{0, 0}, {0, 22}, {0, 44}, {35, 0}, {35, 22}, {35, 44}, {70, 0}},
         100,
         64,
         false},
        {R"(, "layout": "row")", {{0, 0}, {35, 0}, {70, 0}, {105, 0}, {140, 0}, {175, 0}, {210, 0}}, 240, 20, false},
    };
    for (const FlowCase& c : cases)
        for (bool isVirtual : {false, true}) {
            SCOPED_TRACE(std::string(c.props) + (isVirtual ? " virtual" : ""));
            GList& list = Show(FlowPackage(std::string(c.props) + (isVirtual ? R"(, "virtual": true)" : "")));
            EXPECT_EQ(list.scrollsVertically(), c.scrollsVertically);
            EXPECT_EQ(list.scrollPane()->scrollType == vandra::ui::ScrollType::Vertical, c.scrollsVertically);
            for (int i = 0; i < 7; ++i) {
                Rect r = list.ItemRect(i);
                EXPECT_FLOAT_EQ(r.x, c.at[i].first) << "item " << i;
                EXPECT_FLOAT_EQ(r.y, c.at[i].second) << "item " << i;
                // The objects shown stand where their indexes go.
                if (GObject* item = list.ItemAt(i)) {
                    EXPECT_FLOAT_EQ(item->x(), r.x);
                    EXPECT_FLOAT_EQ(item->y(), r.y);
                }
            }
            EXPECT_FLOAT_EQ(list.scrollPane()->contentWidth(), c.contentW);
            EXPECT_FLOAT_EQ(list.scrollPane()->contentHeight(), c.contentH);
        }
}

TEST_F(ListFlowTest, AFlowThatFillsTheWidthFollowsIt) {
    for (bool isVirtual : {false, true}) {
        GList& list = Show(
            FlowPackage(std::string(R"(, "layout": "flowHorizontal")") + (isVirtual ? R"(, "virtual": true)" : "")));
        list.SetSize(65, 100);  // two a row now
        EXPECT_FLOAT_EQ(list.ItemRect(2).x, 0);
        EXPECT_FLOAT_EQ(list.ItemRect(2).y, 22);
        EXPECT_FLOAT_EQ(list.scrollPane()->contentHeight(), 86);
    }
}

// A plain list whose items the renderer makes of different widths wraps by their own sizes.
TEST_F(ListFlowTest, APlainFlowWrapsItemsByTheirOwnSizes) {
    GList& list = Show(FlowPackage(R"(, "layout": "flowHorizontal")"));
    list.itemRenderer = [](int i, GObject* item) { item->SetSize(i == 1 ? 60.f : 30.f, i == 3 ? 40.f : 20.f); };
    list.SetNumItems(5);
    // 30 + 5 + 60 fits; the next 30 does not: the rows are as tall as their tallest item.
    std::vector<std::pair<float, float>> at{{0, 0}, {35, 0}, {0, 22}, {35, 22}, {70, 22}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(list.GetChildAt(i)->x(), at[i].first) << i;
        EXPECT_FLOAT_EQ(list.GetChildAt(i)->y(), at[i].second) << i;
    }
    EXPECT_FLOAT_EQ(list.scrollPane()->contentHeight(), 62);
}

// 1000 items of 20, 50 and 80 in turn (the renderer sizes them) in a 100 x 200 view.
const char* kTallPackage = R"({ "name": "P", "components": [
  { "name": "Item", "kind": "button", "width": 100, "height": 50 },
  { "name": "View", "width": 100, "height": 200, "children": [
    { "name": "list", "kind": "list", "width": 100, "height": 200, "defaultItem": "Item", "virtual": true } ] } ] })";

float Height(int i) { return 20.f + (i % 3) * 30.f; }

class VariableListTest : public ListFlowTest {
protected:
    GList& ShowTall() {
        GList& list = Show(kTallPackage);
        list.itemRenderer = [this](int i, GObject* item) {
            ++rendered;
            item->SetSize(100, Height(i));
        };
        list.SetNumItems(1000);
        return list;
    }
    // What shows covers the view, item after item with nothing between or over them.
    void ExpectViewCovered(GList& list) {
        float pos = list.scrollPane()->posY(), view = 200;
        std::vector<GObject*> items(list.children().size());
        for (size_t k = 0; k < items.size(); ++k) items[k] = list.children()[k].get();
        std::sort(items.begin(), items.end(), [](GObject* a, GObject* b) { return a->itemIndex < b->itemIndex; });
        ASSERT_FALSE(items.empty());
        EXPECT_LE(items.front()->y(), std::max(0.f, pos));
        EXPECT_GE(items.back()->y() + items.back()->height(), std::min(pos + view, list.scrollPane()->contentHeight()));
        for (size_t k = 1; k < items.size(); ++k) {
            EXPECT_EQ(items[k]->itemIndex, items[k - 1]->itemIndex + 1);
            EXPECT_FLOAT_EQ(items[k]->y(), items[k - 1]->y() + items[k - 1]->height());
            EXPECT_FLOAT_EQ(items[k]->height(), Height(items[k]->itemIndex));
        }
        // Only what is in view exists (plus the item that straddles each edge).
        EXPECT_LE(items.size(), 200 / 20 + 2u);
    }
    int rendered = 0;
};

TEST_F(VariableListTest, ItemsAreMeasuredOneByOneAndTheExtentFollows) {
    GList& list = ShowTall();
    EXPECT_LE(rendered, 12);
    ExpectViewCovered(list);
    // Before the rest is seen it counts 50 for each; scrolled all the way, it knows them all.
    EXPECT_FLOAT_EQ(list.scrollPane()->contentHeight(), 20 + 50 + 80 + 20 + 50 + 995 * 50.f);  // 0..4 in view
    for (float y = 0; y < list.scrollPane()->maxPosY(); y += 150) {
        list.scrollPane()->SetPosY(y);
        ExpectViewCovered(list);
    }
    list.scrollPane()->SetPosY(list.scrollPane()->maxPosY());
    const float all = 333 * 150.f + 20;
    EXPECT_FLOAT_EQ(list.scrollPane()->contentHeight(), all);
    EXPECT_FLOAT_EQ(list.scrollPane()->posY(), all - 200);
    ExpectViewCovered(list);
    GObject* lastItem = list.ItemAt(999);
    ASSERT_NE(lastItem, nullptr);
    EXPECT_FLOAT_EQ(lastItem->y() + lastItem->height(), all);
    // Items far apart go back to their places.
    list.ScrollToView(500);
    ASSERT_NE(list.ItemAt(500), nullptr);
    EXPECT_FLOAT_EQ(list.ItemAt(500)->y(), 166 * 150.f + 50 * 1 + 20);  // 500 = 3 * 166 + 2
    ExpectViewCovered(list);

    // In a list that has not seen them, an item far down comes wholly into view.
    GList& fresh = ShowTall();
    fresh.ScrollToView(700);
    ASSERT_NE(fresh.ItemAt(700), nullptr);
    EXPECT_GE(fresh.ItemAt(700)->y(), fresh.scrollPane()->posY());
    EXPECT_LE(fresh.ItemAt(700)->y() + fresh.ItemAt(700)->height(), fresh.scrollPane()->posY() + 200);
    ExpectViewCovered(fresh);
}

TEST_F(VariableListTest, ItemsGrowingAboveTheViewKeepWhatShowsInPlace) {
    GList& list = ShowTall();
    list.scrollPane()->SetPosY(10000);  // far down: everything above still counts 50 each
    ExpectViewCovered(list);
    // Items 0 to 4 are known (30 less than 50 each), so 200 starts at 9970.
    const int top = 200;
    GObject* held = list.ItemAt(top);
    ASSERT_NE(held, nullptr);
    float onScreen = held->y() - list.scrollPane()->posY();
    // Dragged down by 110: items above come in at their real sizes (198 is 20, 197 is 80, not 50
    // each), and the held one moves by the 110 the pointer did.
    long f = static_cast<long>(runtime.GetTime().frameCount);
    std::ostringstream script;
    script << f + 1 << " touch down 50,100\n"
           << f + 2 << " touch move 50,110\n"
           << f + 3 << " touch move 50,210\n"
           << f + 13 << " touch up 50,210\n";
    vandra::ui::InputScript::Parse(script.str()).Play(runtime);
    Frames(3, 1.0 / 60);
    ASSERT_NE(list.ItemAt(198), nullptr);
    EXPECT_FLOAT_EQ(held->y() - list.scrollPane()->posY(), onScreen + 110);
    EXPECT_EQ(held->itemIndex, top);
    ExpectViewCovered(list);
    Frames(20, 1.0 / 60);
    ExpectViewCovered(list);
}

TEST_F(ListFlowTest, TheCheckRefusesBadFlowProperties) {
    struct Bad {
        const char* props;
        const char* message;
    };
    for (const Bad& b :
         {Bad{R"(, "columnCount": 2)", "\"columnCount\" needs the layout \"flowHorizontal\""},
          Bad{R"(, "layout": "flowHorizontal", "lineCount": 2)", "\"lineCount\" needs the layout \"flowVertical\""},
          Bad{R"(, "layout": "flowVertical", "lineCount": -1)", "\"lineCount\" must be a number from 0 to 20000"},
          Bad{R"(, "layout": "grid")", "\"layout\" must be one of column, row, flowHorizontal, flowVertical"},
          Bad{R"(, "layout": "flowHorizontal", "columCount": 2)",
              "unknown property \"columCount\" (did you mean \"columnCount\"?)"}}) {
        SCOPED_TRACE(b.props);
        try {
            Show(FlowPackage(b.props));
            ADD_FAILURE() << "accepted";
        } catch (const vandra::ui::PackageError& e) {
            EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace
