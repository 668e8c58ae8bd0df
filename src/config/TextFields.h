#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace vandra::config {

// Field splitting shared by the table and XML readers.
class TextFields {
public:
    // The pieces between separators, empty ones included: "a,,b" gives
    // "a", "", "b", and a text without the separator (or the empty text) is
    // one piece.
    static std::vector<std::string> Split(std::string_view text, char separator);
};

}  // namespace vandra::config
