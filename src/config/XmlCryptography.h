#pragma once
// W3C XML Encryption of one whole element, AES-CBC under the XML key (a
// build setting of 16, 24 or, as shipped, 32 bytes). Documents written here
// are standard EncryptedData elements any XML Encryption implementation
// reads under the same key, and theirs are read here.
#include <libxml/tree.h>

#include <optional>
#include <string>

namespace vandra::config {

class XmlCryptography {
public:
    // The settings key that holds the XML key.
    static constexpr const char* kKeySetting = "build.xml_key";
    // The one message of every failed decryption: what the library could say about it
    // (padding values, names from the decrypted text) would show bits of the plaintext.
    static constexpr const char* kDecryptFailed = "XML decryption failed: wrong key or damaged data";

    // Takes the key from the running shell's settings; without one the
    // object has no key and every operation fails naming "mKey".
    XmlCryptography();
    // An explicit key; std::nullopt for none.
    explicit XmlCryptography(std::optional<std::string> key);
    XmlCryptography(const XmlCryptography& other) : mKey(other.mKey) {}
    XmlCryptography& operator=(const XmlCryptography& other);
    ~XmlCryptography();

    // Replaces the first element named nodeName by its EncryptedData form.
    void Encrypt(xmlDocPtr xmlDocument, const std::string& nodeName);
    // Replaces the first EncryptedData element by the element it holds. A failed
    // decryption throws XmlError(kDecryptFailed) and leaves the document as it was.
    void Decrypt(xmlDocPtr xmlDocument);

    bool HasKey() const { return mKey.has_value(); }

private:
    void wipe();
    std::optional<std::string> mKey;
};

}  // namespace vandra::config
