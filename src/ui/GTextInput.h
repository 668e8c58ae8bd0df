#pragma once
// An editable text: prompt text shown while empty, focus (FocusIn / FocusOut), and Changed
// when the user changes the text (typing, deleting, cutting, pasting); setting the text from
// code is silent. Editing as players expect it: a caret and a selection (byte indices of the
// text, always on character boundaries), moved by the arrows, Home and End (with Shift to
// select), by a press and by a drag; Backspace and Delete; Ctrl+A, Ctrl+C, Ctrl+X and Ctrl+V
// with the root's clipboard; Return fires Submit (Shift+Return breaks the line of a
// multi-line input); Tab and Shift+Tab move the focus to the next and previous input. An input
// method's composition shows in place at the caret, underlined, until it is committed. In
// password mode every character shows as a bullet and nothing can be copied out.
#include <algorithm>
#include <utility>

#include "ui/GTextField.h"

namespace vandra::ui {

class GTextInput : public GTextField {
public:
    ObjectKind kind() const override { return ObjectKind::TextInput; }

    const std::string& promptText() const { return prompt_; }
    void SetPromptText(const std::string& prompt);
    int maxLength = 0;  // in characters; 0: no limit
    bool editable = true;
    bool focused() const;
    bool password() const { return password_; }
    void SetPassword(bool password);
    // The most bytes a paste takes from the clipboard.
    static constexpr size_t kMaxPasteBytes = 64 * 1024;

    // From code: silent, caret at the end, no selection.
    void SetText(const std::string& text) override;

    int caretPosition() const { return caret_; }
    int selectionStart() const { return std::min(anchor_, caret_); }
    int selectionEnd() const { return std::max(anchor_, caret_); }
    std::string selectedText() const;
    // Puts the caret at `caret` with the selection reaching back to `anchor` (clamped and moved
    // back onto character boundaries).
    void SetSelection(int anchor, int caret);

    // The user's edits (from the keyboard or simulated input): each fires Changed. Text goes in
    // at the caret in place of the selection, as far as maxLength lets it.
    void InsertText(const std::string& text);
    void DeleteBackward();
    void DeleteForward();
    // An editing key by its name ("Left", "Shift+Home", "Ctrl+V", "Return", ...); false when
    // the key is none of these.
    bool HandleKey(const std::string& keyName);
    // A press at a point of the input (its own coordinates) puts the caret there; a drag with
    // `extend` selects from where it was pressed.
    void PlaceCaret(engine::Vector2 local, bool extend);

    // The input method's composition (not yet text): shown at the caret; `cursor` is its caret,
    // in characters of the composition. Empty ends it.
    void SetComposition(const std::string& text, int cursor);
    const std::string& composition() const { return composition_; }

    // What is drawn (the text, or bullets, with the composition in place) and where text
    // indices sit in it.
    std::string DisplayText() const;
    int ToDisplay(int index) const;
    int FromDisplay(int displayIndex) const;
    // The caret as shown (inside the composition while there is one), in the displayed text.
    int DisplayCaret() const;
    // Where the composition is in the displayed text: [first, end).
    std::pair<int, int> DisplayComposition() const;

private:
    bool Replace(int start, int end, const std::string& with);  // the edit; false if nothing changed
    void Changed();
    void Select(int anchor, int caret);

    std::string prompt_;
    bool password_ = false;
    int caret_ = 0, anchor_ = 0;
    std::string composition_;
    int compositionCursor_ = 0;  // bytes into composition_
};

}  // namespace vandra::ui
