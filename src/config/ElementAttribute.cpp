#include "config/ElementAttribute.h"

#include "config/NumberText.h"
#include "config/TextFields.h"

#include <charconv>
#include <stdexcept>

namespace vandra::config {

namespace {

std::vector<std::string> splitSlash(const std::optional<std::string>& value) {
    if (!value) return {};
    return TextFields::Split(*value, '/');
}

template <typename T>
std::string shortest(T v) {
    // The longest shortest-form double takes 24 characters, so the buffer cannot run out. to_chars
    // writes no terminator, hence the length from res.ptr.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

[[noreturn]] void formatError(const std::string& piece) {
    throw std::invalid_argument("Input string was not in a correct format: '" + piece + "'");
}

}  // namespace

std::string ElementAttribute::TextOf(double v) { return shortest(v); }
// Needs its own overload: 0.1f gives "0.1" here, but widened to double it would give
// "0.10000000149011612".
std::string ElementAttribute::TextOf(float v) { return shortest(v); }

int ElementAttribute::ToInt(const std::string& piece) {
    auto v = NumberText::ParseInt(NumberText::TrimXmlSpace(piece));
    if (!v) formatError(piece);
    return *v;
}

float ElementAttribute::ToFloat(const std::string& piece) {
    auto v = NumberText::ParseFloat(NumberText::TrimXmlSpace(piece));
    if (!v) formatError(piece);
    return *v;
}

std::vector<std::string> ElementAttribute::ElementToStrings() const { return splitSlash(elementValue); }

// Only an absent value gives 0; a present but empty one throws.
int ElementAttribute::ElementToInt() const { return elementValue ? ToInt(*elementValue) : 0; }

std::vector<int> ElementAttribute::ElementToInts() const {
    std::vector<int> out;
    for (const auto& p : splitSlash(elementValue)) out.push_back(ToInt(p));
    return out;
}

float ElementAttribute::ElementToFloat() const { return elementValue ? ToFloat(*elementValue) : 0.0f; }

std::vector<float> ElementAttribute::ElementToFloats() const {
    std::vector<float> out;
    for (const auto& p : splitSlash(elementValue)) out.push_back(ToFloat(p));
    return out;
}

}  // namespace vandra::config
