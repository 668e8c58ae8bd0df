/*
 * Edits a UTF-8 string between a caret and an anchor, both byte indices that must sit on character
 * starts. User edits go through Replace, which moves the caret, and then Changed tells the
 * listeners. The composition is kept apart from the text and password mode draws bullets, so
 * indices in the drawn string differ from those in the text. Questions to the painter therefore
 * use DisplayCaret, and its answers come back through FromDisplay before they reach Select.
 */
#include "ui/GTextInput.h"

#include <algorithm>
#include <cctype>

#include "ui/GRoot.h"
#include "ui/UIPainter.h"

namespace vandra::ui {

namespace {

const std::string kBullet = "\xE2\x80\xA2";  // U+2022, three bytes

// Bytes of the form 10xxxxxx continue a character, so counting the other bytes counts characters:
// C3 A9 is one.
bool Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// `from` and `to` are byte offsets; `to` is cut to the size, so the default means the end.
size_t CountChars(const std::string& s, size_t from = 0, size_t to = std::string::npos) {
    to = std::min(to, s.size());
    size_t n = 0;
    for (size_t i = from; i < to; ++i) n += !Continuation(static_cast<unsigned char>(s[i]));
    return n;
}

// Back onto the start of the character holding byte `i`.
int Boundary(const std::string& s, int i) {
    // Out-of-range indices go to the nearer end. For the two bytes C3 A9, index 1 steps back to 0,
    // while 2 is the end and stays.
    i = std::clamp(i, 0, int(s.size()));
    while (i > 0 && i < int(s.size()) && Continuation(static_cast<unsigned char>(s[i]))) --i;
    return i;
}

int NextChar(const std::string& s, int i) {
    if (i >= int(s.size())) return int(s.size());
    ++i;
    while (i < int(s.size()) && Continuation(static_cast<unsigned char>(s[i]))) ++i;
    return i;
}

int PrevChar(const std::string& s, int i) { return i <= 0 ? 0 : Boundary(s, i - 1); }

// The byte index of character number `n`.
int ByteOfChar(const std::string& s, size_t n) {
    // A count beyond the last character stops at the end of the string.
    int i = 0;
    for (; n > 0 && i < int(s.size()); --n) i = NextChar(s, i);
    return i;
}

// Text from outside (typed, pasted, committed): whole UTF-8 characters only, no control
// characters; line breaks stay in a multi-line input and become spaces in a single-line one.
std::string Clean(const std::string& in, bool multiLine, size_t maxBytes) {
    std::string out;
    for (size_t i = 0; i < in.size() && out.size() < maxBytes;) {
        unsigned char c = in[i];
        // The high bits of the first byte give the length: C3 >> 5 is 6, so two bytes; E2 >> 4 is
        // 14, so three. A stray continuation byte gives 0 and is dropped alone, so reading resumes
        // at the next byte.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        bool whole = len > 0 && i + len <= in.size();
        for (size_t k = 1; whole && k < len; ++k) whole = Continuation(static_cast<unsigned char>(in[i + k]));
        if (!whole) {
            ++i;
            continue;
        }
        // Stops before a character that would cross the limit, so the result never ends in half of
        // one.
        if (out.size() + len > maxBytes) break;
        if (len == 1 && (c < 0x20 || c == 0x7F)) {
            // Only the CR is skipped here; the LF is handled on the next turn, so the pair yields
            // one break or one space.
            if (c == '\r' && i + 1 < in.size() && in[i + 1] == '\n') {
                ++i;
                continue;
            }
            if (c == '\n' || c == '\r')
                out += multiLine ? '\n' : ' ';
            else if (c == '\t')
                out += ' ';
            ++i;
            continue;
        }
        out.append(in, i, len);
        i += len;
    }
    return out;
}

}  // namespace

void GTextInput::SetPromptText(const std::string& prompt) {
    if (prompt == prompt_) return;
    prompt_ = prompt;
    Invalidate();
}

void GTextInput::SetPassword(bool password) {
    if (password == password_) return;
    password_ = password;
    Invalidate();
}

bool GTextInput::focused() const { return GRoot::inst().focus() == this; }

void GTextInput::SetText(const std::string& text) {
    GObject::SetText(text);
    // The old indices could lie beyond the new text, so both move to its end, and an unfinished
    // composition is dropped.
    caret_ = anchor_ = int(text_.size());
    composition_.clear();
    compositionCursor_ = 0;
}

std::string GTextInput::selectedText() const {
    return text_.substr(selectionStart(), selectionEnd() - selectionStart());
}

void GTextInput::Select(int anchor, int caret) {
    anchor = Boundary(text_, anchor);
    caret = Boundary(text_, caret);
    if (anchor == anchor_ && caret == caret_) return;
    anchor_ = anchor;
    caret_ = caret;
    Invalidate();
}

void GTextInput::SetSelection(int anchor, int caret) { Select(anchor, caret); }

void GTextInput::Changed() {
    EventContext ctx;
    ctx.sender = ctx.initiator = this;
    // Keeps the input alive until dispatch returns, even if a listener releases the last other
    // reference.
    auto hold = weak_from_this().lock();
    DispatchEvent(EventType::Changed, ctx);
}

bool GTextInput::Replace(int start, int end, const std::string& with) {
    // Refusing a read-only input and an empty edit here keeps callers from firing Changed for
    // nothing.
    if (!editable || (start == end && with.empty())) return false;
    std::string next = text_.substr(0, start) + with + text_.substr(end);
    // The base version is called because this class's SetText would end the composition and send
    // the caret to the end. Replacing bytes 1 to 3 of "abcd" with "X" gives "aXd" and caret 2.
    GObject::SetText(next);
    caret_ = anchor_ = start + int(with.size());
    Invalidate();
    return true;
}

void GTextInput::InsertText(const std::string& text) {
    // Committed text ends the composition first, even if nothing can be inserted; the redraw is
    // asked for here because Replace may not be reached.
    bool composing = !composition_.empty();
    composition_.clear();
    compositionCursor_ = 0;
    if (composing) Invalidate();
    if (!editable || text.empty()) return;
    std::string clean = Clean(text, !singleLine, std::string::npos);
    // Whole characters only, up to the limit (the selection it replaces does not count).
    int start = selectionStart(), end = selectionEnd();
    // With maxLength 5, text "hello" and two characters selected, `have` is 3, so two new
    // characters fit.
    size_t have = CountChars(text_) - CountChars(text_, start, end);
    std::string add;
    for (size_t i = 0; i < clean.size();) {
        if (maxLength > 0 && have >= static_cast<size_t>(maxLength)) break;
        size_t len = size_t(NextChar(clean, int(i))) - i;
        add.append(clean, i, len);
        ++have;
        i += len;
    }
    // When nothing fits, the selected text stays rather than being deleted.
    if (add.empty()) return;
    if (Replace(start, end, add)) Changed();
}

void GTextInput::DeleteBackward() {
    int start = selectionStart(), end = selectionEnd();
    // Without a selection the range grows back by one character. At the start of the text it stays
    // empty, so Replace returns false and no event fires.
    if (start == end) start = PrevChar(text_, caret_);
    if (Replace(start, end, "")) Changed();
}

void GTextInput::DeleteForward() {
    int start = selectionStart(), end = selectionEnd();
    if (start == end) end = NextChar(text_, caret_);
    if (Replace(start, end, "")) Changed();
}

void GTextInput::PlaceCaret(engine::Vector2 local, bool extend) {
    // The painter's index counts bytes of the drawn string, so it is mapped back before use.
    // Extending keeps the anchor of the earlier press.
    int index = FromDisplay(UIPainter::InputIndexAt(*this, local));
    Select(extend ? anchor_ : index, index);
}

void GTextInput::SetComposition(const std::string& text, int cursor) {
    // Line breaks become spaces here even in a multi-line input. The cursor is converted after
    // cleaning, so its byte offset fits the stored string; a negative one counts as 0.
    std::string clean = Clean(text, false, kMaxPasteBytes);
    int at = ByteOfChar(clean, size_t(std::max(0, cursor)));
    if (clean == composition_ && at == compositionCursor_) return;
    composition_ = clean;
    compositionCursor_ = at;
    Invalidate();
}

std::string GTextInput::DisplayText() const {
    std::string shown, comp = composition_;
    if (password_) {
        // One bullet per character, not per byte, so a two-byte letter also shows as one.
        for (size_t i = 0, n = CountChars(text_); i < n; ++i) shown += kBullet;
        std::string bullets;
        for (size_t i = 0, n = CountChars(comp); i < n; ++i) bullets += kBullet;
        comp = bullets;
    } else {
        shown = text_;
    }
    if (!comp.empty()) shown.insert(size_t(ToDisplay(caret_)), comp);
    return shown;
}

// Text after the caret is pushed along by the composition; the caret itself maps to the point
// before it, where DisplayText inserts. With "abcd", caret 2 and composition "xy", index 2 stays 2
// and 3 becomes 5.
int GTextInput::ToDisplay(int index) const {
    index = Boundary(text_, index);
    int shown = password_ ? int(CountChars(text_, 0, size_t(index)) * kBullet.size()) : index;
    if (!composition_.empty() && index > caret_)
        shown += password_ ? int(CountChars(composition_) * kBullet.size()) : int(composition_.size());
    return shown;
}

int GTextInput::FromDisplay(int d) const {
    if (d <= 0) return 0;
    if (!composition_.empty()) {
        int at = ToDisplay(caret_);
        int len = password_ ? int(CountChars(composition_) * kBullet.size()) : int(composition_.size());
        // A point inside the composition has no index in the text, so it maps to the caret. In
        // "abxycd" with caret 2, 3 gives 2, while 5 loses the two composed bytes and gives 3.
        if (d > at && d < at + len) return caret_;
        if (d >= at + len) d -= len;
    }
    // Each bullet takes three bytes: display index 6 is character 2, and an index within a bullet
    // rounds down to its start.
    if (password_) return ByteOfChar(text_, size_t(d) / kBullet.size());
    return Boundary(text_, d);
}

int GTextInput::DisplayCaret() const {
    int at = ToDisplay(caret_);
    if (composition_.empty()) return at;
    // The stored cursor is in bytes of the real composition, so password mode counts the
    // characters before it and moves by whole bullets.
    return at + (password_ ? int(CountChars(composition_, 0, size_t(compositionCursor_)) * kBullet.size())
                           : compositionCursor_);
}

std::pair<int, int> GTextInput::DisplayComposition() const {
    int at = ToDisplay(caret_);
    int len = password_ ? int(CountChars(composition_) * kBullet.size()) : int(composition_.size());
    return {at, at + len};
}

bool GTextInput::HandleKey(const std::string& keyName) {
    bool shift = false, ctrl = false;
    std::string key = keyName;
    for (bool more = true; more;) {
        more = false;
        for (auto [prefix, flag] : {std::pair<const char*, bool*>{"Shift+", &shift}, {"Ctrl+", &ctrl}}) {
            std::string p = prefix;
            // Prefixes are accepted in either order. The strict size test leaves at least one
            // character, so "Ctrl++" still yields the key "+".
            if (key.size() > p.size() && key.compare(0, p.size(), p) == 0) {
                *flag = true;
                key = key.substr(p.size());
                more = true;
            }
        }
    }
    // The input method has the keys while it composes.
    if (!composition_.empty()) return key != "Tab";

    const int size = int(text_.size());
    // With Shift the anchor stays and the selection grows or shrinks; without it both ends meet at
    // the new index.
    auto moveTo = [&](int index) { Select(shift ? anchor_ : index, index); };
    if (ctrl && key.size() == 1) {
        switch (std::toupper(static_cast<unsigned char>(key[0]))) {
            case 'A': Select(0, size); return true;
            case 'C':
            case 'X':
                // The key counts as handled even when nothing may be copied, and the clipboard
                // keeps its content.
                if (password_ || selectionStart() == selectionEnd()) return true;
                // Copying comes before the cut, since Replace collapses the selection. In a
                // read-only input Ctrl+X therefore only copies.
                GRoot::inst().WriteClipboard(selectedText());
                if (std::toupper(static_cast<unsigned char>(key[0])) == 'X' &&
                    Replace(selectionStart(), selectionEnd(), ""))
                    Changed();
                return true;
            case 'V': {
                // The byte limit is applied here; InsertText then applies maxLength.
                std::string pasted = Clean(GRoot::inst().ReadClipboard(), !singleLine, kMaxPasteBytes);
                if (!pasted.empty()) InsertText(pasted);
                return true;
            }
            default: return false;
        }
    }
    if (key == "Left" || key == "Right") {
        int dir = key == "Left" ? -1 : 1;
        // A plain arrow first collapses a selection to its side: with 1 to 3 selected, Left gives
        // 1 and Right gives 3, with no further step.
        if (!shift && selectionStart() != selectionEnd()) {
            moveTo(dir < 0 ? selectionStart() : selectionEnd());
            return true;
        }
        int d = UIPainter::InputMoveCursor(*this, DisplayCaret(), dir);
        moveTo(d < 0 ? 0 : FromDisplay(d));
        return true;
    }
    if (key == "Home" || key == "End") {
        auto [first, last] = UIPainter::InputLineRange(*this, DisplayCaret());
        moveTo(FromDisplay(key == "Home" ? first : last));
        return true;
    }
    if (key == "Up" || key == "Down") {
        if (singleLine) {
            moveTo(key == "Up" ? 0 : size);
            return true;
        }
        // The place on the line above or below, under the caret (the first or last line's).
        engine::Rect caret = UIPainter::InputCaretAt(*this, DisplayCaret());
        // These heights hit the middle of the neighbouring line: a caret at y 40 with height 20
        // asks at 30 or 50.
        float y = key == "Up" ? caret.y - caret.height / 2 : caret.y + caret.height * 1.5f;
        moveTo(FromDisplay(UIPainter::InputIndexAt(*this, {caret.x, y})));
        return true;
    }
    if (key == "Backspace") {
        DeleteBackward();
        return true;
    }
    if (key == "Delete") {
        DeleteForward();
        return true;
    }
    if (key == "Return") {
        if (shift && !singleLine) {
            InsertText("\n");
            return true;
        }
        // Shift+Return in a single-line input also lands here. The event carries a copy of the
        // text, and `hold` keeps the input alive through the listeners.
        EventContext ctx;
        ctx.sender = ctx.initiator = this;
        ctx.dataText = text_;
        auto hold = weak_from_this().lock();
        DispatchEvent(EventType::Submit, ctx);
        return true;
    }
    return false;
}

}  // namespace vandra::ui
