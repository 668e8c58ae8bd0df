#include "ui/GTextInput.h"

#include "ui/GRoot.h"

namespace vandra::ui {

namespace {
size_t CountChars(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}
}  // namespace

void GTextInput::SetPromptText(const std::string& prompt) {
    if (prompt == prompt_) return;
    prompt_ = prompt;
    Invalidate();
}

bool GTextInput::focused() const { return GRoot::inst().focus() == this; }

void GTextInput::InsertText(const std::string& text) {
    if (!editable || text.empty()) return;
    std::string add;
    size_t have = CountChars(text_);
    // Whole characters only, up to the limit.
    for (size_t i = 0; i < text.size();) {
        size_t len = 1;
        unsigned char c = text[i];
        if (c >= 0xF0) len = 4;
        else if (c >= 0xE0) len = 3;
        else if (c >= 0xC0) len = 2;
        if (maxLength > 0 && have >= static_cast<size_t>(maxLength)) break;
        add += text.substr(i, len);
        ++have;
        i += len;
    }
    if (add.empty()) return;
    GTextField::SetText(text_ + add);
    EventContext ctx;
    ctx.sender = ctx.initiator = this;
    auto hold = weak_from_this().lock();
    DispatchEvent(EventType::Changed, ctx);
}

void GTextInput::DeleteBackward() {
    if (!editable || text_.empty()) return;
    size_t end = text_.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(text_[end]) & 0xC0) == 0x80) --end;
    GTextField::SetText(text_.substr(0, end));
    EventContext ctx;
    ctx.sender = ctx.initiator = this;
    auto hold = weak_from_this().lock();
    DispatchEvent(EventType::Changed, ctx);
}

}  // namespace vandra::ui
