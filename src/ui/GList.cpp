/*
 * Fills a scrolling list with items made by a factory or from a package, and builds a combo box on
 * top of it. A plain list has one child per item and lays them out directly. A virtual list keeps
 * a size for each item and a tree of line extents, finds the lines in view from the scroll
 * position, and moves a small set of children among the items. Items out of use wait in a pool
 * shared by both modes. The combo box shows such a list under the root and turns a click on an
 * item into its own selection and Changed event.
 */
#include "ui/GList.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "ui/GButton.h"
#include "ui/GGraph.h"
#include "ui/GRoot.h"
#include "ui/GTextField.h"
#include "ui/ScrollPane.h"
#include "ui/UIPackage.h"

namespace vandra::ui {

// The pane exists from the start because the layout and scrolling code uses it without checking
// for null.
GList::GList() { EnsureScrollPane(); }

GList::~GList() = default;

void GList::Dispose() {
    if (isDisposed()) return;
    // Pooled items are not children, so the base class would not reach them.
    for (auto& item : pool_) item->Dispose();
    pool_.clear();
    GComponent::Dispose();
}

GObjectPtr GList::TakeItem() {
    while (!pool_.empty()) {
        GObjectPtr item = std::move(pool_.back());
        pool_.pop_back();
        if (!item->isDisposed()) return item;  // code outside may dispose an item it was given
    }
    // Made only when the pool has no usable item left. The result may be null, and callers then
    // stop adding items.
    GObjectPtr item = itemFactory ? itemFactory() : UIPackage::CreateObjectFromURL(defaultItem);
    if (!item) return nullptr;
    if (auto* button = dynamic_cast<GButton*>(item.get())) button->changeStateOnClick = false;
    // The list may go before an item someone else still holds: reach it through a weak reference.
    GObject* raw = item.get();
    GObjectRef self = weak_from_this();
    // The listener lives in the item, so the raw pointer is valid whenever it runs. Bound once at
    // creation, it stays with the item through every trip to the pool.
    item->OnInternal(EventType::Click, [self, raw](EventContext& ctx) {
        if (auto list = self.lock()) static_cast<GList*>(list.get())->OnItemClick(raw, ctx);
    });
    return item;
}

void GList::ReturnItem(GObjectPtr item) {
    // Index -1 marks an item that shows nothing: clicks on it are ignored and index lookups do not
    // find it.
    item->itemIndex = -1;
    RemoveChild(item.get());
    if (!item->isDisposed()) pool_.push_back(std::move(item));
}

engine::Vector2 GList::ItemSize() {
    // A negative width means not measured yet. One item is made to read its size and then goes to
    // the pool for later use. If none can be made, nothing is stored, so the next call tries
    // again.
    if (itemSize_.x < 0) {
        GObjectPtr probe = TakeItem();
        if (!probe) return {0, 0};
        itemSize_ = {probe->width(), probe->height()};
        pool_.push_back(probe);
    }
    return itemSize_;
}

// --- where items go ---

int GList::PerLine() {
    // A flow by rows counts columns across the width, and a flow by columns counts lines down the
    // height; other layouts hold one item per line.
    bool flowRows = layout == ListLayout::FlowHorizontal, flowColumns = layout == ListLayout::FlowVertical;
    if (!flowRows && !flowColumns) return 1;
    int count = flowRows ? columnCount : lineCount;
    if (count > 0) return count;
    engine::Vector2 size = ItemSize();
    float item = flowRows ? size.x : size.y, gap = flowRows ? columnGap : lineGap;
    float room = flowRows ? width() : height();
    // Keeps the division below away from zero and negative steps, for instance when no item could
    // be measured.
    if (item + gap <= 0) return 1;
    // The last item needs no gap after it, so one gap is added to the room: 320 wide with items of
    // 100 and gaps of 10 gives 330 / 110 = 3.
    double fit = std::floor((room + gap) / (item + gap));
    // An item larger than the room still gets a line, and the upper limit keeps the conversion to
    // int in range.
    return static_cast<int>(std::clamp(fit, 1.0, 100000.0));
}

void GList::ResetSizes() {
    // Every item starts with the default size; Measure corrects those that come into view.
    sizes_.assign(static_cast<size_t>(numItems_), ItemSize());
    BuildLines();
}

// Rebuilds all line data from the item sizes, keeping sizes already measured. Needed when the item
// count, the gaps or the number of items per line change.
void GList::BuildLines() {
    perLine_ = PerLine();
    bool vertical = scrollsVertically();
    // Rounded up, so a partly filled last line counts: 10 items at 3 per line give (10 + 2) / 3 =
    // 4 lines.
    size_t lines = sizes_.empty() ? 0 : (sizes_.size() + perLine_ - 1) / perLine_;
    lineExtent_.assign(lines, 0);
    crossExtent_ = 0;
    float crossGap = layout == ListLayout::FlowHorizontal ? columnGap : lineGap;
    for (size_t l = 0; l < lines; ++l) {
        float cross = 0;
        size_t end = std::min(sizes_.size(), (l + 1) * perLine_);
        for (size_t i = l * perLine_; i < end; ++i) {
            const engine::Vector2& s = sizes_[i];
            lineExtent_[l] = std::max(lineExtent_[l], vertical ? s.y : s.x);
            cross += (vertical ? s.x : s.y) + (i > l * perLine_ ? crossGap : 0);
        }
        crossExtent_ = std::max(crossExtent_, cross);
    }
    // The Fenwick tree of (extent + gap): prefix sums are line starts.
    float gap = vertical ? lineGap : columnGap;
    // The tree counts from 1 and slot 0 stays unused, so line l of the list is node l + 1.
    lineTree_.assign(lines + 1, 0);
    // Built in one pass: each node is complete when reached and adds its sum to its parent, found
    // by adding the lowest set bit. Four lines of 50 with gaps of 10 give the nodes 60, 120, 60,
    // 240.
    for (size_t l = 1; l <= lines; ++l) {
        lineTree_[l] += lineExtent_[l - 1] + gap;
        size_t up = l + (l & (~l + 1));
        if (up <= lines) lineTree_[up] += lineTree_[l];
    }
    UpdateContentSize();
}

double GList::LineStart(int line) const {
    double sum = 0;
    for (size_t i = static_cast<size_t>(std::clamp<int>(line, 0, static_cast<int>(lineExtent_.size()))); i > 0;
         i &= i - 1)
        sum += lineTree_[i];
    return sum;
}

int GList::LineAt(double pos) const {
    // The most lines whose starts and gaps together stay at or before `pos`.
    size_t n = lineExtent_.size(), at = 0, bit = 1;
    while (bit * 2 <= n) bit *= 2;
    for (; bit > 0; bit /= 2)
        if (at + bit <= n && lineTree_[at + bit] <= pos) {
            at += bit;
            pos -= lineTree_[at];
        }
    // A position past the end gives the last line, and an empty list gives 0, which callers must
    // not use as an index.
    return static_cast<int>(std::min(at, n > 0 ? n - 1 : 0));
}

// Takes over the size an item has after rendering and repairs its line's extent without a full
// rebuild. Returns whether the size changed, so the caller knows that positions must be worked out
// again.
bool GList::Measure(int index, const GObject& item) {
    if (index < 0 || index >= static_cast<int>(sizes_.size())) return false;
    engine::Vector2 now{item.width(), item.height()};
    engine::Vector2& kept = sizes_[index];
    if (now.x == kept.x && now.y == kept.y) return false;
    kept = now;
    bool vertical = scrollsVertically();
    size_t l = static_cast<size_t>(index / perLine_);
    size_t begin = l * perLine_, end = std::min(sizes_.size(), begin + perLine_);
    // The whole line is gone through again, because the item that changed may have been the
    // largest and shrunk.
    float extent = 0, cross = 0;
    float crossGap = layout == ListLayout::FlowHorizontal ? columnGap : lineGap;
    for (size_t i = begin; i < end; ++i) {
        extent = std::max(extent, vertical ? sizes_[i].y : sizes_[i].x);
        cross += (vertical ? sizes_[i].x : sizes_[i].y) + (i > begin ? crossGap : 0);
    }
    // Other lines are not looked at, so the width across can only grow here; BuildLines works it
    // out afresh.
    crossExtent_ = std::max(crossExtent_, cross);
    if (double delta = extent - lineExtent_[l]; delta != 0) {
        lineExtent_[l] = extent;
        for (size_t i = l + 1; i < lineTree_.size(); i += i & (~i + 1)) lineTree_[i] += delta;
    }
    return true;
}

void GList::UpdateContentSize() {
    size_t lines = lineExtent_.size();
    float gap = scrollsVertically() ? lineGap : columnGap;
    // Line starts count a gap after every line, and the last one is taken off: four lines of 50
    // with gaps of 10 give 240 - 10 = 230.
    float along = lines > 0 ? static_cast<float>(LineStart(static_cast<int>(lines)) - gap) : 0;
    if (scrollsVertically())
        scrollPane_->SetContentSize(crossExtent_, along);
    else
        scrollPane_->SetContentSize(along, crossExtent_);
}

engine::Rect GList::ItemRect(int index) {
    // A plain list reads the rectangle from the child itself, while a virtual one computes it, so
    // it also works for items that have no child.
    if (!virtual_) {
        GObject* item = ItemAt(index);
        return item ? engine::Rect{item->x(), item->y(), item->width(), item->height()} : engine::Rect{};
    }
    if (index < 0 || index >= static_cast<int>(sizes_.size())) return {};
    bool vertical = scrollsVertically();
    int line = index / perLine_;
    float crossGap = layout == ListLayout::FlowHorizontal ? columnGap : lineGap;
    float cross = 0;
    for (int i = line * perLine_; i < index; ++i) cross += (vertical ? sizes_[i].x : sizes_[i].y) + crossGap;
    float along = static_cast<float>(LineStart(line));
    const engine::Vector2& s = sizes_[index];
    return vertical ? engine::Rect{cross, along, s.x, s.y} : engine::Rect{along, cross, s.x, s.y};
}

void GList::SetVirtual() {
    if (virtual_) return;
    virtual_ = true;
    // The children go to the pool, and SetNumItems then takes them out again for the items in
    // view.
    int n = numItems_;
    // Start over with the items in view only.
    while (numChildren() > 0) ReturnItem(children_.back());
    numItems_ = 0;
    SetNumItems(n);
}

void GList::SetNumItems(int count) {
    count = std::max(0, count);
    numItems_ = count;
    // Selected indexes past the new end are dropped: with 3 items, a selection of 1, 3, 5 keeps
    // only 1.
    for (auto it = selection_.begin(); it != selection_.end();)
        it = *it >= count ? selection_.erase(it) : std::next(it);
    if (virtual_) {
        // Every item in view shows new content: render them all again, and measure them anew.
        for (auto& c : children_) c->itemIndex = -1;
        // The refresh indexes the size table by item, so the table must match the new count first.
        ResetSizes();
        RefreshVirtualList();
        return;
    }
    while (numChildren() > count) ReturnItem(children_.back());
    while (numChildren() < count) {
        GObjectPtr item = TakeItem();
        // Without this stop a factory that returns null would keep the loop running for ever; the
        // list then has fewer children than items.
        if (!item || !AddChild(item)) break;
    }
    for (int i = 0; i < numChildren(); ++i) {
        children_[i]->itemIndex = i;
        // Selection is set before rendering, so the renderer sees the button's state. The layout
        // waits until all are rendered, since a renderer may resize its item.
        ApplySelection(children_[i].get(), i);
        Render(i, children_[i].get());
    }
    LayoutItems();
}

// Applies changed gaps, counts or layout without rendering kept items again; measured sizes stay.
void GList::Relayout() {
    if (virtual_) {
        BuildLines();
        RefreshVirtualList();
    } else {
        LayoutItems();
    }
}

void GList::LayoutItems() {
    if (virtual_) return;
    bool vertical = scrollsVertically();
    bool flow = layout == ListLayout::FlowHorizontal || layout == ListLayout::FlowVertical;
    // A count of 0 in a flow layout means that the room decides where a line ends.
    int count = layout == ListLayout::FlowHorizontal ? columnCount : layout == ListLayout::FlowVertical ? lineCount : 1;
    float room = layout == ListLayout::FlowHorizontal ? width() : height();
    float gap = vertical ? lineGap : columnGap;                                   // between lines
    float crossGap = layout == ListLayout::FlowHorizontal ? columnGap : lineGap;  // within a line
    // Lines along the list; in each, items across it.
    float along = 0, cross = 0, extent = 0, widest = 0;
    int inLine = 0;
    for (auto& c : children_) {
        float a = vertical ? c->height() : c->width(), x = vertical ? c->width() : c->height();
        // Single layouts break after each item, flows with a count break at that count, and other
        // flows break when the next item would not fit. With room for 320, items of 100 and gaps
        // of 10, three end exactly at 320 and the fourth needs 430, so it wraps. An item larger
        // than the room still goes on an empty line.
        bool full = !flow ? inLine > 0 : count > 0 ? inLine >= count : inLine > 0 && cross + crossGap + x > room;
        if (full) {
            along += extent + gap;
            cross = extent = 0;
            inLine = 0;
        }
        float at = cross + (inLine > 0 ? crossGap : 0);
        if (vertical)
            c->SetXY(at, along);
        else
            c->SetXY(along, at);
        cross = at + x;
        extent = std::max(extent, a);
        widest = std::max(widest, cross);
        ++inLine;
    }
    // The last line's start plus its extent, so no gap is counted after it.
    float total = children_.empty() ? 0 : along + extent;
    if (vertical)
        scrollPane_->SetContentSize(widest, total);
    else
        scrollPane_->SetContentSize(total, widest);
}

void GList::RefreshVirtualList() {
    // Shifting or resizing the content below can move the scroll position and come back here
    // through ScrollChanged; the flag stops that.
    if (!virtual_ || refreshing_) return;
    refreshing_ = true;
    bool vertical = scrollsVertically();
    // Read anew at each use, because the position may move between passes.
    auto pos = [&] { return vertical ? scrollPane_->posY() : scrollPane_->posX(); };
    double view = std::max(1.f, vertical ? scrollPane_->viewHeight() : scrollPane_->viewWidth());
    // The first item still in view holds its place on screen while sizes above it change.
    int anchor = -1;
    double anchorStart = 0;
    // Real sizes may bring other items into view, so the work repeats until a pass finds no
    // changed size. The limit ends it when a renderer gives a different size each time.
    for (int pass = 0; pass < 8; ++pass) {
        // This empty range sends every child to the pool when there are no items.
        int first = 0, last = -1;
        if (numItems_ > 0 && !lineExtent_.empty()) {
            int firstLine = LineAt(pos());
            // The line that holds the view's last pixel.
            int lastLine = std::max(firstLine, LineAt(pos() + view - 1e-3));
            first = firstLine * perLine_;
            last = std::min(numItems_ - 1, (lastLine + 1) * perLine_ - 1);
        }
        // Keep the items that still show an index in view; hand the others new indexes.
        std::vector<bool> shown(static_cast<size_t>(std::max(0, last - first + 1)), false);
        std::vector<GObject*> free;
        for (auto& c : children_) {
            int i = c->itemIndex;
            // Index -1 lies below any range, which is how SetNumItems forces children to be
            // rendered again. A second child with the same index is handed on too.
            if (i >= first && i <= last && !shown[i - first]) {
                shown[i - first] = true;
                if (pass == 0 && (anchor < 0 || i < anchor)) anchor = i;
            } else {
                free.push_back(c.get());
            }
        }
        // Taken before anything is rendered, so later passes can tell how far the anchor's line
        // has moved. After SetNumItems no child keeps an index, and there is no anchor.
        if (pass == 0 && anchor >= 0) anchorStart = LineStart(anchor / perLine_);
        size_t nextFree = 0;
        for (int i = first; i <= last; ++i) {
            if (shown[i - first]) continue;
            GObject* item = nullptr;
            // Children that dropped out of view are reused first; the pool or the factory is asked
            // only when they run out.
            if (nextFree < free.size()) {
                item = free[nextFree++];
            } else {
                GObjectPtr made = TakeItem();
                if (!made || !(item = AddChild(made))) break;
            }
            item->itemIndex = i;
            ApplySelection(item, i);
            Render(i, item);
        }
        for (; nextFree < free.size(); ++nextFree) {
            GObject* item = free[nextFree];
            // Looked up again for each item, as returning one shifts the others and a renderer may
            // have taken one out.
            int ci = GetChildIndex(item);
            if (ci >= 0) ReturnItem(children_[ci]);
        }
        // Sizes as the renderer left them; where each goes follows from them.
        bool changed = false;
        // Measure stands on the left of the or, so it runs for every child even after one has
        // changed.
        for (auto& c : children_) changed = Measure(c->itemIndex, *c) || changed;
        if (changed) {
            UpdateContentSize();
            if (anchor >= 0) {
                double now = LineStart(anchor / perLine_);
                // If a line above grows from 50 to 80, the anchor's start moves from 120 to 150,
                // and the scroll position follows by 30, so the anchor does not jump on screen.
                float shift = static_cast<float>(now - anchorStart);
                // The next pass then counts only its own movement, not this one again.
                anchorStart = now;
                if (shift != 0) scrollPane_->ShiftContent(vertical ? 0 : shift, vertical ? shift : 0);
            }
        }
        for (auto& c : children_) {
            engine::Rect r = ItemRect(c->itemIndex);
            c->SetXY(r.x, r.y);
        }
        if (!changed) break;
    }
    refreshing_ = false;
    Invalidate();
}

void GList::Render(int index, GObject* item) {
    if (itemRenderer) {
        ListItemRenderer renderer = itemRenderer;  // the renderer may replace itself
        renderer(index, item);
    }
}

void GList::ScrollChanged() { RefreshVirtualList(); }

void GList::OnSizeChanged(float dw, float dh) {
    GComponent::OnSizeChanged(dw, dh);
    // A flow that fills the view's width (or height) may now hold more or fewer items a line.
    if (layout == ListLayout::FlowHorizontal || layout == ListLayout::FlowVertical) {
        // A virtual list rebuilds its lines only if the number per line really changed, which
        // spares the work on most small resizes.
        if (!virtual_)
            LayoutItems();
        else if (PerLine() != perLine_)
            BuildLines();
    }
    // The view may now show more or fewer lines; for a plain list this returns at once.
    RefreshVirtualList();
}

int GList::ChildIndexToItemIndex(int childIndex) const {
    GObject* c = GetChildAt(childIndex);
    return c ? c->itemIndex : -1;
}

int GList::ItemIndexToChildIndex(int itemIndex) const {
    // Searched one by one, since reused children of a virtual list are not in item order.
    for (int i = 0; i < numChildren(); ++i)
        if (children_[i]->itemIndex == itemIndex) return i;
    return -1;
}

GObject* GList::ItemAt(int index) const { return GetChildAt(ItemIndexToChildIndex(index)); }

// --- selection ---

int GList::selectedIndex() const { return selection_.empty() ? -1 : *selection_.begin(); }

void GList::SetSelectedIndex(int index) {
    // Any index out of range clears the selection, so -1 works as "none". The selection mode is
    // not consulted here, unlike in AddSelection.
    if (index < 0 || index >= numItems_) {
        ClearSelection();
        return;
    }
    selection_.clear();
    selection_.insert(index);
    // Only existing children are updated; a virtual list gives the state to other items when they
    // come into view.
    for (auto& c : children_) ApplySelection(c.get(), c->itemIndex);
}

void GList::AddSelection(int index, bool scrollItToView) {
    if (selectionMode == ListSelectionMode::None || index < 0 || index >= numItems_) return;
    if (selectionMode == ListSelectionMode::Single) selection_.clear();
    selection_.insert(index);
    for (auto& c : children_) ApplySelection(c.get(), c->itemIndex);
    if (scrollItToView) ScrollToView(index);
}

void GList::RemoveSelection(int index) {
    if (selection_.erase(index))
        if (GObject* item = ItemAt(index)) ApplySelection(item, index);
}

void GList::ClearSelection() {
    selection_.clear();
    for (auto& c : children_) ApplySelection(c.get(), c->itemIndex);
}

void GList::ApplySelection(GObject* item, int index) {
    // Items that are not buttons keep their place in the selection but show no state.
    if (auto* button = dynamic_cast<GButton*>(item)) button->SetSelected(index >= 0 && selection_.count(index) > 0);
}

void GList::ScrollToView(int index, bool animated) {
    if (index < 0 || index >= numItems_) return;
    if (virtual_) {
        // Items not shown yet count the default size: once there, the real sizes may ask for
        // another step.
        for (int tries = 0; tries < 4; ++tries) {
            engine::Rect r = ItemRect(index);
            scrollPane_->ScrollToView(r, animated);
            engine::Rect now = ItemRect(index);
            // Repeats only while the item's rectangle differs after the scroll. An animated scroll
            // gets a single step, as its items are not in view yet.
            if (animated || (now.x == r.x && now.y == r.y && now.width == r.width && now.height == r.height)) break;
        }
    } else if (GObject* item = ItemAt(index)) {
        scrollPane_->ScrollToView(item, animated);
    }
}

void GList::OnItemClick(GObject* item, EventContext& ctx) {
    // Skips items that are in the pool or were moved to another parent; their click listener is
    // still bound.
    if (item->parent() != this || item->itemIndex < 0) return;
    // Kept in a local, so the event reports the clicked index even if the item gets another one
    // later.
    int index = item->itemIndex;
    if (selectionMode == ListSelectionMode::Single) {
        SetSelectedIndex(index);
    } else if (selectionMode == ListSelectionMode::Multiple) {
        if (IsSelected(index))
            RemoveSelection(index);
        else
            AddSelection(index);
    }
    // Sent after the selection has changed, so listeners read the new state. It carries the item,
    // its index and the original input.
    EventContext c;
    c.sender = c.initiator = this;
    c.dataObject = item;
    c.dataNumber = index;
    c.inputEvent = ctx.inputEvent;
    // A listener may drop the last reference to the list; this one lasts until the dispatch
    // returns.
    auto hold = weak_from_this().lock();
    DispatchEvent(EventType::ClickItem, c);
}

// --- combo box ---

GComboBox::GComboBox() {
    OnInternal(EventType::Click, [this](EventContext&) {
        if (dropdownShown())
            HideDropdown();
        else
            ShowDropdown();
    });
}

GComboBox::~GComboBox() {
    // The drop-down hangs under the root, not under this box, so it would stay on screen after the
    // box is gone.
    if (dropdown_) dropdown_->RemoveFromParent();
}

void GComboBox::SetItems(std::vector<std::string> items) {
    items_ = std::move(items);
    // An index that no longer fits falls back to the first item: 4 with three new items becomes 0,
    // and with no items -1 and an empty text. An index still in range is kept, and no Changed
    // event is fired here.
    if (selectedIndex_ >= static_cast<int>(items_.size())) selectedIndex_ = items_.empty() ? -1 : 0;
    if (selectedIndex_ < 0 && !items_.empty()) selectedIndex_ = 0;
    SetText(selectedIndex_ >= 0 ? items_[selectedIndex_] : "");
}

void GComboBox::SetSelectedIndex(int index) {
    // Index -1 is accepted and means no choice, with an empty text.
    if (index < -1 || index >= static_cast<int>(items_.size()) || index == selectedIndex_) return;
    selectedIndex_ = index;
    SetText(index >= 0 ? items_[index] : "");
}

std::string GComboBox::value() const {
    // The values may be fewer than the items; a missing one reads as empty.
    return selectedIndex_ >= 0 && selectedIndex_ < static_cast<int>(values.size()) ? values[selectedIndex_] : "";
}

void GComboBox::SetText(const std::string& text) {
    GObject::SetText(text);
    if (GObject* t = GetChild("title")) t->SetText(text);
}

void GComboBox::ConstructParts() {
    if (!text_.empty())
        if (GObject* t = GetChild("title")) t->SetText(text_);
}

bool GComboBox::dropdownShown() const { return dropdown_ && dropdown_->parent(); }

// Plain boxes: a white box per item, the current one marked in blue.
namespace {
GObjectPtr PlainDropdownItem(float w, float h) {
    auto b = std::make_shared<GButton>();
    b->SetSize(w, h);
    // The names matter: GButton looks for this controller and switches between these two pages.
    Controller* state = b->AddController("button", {"up", "down"});
    auto back = std::make_shared<GGraph>();
    back->SetName("bg");
    back->SetSize(w, h);
    back->shape = GraphShape::Rect;
    back->fillColor = {1, 1, 1, 1};
    back->lineColor = {0.7f, 0.7f, 0.7f, 1};
    back->lineSize = 1;
    b->AddChild(back);
    auto mark = std::make_shared<GGraph>();
    mark->SetName("mark");
    mark->SetSize(w, h);
    mark->shape = GraphShape::Rect;
    mark->fillColor = {0.8f, 0.88f, 1, 1};
    mark->lineColor = {0.35f, 0.55f, 0.9f, 1};
    mark->lineSize = 1;
    // Page 1 is "down", so the mark shows while the item is pressed or selected. It is added
    // between the background and the title and therefore drawn between them.
    mark->SetGearDisplay(state, {1});
    b->AddChild(mark);
    auto title = std::make_shared<GTextField>();
    title->SetName("title");
    title->SetXY(6, 0);
    title->SetSize(std::max(0.f, w - 12), h);
    TextFormat f = title->textFormat();
    // The text takes at most 70 percent of the height: a box 30 high limits the size to 21.
    f.size = std::min(f.size, h * 0.7f);
    f.verticalAlign = VertAlignType::Middle;
    title->SetTextFormat(f);
    b->AddChild(title);
    return b;
}
}  // namespace

// Builds the drop-down once and keeps it for later openings. Returns true in each case, as plain
// boxes stand in for a package view that cannot be used.
bool GComboBox::MakeDropdown() {
    if (dropdown_) return true;
    if (!dropdownURL.empty()) {
        auto view = std::dynamic_pointer_cast<GComponent>(UIPackage::CreateObjectFromURL(dropdownURL));
        auto* list = view ? dynamic_cast<GList*>(view->GetChild("list")) : nullptr;
        if (!list) {
            engine::Log::Warning("ui: combo box \"" + Path() + "\": drop-down \"" + dropdownURL +
                                 "\" has no list \"list\"; showing plain boxes");
            // Clearing the name makes the call below take the plain branch, so it cannot recurse
            // again.
            dropdownURL.clear();
            if (view) view->Dispose();
            return MakeDropdown();
        }
        dropdown_ = view;
        list_ = list;
    } else {
        auto list = std::make_shared<GList>();
        float w = width(), h = std::max(height(), 1.f);
        // The size is copied when the drop-down is first built; items made later keep that size.
        list->itemFactory = [w, h]() { return PlainDropdownItem(w, h); };
        dropdown_ = list;
        list_ = list.get();
    }
    dropdown_->SetName("dropdown");
    // The list may outlive this box, so the weak reference is tested before anything is read
    // through the captured pointer.
    list_->itemRenderer = [this, self = weak_from_this()](int i, GObject* item) {
        if (!self.expired() && i < static_cast<int>(items_.size())) item->SetText(items_[i]);
    };
    GObject* raw = list_;
    list_->On(EventType::ClickItem, [this, raw, self = weak_from_this()](EventContext& ctx) {
        // After Dispose the box no longer names this list, and a late click is dropped.
        if (self.expired() || list_ != raw) return;
        Choose(static_cast<int>(ctx.dataNumber));
    });
    return true;
}

void GComboBox::ShowDropdown() {
    // Building comes last in the test, so no drop-down is made for an empty box or one off the
    // stage.
    if (items_.empty() || !onStage() || !MakeDropdown()) return;
    GRoot& root = GRoot::inst();
    engine::Vector2 at = LocalToRoot({0, height()});
    dropdown_->SetXY(at.x, at.y);
    // At least one and at most all items: a limit of 10 with 4 items shows 4, and a limit of 0
    // shows 1.
    int shown = std::min<int>(std::max(1, visibleItemCount), static_cast<int>(items_.size()));
    // Filled before the sizes are worked out, because the package branch reads the height of the
    // first rendered item.
    list_->SetNumItems(static_cast<int>(items_.size()));
    if (list_ == dropdown_.get()) {
        dropdown_->SetSize(width(), shown * std::max(height(), 1.f));
    } else {
        // The package's drop-down keeps its margins around a list as long as the items shown.
        GObject* probe = list_->numChildren() > 0 ? list_->GetChildAt(0) : nullptr;
        float itemH = probe ? probe->height() : height();
        float listH = shown * itemH + (shown - 1) * list_->lineGap;
        // Both differences are taken before anything is resized. A 200 high list in a 220 high
        // drop-down, showing 5 items of 30 with gaps of 2, needs 158: the difference is -42, the
        // drop-down becomes 178, and the margin stays 20.
        float dh = listH - list_->height(), dw = width() - dropdown_->width();
        float listW = list_->width() + dw;
        dropdown_->SetSize(width(), dropdown_->height() + dh);
        list_->SetSize(listW, listH);
    }
    root.AddChild(dropdown_);
    // Removes the mark left from the last opening, which AddSelection would keep in a list with
    // multiple selection.
    list_->ClearSelection();
    if (selectedIndex_ >= 0) list_->AddSelection(selectedIndex_, true);
    // A touch anywhere else closes it.
    GObjectRef self = weak_from_this();
    // Opening again without closing would otherwise leave the earlier listener bound. Ids start at
    // 1, so 0 stands for none.
    if (stageListener_) root.stage().Off(EventType::TouchBegin, stageListener_);
    stageListener_ = root.stage().On(EventType::TouchBegin, [this, self](EventContext& ctx) {
        if (self.expired()) return;
        GObject* hit = ctx.initiator;
        if (dropdown_ && hit && (hit == dropdown_.get() || dropdown_->IsAncestorOf(hit))) return;
        // A touch on the box itself is left to its click listener; closing here would make the
        // click that follows open the drop-down again.
        if (hit == this || IsAncestorOf(hit)) return;
        HideDropdown();
    });
}

void GComboBox::HideDropdown() {
    if (stageListener_) {
        // This may run inside the stage's own touch dispatch; the list only marks the entry then,
        // so the running callback is not destroyed.
        GRoot::inst().stage().Off(EventType::TouchBegin, stageListener_);
        stageListener_ = 0;
    }
    if (dropdown_) dropdown_->RemoveFromParent();
}

void GComboBox::Choose(int index) {
    // Closed first, so picking the current item also closes the drop-down, though it fires
    // nothing.
    HideDropdown();
    if (index == selectedIndex_) return;
    SetSelectedIndex(index);
    EventContext ctx;
    ctx.sender = ctx.initiator = this;
    ctx.dataNumber = index;
    // Keeps the box alive if a Changed listener drops the last reference to it.
    auto hold = weak_from_this().lock();
    DispatchEvent(EventType::Changed, ctx);
}

void GComboBox::Dispose() {
    if (isDisposed()) return;
    // Closing may need the root to unbind the stage listener, so it is done only while a runtime
    // exists.
    if (engine::Runtime::Current()) HideDropdown();
    if (dropdown_) {
        dropdown_->Dispose();
        dropdown_.reset();
        // The pointer refers into the drop-down just released, so it is cleared with it.
        list_ = nullptr;
    }
    GComponent::Dispose();
}

}  // namespace vandra::ui
