/*
 * Turns tagged text into plain text, Pango markup and link ranges, and turns a click inside a
 * link's range into a ClickLink event. Setting a new text parses it in one pass and then refits
 * the box. A click is mapped to a byte index of the plain text through the text's layout and
 * compared with the ranges, so plain text and markup have to grow together: shown characters go to
 * both, escaped only in the markup, while styling goes to the markup alone.
 */
#include "ui/GRichTextField.h"

#include <algorithm>
#include <cctype>

#include "ui/GRoot.h"

namespace vandra::ui {

// The byte index of the plain text under a local point, from the text's layout (UIPainter.cpp).
int RichTextIndexAt(const GRichTextField& text, engine::Vector2 local);

namespace {

// Works byte by byte, which leaves multi-byte UTF-8 characters whole, since none of their bytes
// equals an ASCII character.
void AppendEscaped(std::string& out, std::string_view s) {
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
}

// The value of attribute `name` in a tag body such as `font color="#ff0000" size=20`.
std::string Attribute(std::string_view tag, std::string_view name) {
    size_t p = 0;
    while ((p = tag.find(name, p)) != std::string_view::npos) {
        size_t q = p + name.size();
        // The name has to open the tag body or follow whitespace, so a search for size does not
        // match the end of fontsize.
        bool startOk = p == 0 || std::isspace(static_cast<unsigned char>(tag[p - 1]));
        while (q < tag.size() && tag[q] == ' ') ++q;
        if (startOk && q < tag.size() && tag[q] == '=') {
            ++q;
            while (q < tag.size() && tag[q] == ' ') ++q;
            if (q < tag.size() && (tag[q] == '"' || tag[q] == '\'')) {
                char quote = tag[q++];
                size_t e = tag.find(quote, q);
                // With no closing quote the value runs to the end of the tag.
                return std::string(tag.substr(q, e == std::string_view::npos ? std::string_view::npos : e - q));
            }
            // An unquoted value ends at the next whitespace, so size=20 gives 20.
            size_t e = q;
            while (e < tag.size() && !std::isspace(static_cast<unsigned char>(tag[e]))) ++e;
            return std::string(tag.substr(q, e - q));
        }
        // q is already past the rejected name, so each round moves forward and the loop ends.
        p = q;
    }
    return {};
}

// Takes # with 6 or 8 hex digits, such as #ff0000. Parse pastes the colour into a quoted markup
// attribute without escaping it, so a value with a quote or bracket must not pass.
bool ValidColor(const std::string& c) {
    if (c.size() != 7 && c.size() != 9) return false;
    if (c[0] != '#') return false;
    for (size_t i = 1; i < c.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(c[i]))) return false;
    return true;
}

}  // namespace

GRichTextField::GRichTextField() {
    OnInternal(EventType::Click, [this](EventContext& ctx) {
        GRoot& root = GRoot::inst();
        // The event's position is in screen pixels, while the layout is asked in this object's own
        // units, hence the two conversions.
        engine::Vector2 local = RootToLocal(root.ScreenToRoot(ctx.inputEvent.position));
        const TextLink* link = LinkAt(local);
        if (!link) return;
        EventContext c;
        c.sender = c.initiator = this;
        c.dataText = link->href;
        c.inputEvent = ctx.inputEvent;
        DispatchEvent(EventType::ClickLink, c);
    });
}

void GRichTextField::SetText(const std::string& text) {
    if (text == text_) return;
    // Parse reads text_, so the base has to run first; the box is fitted once the new plain text
    // and markup are in place.
    GTextField::SetText(text);
    Parse();
    FitBox();
}

// Keeps a stack of closing markup, so what it writes stays nested however the input is tagged.
// Link ranges are taken from the plain text's length: with the word here of "Go here" in an a tag,
// the link covers bytes 3 to 7, the end excluded.
void GRichTextField::Parse() {
    plain_.clear();
    markup_.clear();
    links_.clear();
    std::vector<std::string> open;  // closing markup of each open tag
    std::string_view s = text_;
    size_t i = 0;
    int linkOpen = -1;
    while (i < s.size()) {
        if (s[i] == '<') {
            size_t e = s.find('>', i);
            // A bracket that is never closed is no tag: the rest of the text is shown as typed.
            if (e == std::string_view::npos) {
                AppendEscaped(markup_, s.substr(i));
                plain_ += s.substr(i);
                break;
            }
            std::string_view tag = s.substr(i + 1, e - i - 1);
            i = e + 1;
            bool closing = !tag.empty() && tag[0] == '/';
            // The slash is cut from either end, so the name is read the same way for opening,
            // closing and self-closing tags.
            if (closing) tag.remove_prefix(1);
            if (!tag.empty() && tag.back() == '/') tag.remove_suffix(1);
            size_t nameEnd = 0;
            while (nameEnd < tag.size() && std::isalpha(static_cast<unsigned char>(tag[nameEnd]))) ++nameEnd;
            std::string name(tag.substr(0, nameEnd));
            for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::string_view attrs = tag.substr(nameEnd);
            if (name == "br") {
                markup_ += '\n';
                plain_ += '\n';
                continue;
            }
            if (closing) {
                // The link ends at the plain text gathered so far.
                if (name == "a" && linkOpen >= 0) {
                    links_[linkOpen].end = plain_.size();
                    linkOpen = -1;
                }
                // The innermost open element is closed whichever of these names the tag has. With
                // nothing open the tag is dropped, as a lone closing tag would make the markup
                // invalid.
                if (!open.empty() && (name == "b" || name == "i" || name == "u" || name == "font" || name == "a")) {
                    markup_ += open.back();
                    open.pop_back();
                }
                continue;
            }
            if (name == "b" || name == "i" || name == "u") {
                markup_ += "<" + name + ">";
                open.push_back("</" + name + ">");
            } else if (name == "font") {
                std::string span = "<span";
                std::string color = Attribute(attrs, "color");
                if (ValidColor(color)) span += " foreground=\"" + color + "\"";
                // Only one to four digits are taken, which keeps stoi within range; a size of 0
                // becomes 1px.
                std::string size = Attribute(attrs, "size");
                // Sizes are pixels, as the text's own font size is (Pango's size= is points).
                if (!size.empty() && size.size() <= 4 && size.find_first_not_of("0123456789") == std::string::npos)
                    span += " font=\"" + std::to_string(std::max(1, std::stoi(size))) + "px\"";
                // The span is written even without a usable attribute, so that the closing tag has
                // something to close.
                markup_ += span + ">";
                open.push_back("</span>");
            } else if (name == "a") {
                markup_ += "<span foreground=\"#3a6fd8\" underline=\"single\">";
                open.push_back("</span>");
                links_.push_back({Attribute(attrs, "href"), plain_.size(), plain_.size()});
                linkOpen = static_cast<int>(links_.size()) - 1;
            }
            // Unknown tags are dropped, their text kept.
            continue;
        }
        size_t e = s.find('<', i);
        std::string_view chunk = s.substr(i, e == std::string_view::npos ? std::string_view::npos : e - i);
        AppendEscaped(markup_, chunk);
        plain_ += chunk;
        i += chunk.size();
    }
    // A link left open reaches to the end of the text.
    if (linkOpen >= 0) links_[linkOpen].end = plain_.size();
    while (!open.empty()) {
        markup_ += open.back();
        open.pop_back();
    }
}

// The pointer returned points into links_, so it holds only until the next Parse. A negative index
// means no text lies under the point.
const TextLink* GRichTextField::LinkAt(engine::Vector2 local) const {
    if (links_.empty()) return nullptr;
    int index = RichTextIndexAt(*this, local);
    if (index < 0) return nullptr;
    for (auto& l : links_)
        if (static_cast<size_t>(index) >= l.begin && static_cast<size_t>(index) < l.end) return &l;
    return nullptr;
}

}  // namespace vandra::ui
