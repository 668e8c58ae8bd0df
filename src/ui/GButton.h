#pragma once
// A clickable component with a title and an icon (its children "title" and "icon", when it
// has them), a selected state and a mode: common, check (a click toggles) or radio (a click
// selects). Its controller "button", when present, shows the page "up", "down" (pressed or
// selected).
//
// Radio buttons form groups: those bound to one controller of their parent (radioController),
// each selecting its own page of it, or else all unbound radio buttons of one parent. Selecting
// one deselects the others of its group; a bound one follows its controller's page.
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
    // Whether a click changes the selected state (lists manage their items' state, and their
    // items form no radio group).
    bool changeStateOnClick = true;
    // The parent's controller a radio button is bound to ("" for none), and its page there.
    std::string radioController;
    int radioPage = 0;
    // The parent's controller changed page: a bound button follows it.
    void RadioControllerChanged(Controller* controller);

    std::string text() const override { return text_; }
    void SetText(const std::string& title) override;
    void SetIcon(const std::string& icon) override;

    // Finds the parts ("title", "icon", controller "button") after the children are built.
    void ConstructParts() override;

protected:
    void UpdateState();
    void SelectInGroup();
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
