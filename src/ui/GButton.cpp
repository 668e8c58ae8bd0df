/*
 * Turns touches and clicks into the pressed and selected states and shows them through the
 * controller "button". The constructor binds internal listeners: touches set the pressed flag, and
 * a click works out the next selected state and reports a change. SetSelected is the common path
 * for clicks, lists and radio groups, and it passes a radio button's selection on to its group.
 * Buttons and labels copy their text and icon into child objects found by name.
 */
#include "ui/GButton.h"

namespace vandra::ui {

namespace {
void ShowTitle(GComponent& owner, const std::string& text) {
    if (GObject* t = owner.GetChild("title")) t->SetText(text);
}
void ShowIcon(GComponent& owner, const std::string& icon) {
    if (GObject* i = owner.GetChild("icon")) i->SetIcon(icon);
}
}  // namespace

GButton::GButton() {
    OnInternal(EventType::TouchBegin, [this](EventContext&) {
        down_ = true;
        UpdateState();
    });
    OnInternal(EventType::TouchEnd, [this](EventContext&) {
        down_ = false;
        UpdateState();
    });
    OnInternal(EventType::Click, [this](EventContext&) {
        if (!changeStateOnClick || mode == ButtonMode::Common) return;
        // A check button toggles, while a radio button always aims for true, so clicking a
        // selected radio button changes nothing and fires nothing.
        bool next = mode == ButtonMode::Check ? !selected_ : true;
        if (next == selected_) return;
        SetSelected(next);
        EventContext ctx;
        ctx.sender = ctx.initiator = this;
        DispatchEvent(EventType::Changed, ctx);
    });
}

void GButton::SetSelected(bool selected) {
    if (selected == selected_) return;
    // Stored before the group is told: a bound button's page change comes back through
    // RadioControllerChanged, and the equality check above then ends the round trip.
    selected_ = selected;
    UpdateState();
    Invalidate();
    if (selected_ && mode == ButtonMode::Radio && changeStateOnClick) SelectInGroup();
}

void GButton::SelectInGroup() {
    GComponent* group = parent();
    if (!group) return;
    if (!radioController.empty()) {
        // The controller's page change deselects the others (RadioControllerChanged).
        if (Controller* c = group->GetController(radioController)) c->SetSelectedIndex(radioPage);
        return;
    }
    // A copy, so the loop stays valid if deselecting a sibling changes the parent's children.
    std::vector<GObjectPtr> siblings = group->children();
    for (auto& o : siblings) {
        auto* b = dynamic_cast<GButton*>(o.get());
        if (b && b != this && b->mode == ButtonMode::Radio && b->changeStateOnClick && b->radioController.empty())
            b->SetSelected(false);
    }
}

void GButton::RadioControllerChanged(Controller* controller) {
    // The parent is compared as well as the name, because another component may have a controller
    // of the same name.
    if (radioController.empty() || controller->name() != radioController || controller->parent() != parent()) return;
    SetSelected(controller->selectedIndex() == radioPage);
}

void GButton::UpdateState() {
    if (Controller* c = GetController("button")) {
        // A selected button stays on "down" after the touch ends.
        std::string page = (down_ || selected_) ? "down" : "up";
        c->SetSelectedPage(page);
    }
}

void GButton::SetText(const std::string& title) {
    GObject::SetText(title);
    ShowTitle(*this, title);
}

void GButton::SetIcon(const std::string& icon) {
    GObject::SetIcon(icon);
    ShowIcon(*this, icon);
}

void GButton::ConstructParts() {
    // Text set before the children existed wins over the title's own; with none set, the title's
    // text is taken over so that text() reports what is shown.
    if (!text_.empty())
        ShowTitle(*this, text_);
    else if (GObject* t = GetChild("title"))
        text_ = t->text();
    if (!icon_.empty()) ShowIcon(*this, icon_);
    UpdateState();
}

void GLabel::SetText(const std::string& title) {
    GObject::SetText(title);
    ShowTitle(*this, title);
}

void GLabel::SetIcon(const std::string& icon) {
    GObject::SetIcon(icon);
    ShowIcon(*this, icon);
}

void GLabel::ConstructParts() {
    if (!text_.empty())
        ShowTitle(*this, text_);
    else if (GObject* t = GetChild("title"))
        text_ = t->text();
    if (!icon_.empty()) ShowIcon(*this, icon_);
}

}  // namespace vandra::ui
