#pragma once
// Keeps secrets out of log lines: a token, a user id paired with one, a product key.
#include <string>

namespace vandra::sdk {

class SecretText {
public:
    // The first four characters and the length ("ab12…(32)"); "(empty)" for "".
    static std::string Mask(const std::string& secret);
    // Every JSON string member of `json` whose key names a token or the user id that goes
    // with one ("token", "openId", "uid", case-insensitive) with its value masked; text that
    // is not JSON is searched the same way.
    static std::string MaskTokens(const std::string& json);
};

}  // namespace vandra::sdk
