// The list operations of the UI facade: selection, item count, scroll pages, item clicks and
// the item renderer. Selection and count apply to lists only (nothing for other kinds); the
// scroll pages need a list. See UiTarget.h.
#include "ui/GList.h"
#include "uibridge/EventRecords.h"
#include "uibridge/PackageManager.h"
#include "uibridge/UiTarget.h"

namespace vandra::uibridge {

using ui::EventType;
using ui::GList;
using ui::GObject;

void PackageManager::SetFairyItemSelectedIndex(const std::string& comName, int selectedIndex) {
    // The index goes to the list as it is; -1 gets no special treatment here, unlike in
    // SetFairyItemSelected.
    ApplyIf<GList>(registry_, comName, [&](GList& list) { list.SetSelectedIndex(selectedIndex); });
}

void PackageManager::SetFairyItemSelected(const std::string& comName, int selectedIndex) {
    ApplyIf<GList>(registry_, comName, [&](GList& list) {
        if (selectedIndex == -1)
            list.ClearSelection();
        else
            list.AddSelection(selectedIndex, true);
    });
}

// The order matters: the virtual mode comes before the count, and the selection last, when the
// items it refers to exist. With 5 items and index 2, item 2 is selected; with 0 items and index
// 2, or 5 items and -1, the selection is cleared. A false `isVirtual` does not turn a virtual list
// back.
void PackageManager::SetFairyListNumItems(const std::string& comName, int numItems, bool isVirtual, int selectedIndex) {
    ApplyIf<GList>(registry_, comName, [&](GList& list) {
        if (isVirtual) list.SetVirtual();
        list.SetNumItems(numItems);
        if (numItems < 1 || selectedIndex == -1)
            list.ClearSelection();
        else
            list.AddSelection(selectedIndex, true);
    });
}

void PackageManager::SetFairySliderScrollPageX(const std::string& comName, int scrollPosX) {
    Apply(registry_, comName, [&](GObject& o) { NeedListPane(o).SetCurrentPageX(scrollPosX); });
}

void PackageManager::SetFairySliderScrollPageY(const std::string& comName, int scrollPosY) {
    Apply(registry_, comName, [&](GObject& o) { NeedListPane(o).SetCurrentPageY(scrollPosY); });
}

void PackageManager::SetFairySliderScrollPageXY(const std::string& comName, int scrollPosX, int scrollPosY) {
    Apply(registry_, comName, [&](GObject& o) {
        ui::ScrollPane& pane = NeedListPane(o);
        pane.SetCurrentPageX(scrollPosX);
        pane.SetCurrentPageY(scrollPosY);
    });
}

// Adds beside the earlier item-click bindings.
void PackageManager::SetFairyListClickItem(const std::string& comName, script::Function callback, int selectedIndex,
                                           bool activeReturnIndex) {
    ApplyIf<GList>(registry_, comName, [&](GList& list) {
        // Happens once, while binding and before the listener is added. Here -1 leaves the
        // selection alone instead of clearing it.
        if (selectedIndex != -1) list.AddSelection(selectedIndex, true);
        if (!activeReturnIndex) {
            list.On(EventType::ClickItem, WithContext(std::move(callback)));
            return;
        }
        // The list stores this callback, so it may refer to the list only weakly.
        ui::GObjectRef weakList = list.shared_from_this();
        list.On(EventType::ClickItem, [fn = std::move(callback), weakList](ui::EventContext&) {
            auto held = weakList.lock();
            if (!fn || !held) return;
            // This is the list's selected index at the time of the click, not an index taken from
            // the clicked item.
            int index = static_cast<GList*>(held.get())->selectedIndex();
            Guarded("list click", [&] { fn.Run(index); });
        });
    });
}

// Replaces the list's one item renderer; each item it is asked for is registered under the
// list's view key, so a recycled item keeps its id.
void PackageManager::SetFairyListRenderer(const std::string& comName, script::Function callback, int numItems,
                                          bool isVirtual) {
    ApplyIf<GList>(registry_, comName, [&](GList& list) {
        if (isVirtual) list.SetVirtual();
        std::string viewKey = UiRegistry::GetPackageName(comName);
        // The list may outlive the manager; its items are then left as they are, since there is no
        // registry to name them in.
        std::weak_ptr<Component> manager = weak_from_this();
        list.itemRenderer = [fn = std::move(callback), viewKey, manager](int index, GObject* item) {
            if (!fn || !item) return;
            auto self = std::static_pointer_cast<PackageManager>(manager.lock());
            if (!self) return;
            // The script receives this id in place of the object and uses it to address the item.
            std::string id = self->registry_.AddPackageChildObject(viewKey, item->shared_from_this());
            Guarded("list item renderer", [&] { fn.Run(index, id); });
        };
        // Runs after the renderer is in place, because setting the count can make the list ask for
        // items. A negative count only installs the renderer, while 0 empties the list; the -1
        // clears the selection.
        if (numItems >= 0) SetFairyListNumItems(comName, numItems, isVirtual, -1);
    });
}

}  // namespace vandra::uibridge
