#pragma once
// Fonts beside the installed ones: TrueType and OpenType files a game ships (in its UI
// packages), usable by family name for the rest of the process. Each file is written once
// into a private folder of the process and added to fontconfig's application fonts; Pango's
// font maps pick it up before their next layout. Font files are outside input: they are
// bounded in size and read by FreeType before anything is added.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vandra::render {

class FontRegistry {
public:
    // The largest font file taken (a full CJK font fits).
    static constexpr size_t kMaxFontBytes = 32u << 20;

    // The family name fontconfig gives the font in `bytes` (its first face), or none with the
    // reason in `error`: too large, or not a font FreeType reads.
    static std::optional<std::string> Probe(std::span<const uint8_t> bytes, std::string* error = nullptr);
    // Makes the font usable by its family name from now on and returns the family; the same
    // bytes added again are added once. None with the reason when it cannot be added.
    static std::optional<std::string> Add(std::span<const uint8_t> bytes, std::string* error = nullptr);
    // Whether a family can be drawn: installed, or added above.
    static bool HasFamily(const std::string& family);
    // Counts the changes of the set of fonts; text layouts made before a change are redone.
    static uint64_t Generation();
};

}  // namespace vandra::render
