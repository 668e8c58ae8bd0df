#pragma once
// A scrolling list of items made from one package item (defaultItem) and filled by an item
// renderer (index, item). In virtual mode only the items in view exist: scrolling hands the
// same item objects new indexes (the renderer is called for each), so a list of any length
// costs the objects of one screen. Selection is kept by index; clicking an item updates the
// selection, then fires ClickItem (dataObject: the item, dataNumber: its index).
//
// Layouts: one column or one row, or a flow of rows (flowHorizontal: left to right, then the
// next row; scrolls vertically) or of columns (flowVertical: top to bottom, then the next column;
// scrolls horizontally). A flow puts columnCount items in a row (lineCount in a column), or as
// many as fit the view when that is 0: by the items' own sizes in a plain list, by the default
// item's size in a virtual one. lineGap is the space between rows, columnGap between columns.
//
// Items may differ in size: the size an item has after the renderer filled it is its size. A
// virtual list keeps each index's size (the default item's until it was shown), and from them
// the line positions and the scroll extent; a row or a column is as tall or wide as its largest
// item. When items above the view change size as they come into view, what shows stays in place.
#include <functional>
#include <set>
#include <vector>

#include "ui/GComponent.h"

namespace vandra::ui {

enum class ListLayout { SingleColumn, SingleRow, FlowHorizontal, FlowVertical };
enum class ListSelectionMode { Single, Multiple, None };
using ListItemRenderer = std::function<void(int index, GObject* item)>;

class GList : public GComponent {
public:
    GList();
    ~GList() override;
    ObjectKind kind() const override { return ObjectKind::List; }

    // The package item of new items ("ui://Package/Item").
    std::string defaultItem;
    // Makes a new item; by default one from defaultItem.
    std::function<GObjectPtr()> itemFactory;
    ListItemRenderer itemRenderer;
    ListLayout layout = ListLayout::SingleColumn;
    float lineGap = 0;
    float columnGap = 0;
    // Items in a row of flowHorizontal and in a column of flowVertical (0: as many as fit).
    int columnCount = 0;
    int lineCount = 0;
    // The layout's lines (rows or columns) run down the list rather than across it.
    bool scrollsVertically() const {
        return layout == ListLayout::SingleColumn || layout == ListLayout::FlowHorizontal;
    }
    ListSelectionMode selectionMode = ListSelectionMode::Single;

    int numItems() const { return numItems_; }
    // Makes or recycles items up to `count` and renders them (in view only, when virtual).
    void SetNumItems(int count);
    // Switches to virtual mode (once; later calls do nothing).
    void SetVirtual();
    bool isVirtual() const { return virtual_; }

    // Selection by item index.
    int selectedIndex() const;
    void SetSelectedIndex(int index);
    void AddSelection(int index, bool scrollItToView = false);
    void RemoveSelection(int index);
    void ClearSelection();
    std::vector<int> GetSelection() const { return {selection_.begin(), selection_.end()}; }
    bool IsSelected(int index) const { return selection_.count(index) > 0; }

    void ScrollToView(int index, bool animated = false);
    int ChildIndexToItemIndex(int childIndex) const;
    int ItemIndexToChildIndex(int itemIndex) const;
    // The item object showing `index`, if it exists (in view, when virtual).
    GObject* ItemAt(int index) const;
    // Re-renders the items in view.
    void RefreshVirtualList();

    // Where item `index` is in the content (a virtual list's own bookkeeping, or the item).
    engine::Rect ItemRect(int index);
    // Lays the items out again (after their sizes or the layout's properties changed).
    void Relayout();

    // Items kept for reuse.
    int poolSize() const { return static_cast<int>(pool_.size()); }

    void ScrollChanged() override;
    void Dispose() override;

protected:
    void OnSizeChanged(float dw, float dh) override;

private:
    GObjectPtr TakeItem();
    void ReturnItem(GObjectPtr item);  // by value: callers pass elements of children_
    void OnItemClick(GObject* item, EventContext& ctx);
    void Render(int index, GObject* item);
    void LayoutItems();
    engine::Vector2 ItemSize();
    void ApplySelection(GObject* item, int index);

    // Virtual lists: the sizes of the indexes and of the lines they make.
    int PerLine();
    void ResetSizes();
    void BuildLines();
    // Takes in the size item `index` has now; true when it changed.
    bool Measure(int index, const GObject& item);
    void UpdateContentSize();
    double LineStart(int line) const;
    int LineAt(double pos) const;  // the line that holds a position along the list

    int numItems_ = 0;
    bool virtual_ = false;
    bool refreshing_ = false;
    engine::Vector2 itemSize_{-1, -1};
    std::vector<engine::Vector2> sizes_;
    int perLine_ = 1;
    std::vector<float> lineExtent_;  // each line's length along the list
    std::vector<double> lineTree_;   // sums of (extent + gap), a Fenwick tree over the lines
    float crossExtent_ = 0;          // the widest line across the list
    std::set<int> selection_;
    std::vector<GObjectPtr> pool_;
};

// A button that opens a drop-down list of texts; choosing one sets the selected index and
// fires Changed (dataNumber: the index). The drop-down is the package component named by
// `dropdownURL` when there is one (its child "list" shows the texts as its items' titles,
// its size follows the number of items shown), else plain boxes; either way the current item is
// the list's selection, shown by its items' "button" controller.
class GComboBox : public GComponent {
public:
    GComboBox();
    ~GComboBox() override;
    ObjectKind kind() const override { return ObjectKind::ComboBox; }

    const std::vector<std::string>& items() const { return items_; }
    void SetItems(std::vector<std::string> items);
    std::vector<std::string> values;
    int visibleItemCount = 8;
    // The package component of the drop-down ("ui://Package/Item"), or "" for plain boxes.
    std::string dropdownURL;

    int selectedIndex() const { return selectedIndex_; }
    // From code: silent.
    void SetSelectedIndex(int index);
    std::string value() const;
    std::string text() const override { return text_; }
    void SetText(const std::string& text) override;

    bool dropdownShown() const;
    void ShowDropdown();
    void HideDropdown();
    // The drop-down's list (null until first shown) and what is shown on the root.
    GList* dropdown() const { return list_; }
    GComponent* dropdownView() const { return dropdown_.get(); }

    void ConstructParts() override;
    void Dispose() override;

private:
    void Choose(int index);
    bool MakeDropdown();
    std::vector<std::string> items_;
    int selectedIndex_ = -1;
    std::shared_ptr<GComponent> dropdown_;
    GList* list_ = nullptr;
    int stageListener_ = 0;
};

}  // namespace vandra::ui
