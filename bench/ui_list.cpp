// Scrolling a virtual list of 100,000 items: after the first screen of items exists, scrolling
// only hands the same item objects new indexes. Counts the UI objects made after warm-up and
// compares a scroll step with the least it can cost: calling the item renderer for the items
// that come into view.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "support/RatioReporter.h"
#include "ui/GButton.h"
#include "ui/GList.h"
#include "ui/GRoot.h"
#include "ui/GTextField.h"
#include "ui/ScrollPane.h"

namespace {

constexpr int kItems = 100000;
constexpr float kItemHeight = 40, kViewHeight = 800, kStep = 13;  // a step that is no item multiple

vandra::ui::GObjectPtr MakeItem() {
    auto b = std::make_shared<vandra::ui::GButton>();
    b->SetSize(400, kItemHeight);
    auto t = std::make_shared<vandra::ui::GTextField>();
    t->SetName("title");
    t->SetSize(400, kItemHeight);
    b->AddChild(t);
    return b;
}

void Render(int index, vandra::ui::GObject* item) { item->SetText(std::to_string(index)); }

void BM_VirtualListScroll(benchmark::State& state) {
    vandra::engine::Runtime runtime;
    auto list = std::make_shared<vandra::ui::GList>();
    list->SetSize(400, kViewHeight);
    list->itemFactory = MakeItem;
    list->itemRenderer = Render;
    vandra::ui::GRoot::inst().AddChild(list);
    list->SetVirtual();
    list->SetNumItems(kItems);
    float maxPos = list->scrollPane()->maxPosY();
    // Warm-up: one pass over a few screens makes every item object the list will need.
    for (float p = 0; p < kViewHeight * 3; p += kStep) list->scrollPane()->SetPosY(p);
    uint64_t before = vandra::ui::GObject::instancesCreated;
    float pos = 0;
    long steps = 0;
    for (auto _ : state) {
        pos += kStep;
        if (pos > maxPos) pos = 0;
        list->scrollPane()->SetPosY(pos);
        ++steps;
    }
    state.counters["objects_made_after_warmup"] = double(vandra::ui::GObject::instancesCreated - before);
    state.counters["items_alive"] = double(list->numChildren() + list->poolSize());
    state.counters["scroll_steps"] = double(steps);
}
BENCHMARK(BM_VirtualListScroll);

// The renderer calls of one step alone: a step of 13 px over 40 px items brings a new item
// into view about every third step; call the renderer for one item per step.
void BM_RendererCallsOnly(benchmark::State& state) {
    auto item = MakeItem();
    int index = 0;
    for (auto _ : state) {
        Render(index++ % kItems, item.get());
        benchmark::DoNotOptimize(item);
    }
}
BENCHMARK(BM_RendererCallsOnly);

}  // namespace

int main(int argc, char** argv) {
    vandra::engine::Log::SetConsoleEnabled(false);
    benchsupport::RatioReporter reporter;
    benchsupport::RunAll(argc, argv, reporter);
    reporter.PrintRatio("BM_VirtualListScroll", "BM_RendererCallsOnly",
                        "virtual list scroll step vs one item renderer call");
    if (reporter.counters.count("BM_VirtualListScroll")) {
        auto& c = reporter.counters["BM_VirtualListScroll"];
        std::printf("UI objects made after warm-up while scrolling %d items (%.0f steps): %.0f (items alive: %.0f)\n",
                    kItems, c["scroll_steps"], c["objects_made_after_warmup"], c["items_alive"]);
    }
    return 0;
}
