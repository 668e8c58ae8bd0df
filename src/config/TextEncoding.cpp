/*
 * Converts between UTF-8, UTF-16 and UTF-32 one code point at a time: nextUtf8 or a surrogate-pair
 * step decodes it, and appendUtf8 or appendUtf16 writes it. Raw bytes become 16-bit units in
 * utf16Units before they are decoded. Bad input never throws here but turns into U+FFFD, and
 * DecodeWithBom picks the decoder from the first bytes.
 */
#include "config/TextEncoding.h"

#include <cstdint>

namespace vandra::config {

const std::string_view TextEncoding::kUtf8Bom = "\xEF\xBB\xBF";

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Does no range check: callers pass values up to 0x10FFFF with surrogates already replaced. For
// example, 0x20AC takes the three-byte branch and gives E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void appendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        // The offset leaves 20 bits, ten for each surrogate: 0x1F600 becomes 0xF600, whose high
        // part 0x3D gives D83D and low part 0x200 gives DE00.
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 | (cp >> 10));
        out += static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
    }
}

// Decodes one code point starting at s[i]; advances i past it. Follows the
// "maximal subpart" rule so a broken sequence costs one replacement.
char32_t nextUtf8(std::string_view s, size_t& i) {
    auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    uint8_t b0 = byte(i);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len;
    char32_t cp;
    // The bounds are narrowed for the second byte only: after E0 and F0 they shut out overlong
    // forms, after ED the surrogates, and after F4 values above 0x10FFFF.
    uint8_t lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        // Stray continuation bytes, C0, C1 and F5 upwards cannot start a sequence, so one byte is
        // consumed for one replacement.
        ++i;
        return kReplacement;
    }
    size_t k = i + 1;
    for (int n = 1; n < len; ++n, ++k) {
        if (k >= s.size()) {
            i = k;
            return kReplacement;
        }
        uint8_t b = byte(k);
        if (b < lo || b > hi) {
            // The offending byte is not consumed, since it may start the next character: E2 82 41
            // gives one U+FFFD and then "A".
            i = k;
            return kReplacement;
        }
        // From the third byte on, the full continuation range applies again.
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
    }
    i = k;
    return cp;
}

// An odd trailing byte becomes U+FFFD.
std::u16string utf16Units(std::string_view bytes, bool bigEndian) {
    std::u16string units;
    units.reserve(bytes.size() / 2 + 1);
    // Written as i + 1 < size so that an empty input does not wrap around in unsigned arithmetic.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        auto a = static_cast<uint8_t>(bytes[i]), b = static_cast<uint8_t>(bytes[i + 1]);
        units += static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
    }
    if (bytes.size() % 2) units += static_cast<char16_t>(kReplacement);
    return units;
}

std::string decodeUtf32(std::string_view bytes, bool bigEndian) {
    std::string out;
    for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            // Bytes are taken from the most significant down, which for little-endian means index
            // 3 to 0.
            auto b = static_cast<uint8_t>(bytes[i + (bigEndian ? k : 3 - k)]);
            v = v << 8 | b;
        }
        if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) v = kReplacement;
        appendUtf8(out, v);
    }
    // One to three leftover bytes count as a single bad character.
    if (bytes.size() % 4) appendUtf8(out, kReplacement);
    return out;
}

// Decodes and re-encodes, so well-formed text comes back unchanged.
std::string sanitizeUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) appendUtf8(out, nextUtf8(s, i));
    return out;
}

}  // namespace

std::u16string TextEncoding::Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) appendUtf16(out, nextUtf8(utf8, i));
    return out;
}

std::string TextEncoding::Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t u = utf16[i];
        // A high surrogate counts only with a low one right behind it; D83D DE00 gives 0x10000 +
        // 0xF400 + 0x200 = 0x1F600. The extra increment skips the second unit.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            u = kReplacement;
        }
        appendUtf8(out, u);
    }
    return out;
}

std::string TextEncoding::Utf16LeBytes(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size() * 2);
    for (char16_t u : utf16) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return out;
}

std::u16string TextEncoding::FromUtf16LeBytes(std::string_view bytes) { return utf16Units(bytes, false); }

std::string TextEncoding::DecodeWithBom(std::string_view b) {
    auto starts = [&](std::string_view p) { return b.substr(0, p.size()) == p; };
    using namespace std::string_view_literals;
    if (starts(kUtf8Bom)) return sanitizeUtf8(b.substr(3));
    // Must be tested before the UTF-16 LE mark, which is a prefix of this one. The sv suffix keeps
    // the embedded zero bytes that a plain C string would end at.
    if (starts("\xFF\xFE\x00\x00"sv)) return decodeUtf32(b.substr(4), false);
    if (starts("\x00\x00\xFE\xFF"sv)) return decodeUtf32(b.substr(4), true);
    if (starts("\xFF\xFE"sv)) return Utf16ToUtf8(utf16Units(b.substr(2), false));
    if (starts("\xFE\xFF"sv)) return Utf16ToUtf8(utf16Units(b.substr(2), true));
    return sanitizeUtf8(b);
}

}  // namespace vandra::config
