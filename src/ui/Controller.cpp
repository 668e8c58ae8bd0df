/*
 * Holds the selected page and announces changes. Selection by name goes through SetSelectedIndex,
 * which updates both indexes, then tells the parent, then calls the listeners.
 */
#include "ui/Controller.h"

#include <algorithm>

#include "ui/GComponent.h"

namespace vandra::ui {

Controller::Controller(GComponent* parent, std::string name, std::vector<std::string> pageNames)
    : parent_(parent), name_(std::move(name)), pages_(std::move(pageNames)), selectedIndex_(pages_.empty() ? -1 : 0) {}

void Controller::SetSelectedIndex(int index) {
    // Reselecting the current page stops here too, so it notifies nobody.
    if (index < -1 || index >= pageCount() || index == selectedIndex_) return;
    previousIndex_ = selectedIndex_;
    selectedIndex_ = index;
    if (parent_) parent_->ControllerChanged(this);
    EventContext ctx;
    ctx.sender = ctx.initiator = parent_;
    ctx.dataNumber = index;
    onChanged.Call(ctx);
}

std::string Controller::selectedPage() const {
    return selectedIndex_ >= 0 && selectedIndex_ < pageCount() ? pages_[selectedIndex_] : std::string();
}

void Controller::SetSelectedPage(const std::string& name) {
    // With duplicate names the first page wins; an unknown name leaves the selection as it was.
    auto it = std::find(pages_.begin(), pages_.end(), name);
    if (it != pages_.end()) SetSelectedIndex(static_cast<int>(it - pages_.begin()));
}

}  // namespace vandra::ui
