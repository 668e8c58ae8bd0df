#pragma once
// An editable text: prompt text shown while empty, focus (FocusIn / FocusOut), and Changed
// when the user changes the text (typing, deleting); setting the text from code is silent.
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

    // The user's edits (from the keyboard or simulated input): each fires Changed.
    void InsertText(const std::string& text);
    void DeleteBackward();

private:
    std::string prompt_;
};

}  // namespace vandra::ui
