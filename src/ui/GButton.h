#pragma once
// A clickable component with a title and an icon (its children "title" and "icon", when it
// has them), a selected state and a mode: common, check (a click toggles) or radio (a click
// selects). Its controller "button", when present, shows the page "up", "down" (pressed or
// selected).
#include "ui/GComponent.h"

namespace vandra::ui {

enum class ButtonMode { Common, Check, Radio };

class GButton : public GComponent {
public:
    GButton();
    ObjectKind kind() const override { return ObjectKind::Button; }

    ButtonMode mode = ButtonMode::Common;
    bool selected() const { return selected_; }
    // Setting it from code fires nothing; a click that changes it fires Changed.
    void SetSelected(bool selected);
    bool isDown() const { return down_; }
    // Whether a click changes the selected state (lists manage their items' state).
    bool changeStateOnClick = true;

    std::string text() const override { return text_; }
    void SetText(const std::string& title) override;
    void SetIcon(const std::string& icon) override;

    // Finds the parts ("title", "icon", controller "button") after the children are built.
    void ConstructParts() override;

protected:
    void UpdateState();
    bool selected_ = false;
    bool down_ = false;
};

// A component showing a title and an icon (its children "title" and "icon").
class GLabel : public GComponent {
public:
    ObjectKind kind() const override { return ObjectKind::Label; }
    std::string text() const override { return text_; }
    void SetText(const std::string& title) override;
    void SetIcon(const std::string& icon) override;
    void ConstructParts() override;
};

}  // namespace vandra::ui
