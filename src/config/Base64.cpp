#include "config/Base64.h"

#include <cstdint>
#include <stdexcept>

namespace vandra::config {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Returns the six-bit value, or -1 for other characters. "=" is among those, so padding in the
// wrong place fails in Decode.
int valueOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

[[noreturn]] void bad() { throw std::invalid_argument("The input is not a valid Base-64 string"); }

}  // namespace

std::string Base64::Encode(std::string_view in) {
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        // The uint8_t casts stop bytes from 0x80 up from being sign-extended into their
        // neighbours.
        uint32_t v = uint8_t(in[i]) << 16 | uint8_t(in[i + 1]) << 8 | uint8_t(in[i + 2]);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (size_t rest = in.size() - i) {
        // Missing bytes count as zero bits. "M" is 0x4D0000, giving 19 and 16, so the result is
        // "TQ==".
        uint32_t v = uint8_t(in[i]) << 16 | (rest == 2 ? uint8_t(in[i + 1]) << 8 : 0);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string Base64::Decode(std::string_view text) {
    std::string chars;
    chars.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') chars += c;
    if (chars.size() % 4) bad();
    size_t pad = 0;
    while (pad < 2 && pad < chars.size() && chars[chars.size() - 1 - pad] == '=') ++pad;
    std::string out;
    out.reserve(chars.size() / 4 * 3);
    uint32_t acc = 0;
    int bits = 0;
    for (size_t i = 0; i < chars.size() - pad; ++i) {
        int v = valueOf(chars[i]);
        if (v < 0) bad();
        // Old bits may run off the top; only the lowest ones are still needed.
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    // The bits left over by padding must be zero.
    if (bits && (acc & ((1u << bits) - 1))) bad();
    return out;
}

}  // namespace vandra::config
