#pragma once
// Text with simple HTML-like styling and links:
//   <b>, <i>, <u>, <font color="#rrggbb" size="N">, <a href="ADDRESS">, <br/>
// A click on a link dispatches ClickLink with the link's address as dataText.
#include <functional>
#include <string>
#include <vector>

#include "ui/GTextField.h"

namespace vandra::ui {

struct TextLink {
    std::string href;
    size_t begin = 0, end = 0;  // byte range in plainText()
};

class GRichTextField : public GTextField {
public:
    GRichTextField();
    ObjectKind kind() const override { return ObjectKind::RichTextField; }
    void SetText(const std::string& text) override;

    // The text without tags, the same text as Pango markup, and where its links are.
    const std::string& plainText() const { return plain_; }
    const std::string& markup() const { return markup_; }
    const std::vector<TextLink>& links() const { return links_; }
    // The link under a local point, or null.
    const TextLink* LinkAt(engine::Vector2 local) const;

private:
    void Parse();
    std::string plain_;
    std::string markup_;
    std::vector<TextLink> links_;
};

}  // namespace vandra::ui
