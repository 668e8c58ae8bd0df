/*
 * Encrypts and decrypts short texts by chaining the encoding, DES and Base64 helpers. Decrypt
 * undoes the steps of Encrypt in reverse order, so a change to the text encoding or the key
 * derivation in one must be mirrored in the other.
 */
#include "config/TextCipher.h"

#include "config/Base64.h"
#include "config/DesCipher.h"
#include "config/TextEncoding.h"

namespace vandra::config {

std::string TextCipher::Encrypt(const std::string& keyText, const std::string& str) {
    const std::string key = TextEncoding::Utf16LeBytes(TextEncoding::Utf8ToUtf16(keyText));
    const std::string plain = TextEncoding::Utf16LeBytes(TextEncoding::Utf8ToUtf16(str));
    return Base64::Encode(DesCipher::Encrypt(key, key, plain));
}

std::string TextCipher::Decrypt(const std::string& keyText, const std::string& str) {
    const std::string key = TextEncoding::Utf16LeBytes(TextEncoding::Utf8ToUtf16(keyText));
    const std::string plain = DesCipher::Decrypt(key, key, Base64::Decode(str));
    return TextEncoding::Utf16ToUtf8(TextEncoding::FromUtf16LeBytes(plain));
}

}  // namespace vandra::config
