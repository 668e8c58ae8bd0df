#include <map>
#include <set>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "ui/GButton.h"
#include "ui/GList.h"
#include "ui/InputSimulator.h"
#include "ui/ScrollPane.h"

namespace {

using vandra::ui::EventType;
using vandra::ui::GList;
using vandra::ui::GObject;

// A list of 100 x 50 buttons in a 100 x 200 view (four items in view).
class ListTest : public UiTest {
protected:
    void SetUp() override {
        list = std::make_shared<GList>();
        list->SetName("list");
        list->SetSize(100, 200);
        list->itemFactory = [this] {
            ++made;
            auto b = std::make_shared<vandra::ui::GButton>();
            b->SetSize(100, 50);
            return b;
        };
        list->itemRenderer = [this](int index, GObject* item) {
            rendered.push_back(index);
            item->SetText("item " + std::to_string(index));
        };
        root().AddChild(list);
    }
    std::set<std::string> ShownTexts() const {
        std::set<std::string> out;
        for (auto& c : list->children()) out.insert(c->text());
        return out;
    }

    std::shared_ptr<GList> list;
    int made = 0;
    std::vector<int> rendered;
};

TEST_F(ListTest, VirtualListRecyclesItemsWhileScrolling) {
    list->SetVirtual();
    list->SetNumItems(100000);
    EXPECT_EQ(rendered, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(ShownTexts(), (std::set<std::string>{"item 0", "item 1", "item 2", "item 3"}));
    EXPECT_FLOAT_EQ(list->scrollPane()->contentHeight(), 100000 * 50.f);
    int afterWarmUp = made;

    // Half an item down: item 4 comes into view; the kept items are not rendered again.
    rendered.clear();
    list->scrollPane()->SetPosY(25);
    EXPECT_EQ(rendered, (std::vector<int>{4}));
    EXPECT_EQ(list->numChildren(), 5);

    // Far down: the same objects show other indexes.
    rendered.clear();
    list->scrollPane()->SetPosY(50 * 5000);
    EXPECT_EQ(ShownTexts(), (std::set<std::string>{"item 5000", "item 5001", "item 5002", "item 5003"}));
    for (int i = 0; i < 2000; ++i) list->scrollPane()->SetPosY(static_cast<float>(i * 37 % 4000000));
    EXPECT_LE(made, afterWarmUp + 1);  // one more item for the half-item case, then none
    EXPECT_EQ(list->ItemAt(5000), nullptr);

    // Positions follow the index: item i sits at y = 50 i in the content.
    list->scrollPane()->SetPosY(50 * 10);
    GObject* item = list->ItemAt(11);
    ASSERT_NE(item, nullptr);
    EXPECT_FLOAT_EQ(item->y(), 550);
}

TEST_F(ListTest, SelectionIsByIndexAndSurvivesRecycling) {
    list->SetVirtual();
    list->SetNumItems(50);
    list->AddSelection(2);
    EXPECT_TRUE(dynamic_cast<vandra::ui::GButton*>(list->ItemAt(2))->selected());
    list->scrollPane()->SetPosY(1000);  // item 2 scrolls away, its object shows another index
    for (auto& c : list->children()) EXPECT_FALSE(dynamic_cast<vandra::ui::GButton*>(c.get())->selected());
    list->scrollPane()->SetPosY(0);
    EXPECT_TRUE(dynamic_cast<vandra::ui::GButton*>(list->ItemAt(2))->selected());
    EXPECT_EQ(list->selectedIndex(), 2);

    // Adding with scrollItToView brings a far item into view.
    list->AddSelection(40, true);
    EXPECT_EQ(list->selectedIndex(), 40);
    EXPECT_NE(list->ItemAt(40), nullptr);

    // Fewer items drop selections past the end.
    list->SetNumItems(10);
    EXPECT_EQ(list->selectedIndex(), -1);
}

TEST_F(ListTest, ClickingAnItemSelectsItBeforeClickItemFires) {
    list->SetNumItems(3);
    std::vector<int> seen;
    list->On(EventType::ClickItem, [&](vandra::ui::EventContext& c) {
        seen.push_back(list->selectedIndex());
        EXPECT_EQ(c.dataObject, list->GetChildAt(1));
        EXPECT_EQ(c.dataNumber, 1);
    });
    // Stopping the item's click does not keep the list from seeing it.
    list->GetChildAt(1)->On(EventType::Click, [](vandra::ui::EventContext& c) { c.StopPropagation(); });
    vandra::ui::InputSimulator::Click({50, 75});
    EXPECT_EQ(seen, (std::vector<int>{1}));
    EXPECT_TRUE(dynamic_cast<vandra::ui::GButton*>(list->GetChildAt(1))->selected());
}

TEST_F(ListTest, NonVirtualListKeepsOneObjectPerItemAndReusesRemovedOnes) {
    list->SetNumItems(6);
    EXPECT_EQ(list->numChildren(), 6);
    EXPECT_EQ(rendered.size(), 6u);
    EXPECT_FLOAT_EQ(list->GetChildAt(5)->y(), 250);
    list->SetNumItems(2);
    EXPECT_EQ(list->poolSize(), 4);
    list->SetNumItems(5);
    EXPECT_EQ(made, 6);
    // Swapping the renderer from inside a render call is safe.
    list->itemRenderer = [this](int, GObject*) { list->itemRenderer = nullptr; };
    list->SetNumItems(3);
    EXPECT_FALSE(list->itemRenderer);
}

TEST_F(ListTest, DraggingScrollsWithScrollEventsAndCancelsTheClick) {
    list->SetVirtual();
    list->SetNumItems(100);
    int scrolls = 0, ends = 0, clicks = 0;
    list->scrollPane()->On(EventType::Scroll, [&] { ++scrolls; });
    list->scrollPane()->On(EventType::ScrollEnd, [&] { ++ends; });
    list->On(EventType::ClickItem, [&] { ++clicks; });
    vandra::ui::InputSimulator::Drag({50, 180}, {50, 80}, 5);
    EXPECT_FLOAT_EQ(list->scrollPane()->posY(), 100);
    EXPECT_GE(scrolls, 4);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(clicks, 0);

    // Animated scrolling moves over frames and ends once.
    list->scrollPane()->SetPosY(1000, true);
    EXPECT_FLOAT_EQ(list->scrollPane()->posY(), 100);
    Frames(10);
    EXPECT_FLOAT_EQ(list->scrollPane()->posY(), 1000);
    EXPECT_EQ(ends, 2);
}

TEST_F(ListTest, PageModeSnapsToPages) {
    list->layout = vandra::ui::ListLayout::SingleRow;
    list->scrollPane()->scrollType = vandra::ui::ScrollType::Horizontal;
    list->scrollPane()->pageMode = true;
    list->SetNumItems(5);  // 500 wide content in a 100 wide view: five pages
    list->scrollPane()->SetCurrentPageX(3);
    EXPECT_EQ(list->scrollPane()->currentPageX(), 3);
    EXPECT_FLOAT_EQ(list->scrollPane()->posX(), 300);
    vandra::ui::InputSimulator::Drag({90, 25}, {30, 25}, 3);  // 60 of a page: snaps on to page 4
    Frames(10);
    EXPECT_EQ(list->scrollPane()->currentPageX(), 4);
    EXPECT_FLOAT_EQ(list->scrollPane()->posX(), 400);
}

TEST_F(ListTest, ItemsDisposedFromOutsideAreReplaced) {
    list->SetVirtual();
    list->SetNumItems(100);
    // An item in view and one waiting in the pool are disposed by their users.
    list->scrollPane()->SetPosY(25);  // five in view
    list->scrollPane()->SetPosY(0);   // four in view, one in the pool
    ASSERT_EQ(list->poolSize(), 1);
    list->ItemAt(1)->Dispose();
    EXPECT_EQ(list->ItemAt(1), nullptr);
    list->RefreshVirtualList();
    ASSERT_NE(list->ItemAt(1), nullptr);  // a fresh one from the pool...
    EXPECT_EQ(list->ItemAt(1)->text(), "item 1");
    GObject* pooled = nullptr;
    list->scrollPane()->SetPosY(25);
    pooled = list->ItemAt(4);
    list->scrollPane()->SetPosY(0);
    ASSERT_NE(pooled, nullptr);
    vandra::ui::GObjectRef weak = pooled->weak_from_this();
    pooled->Dispose();
    list->scrollPane()->SetPosY(25);  // ...and a disposed one is never handed out again
    ASSERT_NE(list->ItemAt(4), nullptr);
    EXPECT_FALSE(list->ItemAt(4)->isDisposed());
    EXPECT_EQ(list->numChildren(), 5);
}

}  // namespace
