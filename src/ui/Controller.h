#pragma once
// A component's page switch: named pages, one selected. Children can be shown on some pages
// only (GObject::SetGearDisplay) and take per-page properties (GObject::AddGear); transitions
// can switch pages.
#include <string>
#include <vector>

#include "ui/EventListener.h"

namespace vandra::ui {

class GComponent;

class Controller {
public:
    Controller(GComponent* parent, std::string name, std::vector<std::string> pageNames);

    const std::string& name() const { return name_; }
    GComponent* parent() const { return parent_; }
    int pageCount() const { return static_cast<int>(pages_.size()); }
    const std::vector<std::string>& pageNames() const { return pages_; }

    int selectedIndex() const { return selectedIndex_; }
    int previousIndex() const { return previousIndex_; }
    // Out-of-range indexes are ignored; -1 selects no page.
    void SetSelectedIndex(int index);
    std::string selectedPage() const;
    void SetSelectedPage(const std::string& name);

    // Called after the selection changed.
    EventListener onChanged;

private:
    GComponent* parent_;
    std::string name_;
    std::vector<std::string> pages_;
    int selectedIndex_;
    int previousIndex_ = -1;
};

}  // namespace vandra::ui
