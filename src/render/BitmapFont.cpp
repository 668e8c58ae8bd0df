/*
 * Turns a BMFont text description into a BitmapFont. Split cuts each line into a tag and its
 * pairs, and Parse checks the numbers and copies what it keeps into the font. Checks that need the
 * whole text, such as glyphs lying on listed pages, wait until the loop has ended. The first line
 * with a problem stops the parse with a message and no font. Pictures are not loaded here: the
 * pages list is only sized, with null entries for the font's owner to fill.
 */
#include "render/BitmapFont.h"

#include <charconv>
#include <cstdlib>
#include <climits>

namespace vandra::render {
namespace {

// One split line, reused for the next one. The views point into the text given to Parse, so
// whatever the font keeps has to be copied out of them.
struct Line {
    std::string_view tag;
    std::vector<std::pair<std::string_view, std::string_view>> pairs;
    // A linear search that stops at the first match, so a key written twice counts with its first
    // value.
    std::optional<std::string_view> Get(std::string_view key) const {
        for (auto& [k, v] : pairs)
            if (k == key) return v;
        return std::nullopt;
    }
};

// The carriage return counts as space, so lines that end in CR LF need no other handling.
bool Space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// One line: a tag, then key=value pairs; a value may be quoted ("a b"). False when malformed.
bool Split(std::string_view s, Line& line) {
    size_t i = 0;
    auto skip = [&] {
        while (i < s.size() && Space(s[i])) ++i;
    };
    // A blank line ends up with an empty tag and no pairs and still succeeds; Parse passes over it
    // like an unknown tag.
    skip();
    size_t start = i;
    while (i < s.size() && !Space(s[i])) ++i;
    line.tag = s.substr(start, i - start);
    line.pairs.clear();
    while (true) {
        skip();
        if (i >= s.size()) return true;
        size_t k = i;
        while (i < s.size() && s[i] != '=' && !Space(s[i])) ++i;
        // The equals sign has to follow the key directly: "size 32" and "size = 32" both fail the
        // line, even under a tag that Parse ignores.
        if (i >= s.size() || s[i] != '=') return false;
        std::string_view key = s.substr(k, i - k);
        ++i;
        std::string_view value;
        if (i < s.size() && s[i] == '"') {
            // There are no escapes, so the next quote ends the value: face="My Font" gives the
            // pair face and My Font.
            size_t close = s.find('"', i + 1);
            if (close == std::string_view::npos) return false;
            value = s.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            // An unquoted value may be empty. In "size= 32" size gets the empty value, and 32 is
            // then read as a key without an equals sign, which fails the line.
            size_t v = i;
            while (i < s.size() && !Space(s[i])) ++i;
            value = s.substr(v, i - v);
        }
        line.pairs.emplace_back(key, value);
    }
}

}  // namespace

// Passes over a byte order mark and blank space, then compares the first tag together with the
// space after it, so a tab in that place does not match. Nothing further is checked, and Parse may
// still refuse the text.
bool BitmapFont::LooksLike(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    size_t i = 0;
    while (i < bytes.size() && (Space(bytes[i]) || bytes[i] == '\n')) ++i;
    bytes.remove_prefix(i);
    return bytes.substr(0, 5) == "info " || bytes.substr(0, 7) == "common ";
}

std::shared_ptr<BitmapFont> BitmapFont::Parse(std::string_view text, std::string* error) {
    // Counts from 1 inside the loop and goes back to 0 after it, which makes fail leave out the
    // line prefix for problems of the whole text.
    int lineNo = 0;
    auto fail = [&](const std::string& why) -> std::shared_ptr<BitmapFont> {
        if (error) *error = (lineNo > 0 ? "line " + std::to_string(lineNo) + ": " : std::string()) + why;
        return nullptr;
    };
    if (text.size() > kMaxDescriptionBytes)
        return fail("the description has " + std::to_string(text.size()) + " bytes, more than " +
                    std::to_string(kMaxDescriptionBytes));
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    auto font = std::make_shared<BitmapFont>();
    bool common = false;
    Line line;
    // Set by number when a value is missing or bad. A branch reads its fields first and checks
    // this once, so the message tells of the last bad field, and the optionals may be dereferenced
    // only after that check.
    std::string problem;
    // A whole number in [lo, hi] under `key`; `def` when absent (none: required).
    auto number = [&](const Line& l, std::string_view key, int lo, int hi,
                      std::optional<int> def) -> std::optional<int> {
        auto v = l.Get(key);
        if (!v) {
            if (!def) problem = "\"" + std::string(l.tag) + "\" needs " + std::string(key);
            return def;
        }
        long long n = 0;
        auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
        // The number has to use up the whole value, so "12px", "1.5" and "+3" are refused, as is
        // one too large for a long long.
        if (ec != std::errc() || end != v->data() + v->size() || n < lo || n > hi) {
            problem = std::string(key) + "=" + std::string(*v) + " is not a whole number from " + std::to_string(lo) +
                      " to " + std::to_string(hi);
            return std::nullopt;
        }
        return int(n);
    };
    constexpr int kSide = 16384, kOffset = 32767;
    size_t pos = 0;
    // With <= and the break at the bottom, an empty text is read as one empty line, and a final
    // newline is followed by one more; both do no harm.
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        std::string_view raw = text.substr(pos, nl - pos);
        pos = nl + 1;
        ++lineNo;
        if (!Split(raw, line)) return fail("not a line of tag and key=value pairs");
        problem.clear();
        if (line.tag == "info") {
            auto size = number(line, "size", -kSide, kSide, 0);
            if (!problem.empty()) return fail(problem);
            font->size = std::abs(*size);  // some tools write a negative size for a pixel height
            if (auto face = line.Get("face")) font->face = std::string(*face);
        } else if (line.tag == "common") {
            auto lh = number(line, "lineHeight", 1, kSide, std::nullopt);
            auto base = number(line, "base", -kSide, kSide, 0);
            auto pages = number(line, "pages", 0, kMaxPages, 1);
            if (!problem.empty()) return fail(problem);
            font->lineHeight = *lh;
            font->base = *base;
            font->pageFiles.resize(size_t(*pages));
            common = true;
        } else if (line.tag == "page") {
            if (!common) return fail("\"page\" before \"common\"");
            auto id = number(line, "id", 0, kMaxPages - 1, std::nullopt);
            if (!problem.empty()) return fail(problem);
            auto file = line.Get("file");
            if (!file || file->empty()) return fail("\"page\" needs file");
            // The count in "common" is only a starting size. With pages=1 and page lines for 0 and
            // 2 the list grows to three, and entry 1, still without a file, fails the check after
            // the loop.
            if (size_t(*id) >= font->pageFiles.size()) font->pageFiles.resize(size_t(*id) + 1);
            font->pageFiles[size_t(*id)] = std::string(*file);
        } else if (line.tag == "char") {
            Glyph g;
            // Only the id is required; the other fields fall back to 0, so a space can be given by
            // its id and xadvance alone.
            auto id = number(line, "id", 0, 0x10FFFF, std::nullopt);
            auto x = number(line, "x", 0, kSide, 0), y = number(line, "y", 0, kSide, 0);
            auto w = number(line, "width", 0, kSide, 0), h = number(line, "height", 0, kSide, 0);
            auto xo = number(line, "xoffset", -kOffset, kOffset, 0), yo = number(line, "yoffset", -kOffset, kOffset, 0);
            auto xa = number(line, "xadvance", -kOffset, kOffset, 0);
            auto page = number(line, "page", 0, kMaxPages - 1, 0);
            if (!problem.empty()) return fail(problem);
            g = {*x, *y, *w, *h, *xo, *yo, *xa, *page};
            // At the limit a known id may still be replaced, as the map does not grow by it. The
            // last line for an id wins; kerning pairs follow the same rule.
            if (font->glyphs.size() >= size_t(kMaxGlyphs) && !font->glyphs.count(uint32_t(*id)))
                return fail("more than " + std::to_string(kMaxGlyphs) + " glyphs");
            font->glyphs[uint32_t(*id)] = g;
        } else if (line.tag == "kerning") {
            auto first = number(line, "first", 0, 0x10FFFF, std::nullopt);
            auto second = number(line, "second", 0, 0x10FFFF, std::nullopt);
            auto amount = number(line, "amount", -kOffset, kOffset, std::nullopt);
            if (!problem.empty()) return fail(problem);
            if (font->kerning.size() >= size_t(kMaxGlyphs) &&
                !font->kerning.count({uint32_t(*first), uint32_t(*second)}))
                return fail("more than " + std::to_string(kMaxGlyphs) + " kerning pairs");
            font->kerning[{uint32_t(*first), uint32_t(*second)}] = *amount;
        }
        if (nl == text.size()) break;
    }
    lineNo = 0;
    if (!common) return fail("no \"common\" line (lineHeight)");
    if (font->pageFiles.empty()) return fail("no pages");
    for (size_t i = 0; i < font->pageFiles.size(); ++i)
        if (font->pageFiles[i].empty()) return fail("page " + std::to_string(i) + " has no file");
    // Checked only here because a page line may come after the char lines that use it.
    for (auto& [id, g] : font->glyphs)
        if (size_t(g.page) >= font->pageFiles.size())
            return fail("glyph " + std::to_string(id) + " is on page " + std::to_string(g.page) +
                        ", which is not listed");
    // An explicit size=0 is treated like an absent one, so the size is positive from here on.
    if (font->size <= 0) font->size = font->lineHeight;
    font->pages.resize(font->pageFiles.size());
    return font;
}

}  // namespace vandra::render
