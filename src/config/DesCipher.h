#pragma once
// Single DES in CBC mode with PKCS#7 padding. Single DES lives in
// OpenSSL's legacy provider, which is loaded into a library context of our
// own so the rest of the process keeps OpenSSL's default configuration.
#include <string>
#include <string_view>

namespace vandra::config {

class DesCipher {
public:
    // key and iv must be 8 bytes each; throws std::invalid_argument otherwise.
    static std::string Encrypt(std::string_view key, std::string_view iv, std::string_view plain);
    // Throws std::runtime_error when the padding is bad (wrong key, damaged text).
    static std::string Decrypt(std::string_view key, std::string_view iv, std::string_view cipher);
};

}  // namespace vandra::config
