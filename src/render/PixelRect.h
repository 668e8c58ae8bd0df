#pragma once
// A rectangle of whole screen pixels (the frame buffer's changed areas, the screen bounds
// the UI keeps per object). Empty when width or height is not positive.
#include <algorithm>

namespace vandra::render {

struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;

    bool empty() const { return width <= 0 || height <= 0; }
    int right() const { return x + width; }
    int bottom() const { return y + height; }
    long long area() const { return empty() ? 0 : (long long)width * height; }
    bool Intersects(const PixelRect& o) const {
        return !empty() && !o.empty() && x < o.right() && o.x < right() && y < o.bottom() && o.y < bottom();
    }
    PixelRect Intersection(const PixelRect& o) const {
        int x0 = std::max(x, o.x), y0 = std::max(y, o.y);
        int x1 = std::min(right(), o.right()), y1 = std::min(bottom(), o.bottom());
        if (x1 <= x0 || y1 <= y0) return {};
        return {x0, y0, x1 - x0, y1 - y0};
    }
    // The smallest rectangle holding both (an empty one adds nothing).
    PixelRect Union(const PixelRect& o) const {
        if (o.empty()) return *this;
        if (empty()) return o;
        int x0 = std::min(x, o.x), y0 = std::min(y, o.y);
        int x1 = std::max(right(), o.right()), y1 = std::max(bottom(), o.bottom());
        return {x0, y0, x1 - x0, y1 - y0};
    }
    bool operator==(const PixelRect&) const = default;
};

}  // namespace vandra::render
