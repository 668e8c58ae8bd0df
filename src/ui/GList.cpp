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

GList::GList() { EnsureScrollPane(); }

GList::~GList() = default;

void GList::Dispose() {
    if (isDisposed()) return;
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
    GObjectPtr item = itemFactory ? itemFactory() : UIPackage::CreateObjectFromURL(defaultItem);
    if (!item) return nullptr;
    if (auto* button = dynamic_cast<GButton*>(item.get())) button->changeStateOnClick = false;
    // The list may go before an item someone else still holds: reach it through a weak reference.
    GObject* raw = item.get();
    GObjectRef self = weak_from_this();
    item->OnInternal(EventType::Click, [self, raw](EventContext& ctx) {
        if (auto list = self.lock()) static_cast<GList*>(list.get())->OnItemClick(raw, ctx);
    });
    return item;
}

void GList::ReturnItem(GObjectPtr item) {
    item->itemIndex = -1;
    RemoveChild(item.get());
    if (!item->isDisposed()) pool_.push_back(std::move(item));
}

engine::Vector2 GList::ItemSize() {
    if (itemSize_.x < 0) {
        GObjectPtr probe = TakeItem();
        if (!probe) return {0, 0};
        itemSize_ = {probe->width(), probe->height()};
        pool_.push_back(probe);
    }
    return itemSize_;
}

engine::Rect GList::ItemRect(int index) const {
    if (layout == ListLayout::SingleColumn)
        return {0, index * (itemSize_.y + lineGap), itemSize_.x, itemSize_.y};
    return {index * (itemSize_.x + columnGap), 0, itemSize_.x, itemSize_.y};
}

void GList::SetVirtual() {
    if (virtual_) return;
    virtual_ = true;
    int n = numItems_;
    // Start over with the items in view only.
    while (numChildren() > 0) ReturnItem(children_.back());
    numItems_ = 0;
    SetNumItems(n);
}

void GList::SetNumItems(int count) {
    count = std::max(0, count);
    numItems_ = count;
    for (auto it = selection_.begin(); it != selection_.end();)
        it = *it >= count ? selection_.erase(it) : std::next(it);
    if (virtual_) {
        engine::Vector2 size = ItemSize();
        float total = 0;
        if (count > 0) {
            total = layout == ListLayout::SingleColumn ? count * (size.y + lineGap) - lineGap
                                                        : count * (size.x + columnGap) - columnGap;
        }
        if (layout == ListLayout::SingleColumn) scrollPane_->SetContentSize(size.x, total);
        else scrollPane_->SetContentSize(total, size.y);
        // Every item in view shows new content: render them all again.
        for (auto& c : children_) c->itemIndex = -1;
        RefreshVirtualList();
        return;
    }
    while (numChildren() > count) ReturnItem(children_.back());
    while (numChildren() < count) {
        GObjectPtr item = TakeItem();
        if (!item || !AddChild(item)) break;
    }
    for (int i = 0; i < numChildren(); ++i) {
        children_[i]->itemIndex = i;
        ApplySelection(children_[i].get(), i);
        Render(i, children_[i].get());
    }
    LayoutItems();
}

void GList::LayoutItems() {
    if (virtual_) return;
    float pos = 0, w = 0, h = 0;
    for (auto& c : children_) {
        if (layout == ListLayout::SingleColumn) {
            c->SetXY(0, pos);
            pos += c->height() + lineGap;
            w = std::max(w, c->width());
            h = pos - lineGap;
        } else {
            c->SetXY(pos, 0);
            pos += c->width() + columnGap;
            h = std::max(h, c->height());
            w = pos - columnGap;
        }
    }
    scrollPane_->SetContentSize(w, h);
}

void GList::RefreshVirtualList() {
    if (!virtual_ || refreshing_) return;
    refreshing_ = true;
    engine::Vector2 size = ItemSize();
    int first = 0, last = -1;
    if (numItems_ > 0) {
        bool column = layout == ListLayout::SingleColumn;
        double step = column ? size.y + lineGap : size.x + columnGap;
        double pos = column ? scrollPane_->posY() : scrollPane_->posX();
        double view = column ? scrollPane_->viewHeight() : scrollPane_->viewWidth();
        if (step <= 0) step = 1;
        first = static_cast<int>(std::clamp(std::floor(pos / step), 0.0, numItems_ - 1.0));
        // The item that holds the view's last pixel.
        double lastPixel = pos + std::max(view, 1.0) - 1e-3;
        last = static_cast<int>(std::clamp(std::floor(lastPixel / step), double(first), numItems_ - 1.0));
    }
    // Keep the items that still show an index in view; hand the others new indexes.
    std::vector<bool> shown(static_cast<size_t>(std::max(0, last - first + 1)), false);
    std::vector<GObject*> free;
    for (auto& c : children_) {
        int i = c->itemIndex;
        if (i >= first && i <= last && !shown[i - first]) shown[i - first] = true;
        else free.push_back(c.get());
    }
    size_t nextFree = 0;
    for (int i = first; i <= last; ++i) {
        if (shown[i - first]) continue;
        GObject* item = nullptr;
        if (nextFree < free.size()) {
            item = free[nextFree++];
        } else {
            GObjectPtr made = TakeItem();
            if (!made || !(item = AddChild(made))) break;
        }
        item->itemIndex = i;
        engine::Rect r = ItemRect(i);
        item->SetXY(r.x, r.y);
        ApplySelection(item, i);
        Render(i, item);
    }
    for (; nextFree < free.size(); ++nextFree) {
        GObject* item = free[nextFree];
        int ci = GetChildIndex(item);
        if (ci >= 0) ReturnItem(children_[ci]);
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
    RefreshVirtualList();
}

int GList::ChildIndexToItemIndex(int childIndex) const {
    GObject* c = GetChildAt(childIndex);
    return c ? c->itemIndex : -1;
}

int GList::ItemIndexToChildIndex(int itemIndex) const {
    for (int i = 0; i < numChildren(); ++i)
        if (children_[i]->itemIndex == itemIndex) return i;
    return -1;
}

GObject* GList::ItemAt(int index) const { return GetChildAt(ItemIndexToChildIndex(index)); }

// --- selection ---

int GList::selectedIndex() const { return selection_.empty() ? -1 : *selection_.begin(); }

void GList::SetSelectedIndex(int index) {
    if (index < 0 || index >= numItems_) {
        ClearSelection();
        return;
    }
    selection_.clear();
    selection_.insert(index);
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
    if (auto* button = dynamic_cast<GButton*>(item)) button->SetSelected(index >= 0 && selection_.count(index) > 0);
}

void GList::ScrollToView(int index, bool animated) {
    if (index < 0 || index >= numItems_) return;
    if (virtual_) {
        ItemSize();
        scrollPane_->ScrollToView(ItemRect(index), animated);
    } else if (GObject* item = ItemAt(index)) {
        scrollPane_->ScrollToView(item, animated);
    }
}

void GList::OnItemClick(GObject* item, EventContext& ctx) {
    if (item->parent() != this || item->itemIndex < 0) return;
    int index = item->itemIndex;
    if (selectionMode == ListSelectionMode::Single) {
        SetSelectedIndex(index);
    } else if (selectionMode == ListSelectionMode::Multiple) {
        if (IsSelected(index)) RemoveSelection(index);
        else AddSelection(index);
    }
    EventContext c;
    c.sender = c.initiator = this;
    c.dataObject = item;
    c.dataNumber = index;
    c.inputEvent = ctx.inputEvent;
    auto hold = weak_from_this().lock();
    DispatchEvent(EventType::ClickItem, c);
}

// --- combo box ---

GComboBox::GComboBox() {
    OnInternal(EventType::Click, [this](EventContext&) {
        if (dropdownShown()) HideDropdown();
        else ShowDropdown();
    });
}

GComboBox::~GComboBox() {
    if (dropdown_) dropdown_->RemoveFromParent();
}

void GComboBox::SetItems(std::vector<std::string> items) {
    items_ = std::move(items);
    if (selectedIndex_ >= static_cast<int>(items_.size())) selectedIndex_ = items_.empty() ? -1 : 0;
    if (selectedIndex_ < 0 && !items_.empty()) selectedIndex_ = 0;
    SetText(selectedIndex_ >= 0 ? items_[selectedIndex_] : "");
}

void GComboBox::SetSelectedIndex(int index) {
    if (index < -1 || index >= static_cast<int>(items_.size()) || index == selectedIndex_) return;
    selectedIndex_ = index;
    SetText(index >= 0 ? items_[index] : "");
}

std::string GComboBox::value() const {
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
    mark->SetGearDisplay(state, {1});
    b->AddChild(mark);
    auto title = std::make_shared<GTextField>();
    title->SetName("title");
    title->SetXY(6, 0);
    title->SetSize(std::max(0.f, w - 12), h);
    TextFormat f = title->textFormat();
    f.size = std::min(f.size, h * 0.7f);
    f.verticalAlign = VertAlignType::Middle;
    title->SetTextFormat(f);
    b->AddChild(title);
    return b;
}
}  // namespace

bool GComboBox::MakeDropdown() {
    if (dropdown_) return true;
    if (!dropdownURL.empty()) {
        auto view = std::dynamic_pointer_cast<GComponent>(UIPackage::CreateObjectFromURL(dropdownURL));
        auto* list = view ? dynamic_cast<GList*>(view->GetChild("list")) : nullptr;
        if (!list) {
            engine::Log::Warning("ui: combo box \"" + Path() + "\": drop-down \"" + dropdownURL +
                                 "\" has no list \"list\"; showing plain boxes");
            dropdownURL.clear();
            if (view) view->Dispose();
            return MakeDropdown();
        }
        dropdown_ = view;
        list_ = list;
    } else {
        auto list = std::make_shared<GList>();
        float w = width(), h = std::max(height(), 1.f);
        list->itemFactory = [w, h]() { return PlainDropdownItem(w, h); };
        dropdown_ = list;
        list_ = list.get();
    }
    dropdown_->SetName("dropdown");
    list_->itemRenderer = [this, self = weak_from_this()](int i, GObject* item) {
        if (!self.expired() && i < static_cast<int>(items_.size())) item->SetText(items_[i]);
    };
    GObject* raw = list_;
    list_->On(EventType::ClickItem, [this, raw, self = weak_from_this()](EventContext& ctx) {
        if (self.expired() || list_ != raw) return;
        Choose(static_cast<int>(ctx.dataNumber));
    });
    return true;
}

void GComboBox::ShowDropdown() {
    if (items_.empty() || !onStage() || !MakeDropdown()) return;
    GRoot& root = GRoot::inst();
    engine::Vector2 at = LocalToRoot({0, height()});
    dropdown_->SetXY(at.x, at.y);
    int shown = std::min<int>(std::max(1, visibleItemCount), static_cast<int>(items_.size()));
    list_->SetNumItems(static_cast<int>(items_.size()));
    if (list_ == dropdown_.get()) {
        dropdown_->SetSize(width(), shown * std::max(height(), 1.f));
    } else {
        // The package's drop-down keeps its margins around a list as long as the items shown.
        GObject* probe = list_->numChildren() > 0 ? list_->GetChildAt(0) : nullptr;
        float itemH = probe ? probe->height() : height();
        float listH = shown * itemH + (shown - 1) * list_->lineGap;
        float dh = listH - list_->height(), dw = width() - dropdown_->width();
        float listW = list_->width() + dw;
        dropdown_->SetSize(width(), dropdown_->height() + dh);
        list_->SetSize(listW, listH);
    }
    root.AddChild(dropdown_);
    list_->ClearSelection();
    if (selectedIndex_ >= 0) list_->AddSelection(selectedIndex_, true);
    // A touch anywhere else closes it.
    GObjectRef self = weak_from_this();
    if (stageListener_) root.stage().Off(EventType::TouchBegin, stageListener_);
    stageListener_ = root.stage().On(EventType::TouchBegin, [this, self](EventContext& ctx) {
        if (self.expired()) return;
        GObject* hit = ctx.initiator;
        if (dropdown_ && hit && (hit == dropdown_.get() || dropdown_->IsAncestorOf(hit))) return;
        if (hit == this || IsAncestorOf(hit)) return;
        HideDropdown();
    });
}

void GComboBox::HideDropdown() {
    if (stageListener_) {
        GRoot::inst().stage().Off(EventType::TouchBegin, stageListener_);
        stageListener_ = 0;
    }
    if (dropdown_) dropdown_->RemoveFromParent();
}

void GComboBox::Choose(int index) {
    HideDropdown();
    if (index == selectedIndex_) return;
    SetSelectedIndex(index);
    EventContext ctx;
    ctx.sender = ctx.initiator = this;
    ctx.dataNumber = index;
    auto hold = weak_from_this().lock();
    DispatchEvent(EventType::Changed, ctx);
}

void GComboBox::Dispose() {
    if (isDisposed()) return;
    if (engine::Runtime::Current()) HideDropdown();
    if (dropdown_) {
        dropdown_->Dispose();
        dropdown_.reset();
        list_ = nullptr;
    }
    GComponent::Dispose();
}

}  // namespace vandra::ui
