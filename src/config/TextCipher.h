#pragma once
// Encryption of short texts under a key text: key and IV are both the
// key text's UTF-16LE bytes (four characters make the eight DES bytes), the
// plaintext is the text in UTF-16LE, DES-CBC with PKCS#7 padding, written
// as standard Base64.
#include <string>

namespace vandra::config {

class TextCipher {
public:
    static std::string Encrypt(const std::string& keyText, const std::string& str);
    // Throws std::invalid_argument for bad Base64 and std::runtime_error for
    // a text encrypted under another key (bad padding).
    static std::string Decrypt(const std::string& keyText, const std::string& str);
};

}  // namespace vandra::config
