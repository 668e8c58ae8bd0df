#include "config/NumberText.h"

#include <charconv>
#include <cmath>

namespace vandra::config {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Drops a leading "+" (from_chars takes only "-") and checks that digits
// follow the sign.
bool stripPlus(std::string_view& s) {
    if (!s.empty() && s[0] == '+') {
        s.remove_prefix(1);
        // Refuses "+-5", which would otherwise go on as "-5".
        return !s.empty() && s[0] != '-';
    }
    return true;
}

}  // namespace

std::optional<int> NumberText::ParseInt(std::string_view s) {
    if (!stripPlus(s)) return std::nullopt;
    if (s.empty() || !(isDigit(s[0]) || (s[0] == '-' && s.size() > 1 && isDigit(s[1])))) return std::nullopt;
    int value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

std::optional<float> NumberText::ParseFloat(std::string_view s) {
    if (!stripPlus(s)) return std::nullopt;
    // The start is checked without the sign because from_chars would also read "inf" and "nan".
    // ".5" and "-.5" pass, "." does not.
    std::string_view body = s;
    if (!body.empty() && body[0] == '-') body.remove_prefix(1);
    // A number starts with a digit or a point followed by a digit.
    if (body.empty() || !(isDigit(body[0]) || (body[0] == '.' && body.size() > 1 && isDigit(body[1]))))
        return std::nullopt;
    float value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Returns a view into the caller's text, which must outlive it.
std::string_view NumberText::TrimXmlSpace(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace vandra::config
