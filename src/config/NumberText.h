#pragma once
#include <optional>
#include <string_view>

namespace vandra::config {

// Locale-independent decimal parsing shared by the table and XML readers.
// Accepted: an optional sign, digits, and for decimals one point and an
// optional exponent. No spaces, no hex, no "inf"/"nan"; out of range fails.
class NumberText {
public:
    static std::optional<int> ParseInt(std::string_view text);
    static std::optional<float> ParseFloat(std::string_view text);
    // The same after dropping surrounding XML white space (space, tab, CR, LF).
    static std::string_view TrimXmlSpace(std::string_view text);
};

}  // namespace vandra::config
