#pragma once
// The shared temporary folder, with the path-returning helpers these tests use.
#include "support/TempDir.h"

#include "config/Base64.h"
#include "engine/Files.h"

#include <filesystem>
#include <string>

namespace configtest {

class TempFolder {
public:
    std::string File(const std::string& name) const { return dir_ / name; }
    // Writes the bytes and returns the file's path.
    std::string Write(const std::string& name, const std::string& bytes) const {
        dir_.Write(name, bytes);
        return File(name);
    }
    // The file's bytes; empty when it cannot be read.
    static std::string Read(const std::string& path) {
        return vandra::engine::Files::ReadAll(path).value_or(std::string());
    }
    std::filesystem::path Path() const { return dir_.path(); }

private:
    testsupport::TempDir dir_;
};

// An encrypted document whose plaintext starts "<r" (the element "root") changed to
// decrypt to "<x": the first IV byte after "<" is flipped, so the plaintext becomes XML
// with a mismatched tag, a name that exists only in the plaintext.
inline std::string DamageFirstTagName(std::string encryptedXml) {
    const std::string open = "<CipherValue>", close = "</CipherValue>";
    const size_t at = encryptedXml.find(open) + open.size();
    const size_t end = encryptedXml.find(close, at);
    std::string cipher = vandra::config::Base64::Decode(encryptedXml.substr(at, end - at));
    cipher[1] = static_cast<char>(cipher[1] ^ ('r' ^ 'x'));
    return encryptedXml.replace(at, end - at, vandra::config::Base64::Encode(cipher));
}

}  // namespace configtest
