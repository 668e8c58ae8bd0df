#pragma once
// The immediate-mode GUI pass: components draw in OnGUI; the draw list of the last pass stays
// readable until the next one begins.
#include <string>
#include <vector>

#include "engine/Math.h"

namespace vandra::engine {

struct GuiItem {
    std::string kind;  // "label", or "fill" (a solid rectangle)
    Rect rect;
    std::string text;
    int fontSize = 0;
    Color color;
    bool wordWrap = true;  // a label's text wraps at its box width unless told otherwise
};

class Gui {
public:
    void Label(const Rect& rect, std::string text, int fontSize = 0, Color color = {}, bool wordWrap = true) {
        items_.push_back({"label", rect, std::move(text), fontSize, color, wordWrap});
    }

    void Fill(const Rect& rect, Color color) { items_.push_back({"fill", rect, {}, 0, color}); }

    const std::vector<GuiItem>& DrawList() const { return items_; }
    void BeginFrame() { items_.clear(); }

private:
    std::vector<GuiItem> items_;
};

}  // namespace vandra::engine
