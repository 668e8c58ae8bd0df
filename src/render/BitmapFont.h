#pragma once
// A bitmap font: glyphs cut from atlas pictures (the number fonts of games), described in the
// BMFont text format that font tools write:
//
//   info face="Score" size=32
//   common lineHeight=36 base=30 pages=1
//   page id=0 file="score.png"
//   char id=48 x=0 y=0 width=20 height=30 xoffset=1 yoffset=2 xadvance=22 page=0
//   kerning first=49 second=48 amount=-2
//
// `size` is the size the glyphs were drawn at (lineHeight when absent); text drawn at another
// size is scaled by size / this size. `xoffset`/`yoffset` place a glyph's picture from the pen
// and the line's top, `xadvance` moves the pen. Unknown tags and keys are ignored, as other
// tools' extensions. The description is outside input: every number is bounded, and the
// text and its glyph count too.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vandra::render {

class Image;

class BitmapFont {
public:
    static constexpr size_t kMaxDescriptionBytes = 1u << 20;
    static constexpr int kMaxPages = 16;
    static constexpr int kMaxGlyphs = 65536;

    struct Glyph {
        int x = 0, y = 0, width = 0, height = 0;  // in the page picture
        int xoffset = 0, yoffset = 0, xadvance = 0;
        int page = 0;
    };

    // Reads a description; none with the reason (naming the line) in `error`.
    static std::shared_ptr<BitmapFont> Parse(std::string_view text, std::string* error = nullptr);
    // Whether `bytes` look like a description of this format (its first tag is "info" or "common").
    static bool LooksLike(std::string_view bytes);

    std::string face;
    int size = 0;                                // the size the glyphs were drawn at
    int lineHeight = 0;                          // pixels from one line's top to the next at `size`
    int base = 0;                                // the baseline below a line's top at `size`
    std::vector<std::string> pageFiles;          // by page id, relative to the description
    std::unordered_map<uint32_t, Glyph> glyphs;  // by code point
    std::map<std::pair<uint32_t, uint32_t>, int> kerning;
    // Drawn in the text's colour (for white atlases); otherwise in the atlas's own colours.
    bool tint = false;
    // The decoded page pictures, by page id (set by whoever owns the font's files; a null page
    // draws nothing).
    std::vector<std::shared_ptr<const Image>> pages;

    const Glyph* Find(uint32_t codePoint) const {
        auto it = glyphs.find(codePoint);
        return it == glyphs.end() ? nullptr : &it->second;
    }
    int Kerning(uint32_t first, uint32_t second) const {
        auto it = kerning.find({first, second});
        return it == kerning.end() ? 0 : it->second;
    }
};

}  // namespace vandra::render
