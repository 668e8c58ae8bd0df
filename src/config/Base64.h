#pragma once
#include <string>
#include <string_view>

namespace vandra::config {

// Standard Base64 with "=" padding.
class Base64 {
public:
    static std::string Encode(std::string_view bytes);
    // Ignores ASCII white space; throws std::invalid_argument for any other
    // character outside the alphabet, a bad length or misplaced padding.
    static std::string Decode(std::string_view text);
};

}  // namespace vandra::config
