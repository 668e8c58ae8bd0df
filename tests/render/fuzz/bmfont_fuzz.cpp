// libFuzzer entry for the bitmap font description reader (scripts/fuzz-bmfont): arbitrary
// text through Parse; a description it takes must hold only what its bounds allow.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "render/BitmapFont.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using vandra::render::BitmapFont;
    std::string error;
    auto font = BitmapFont::Parse(std::string_view(reinterpret_cast<const char*>(data), size), &error);
    if (!font) {
        if (error.empty()) std::abort();  // every refusal says why
        return 0;
    }
    if (font->lineHeight <= 0 || font->size <= 0 || font->pageFiles.empty() ||
        font->pageFiles.size() > size_t(BitmapFont::kMaxPages) || font->pages.size() != font->pageFiles.size() ||
        font->glyphs.size() > size_t(BitmapFont::kMaxGlyphs))
        std::abort();
    for (auto& [code, g] : font->glyphs)
        if (size_t(g.page) >= font->pageFiles.size() || g.width < 0 || g.height < 0 || g.x < 0 || g.y < 0) std::abort();
    return 0;
}
