#pragma once
// Ed25519 signatures of whole files (OpenSSL), for signed update archives: a detached
// signature NAME.sig holds the 64 raw signature bytes of the file NAME, exactly what
//     openssl pkeyutl -sign -rawin -inkey private.pem -in NAME -out NAME.sig
// writes, and what `openssl pkeyutl -verify -pubin -inkey public.pem -rawin -in NAME
// -sigfile NAME.sig` checks.
//
// Keys are PEM (PKCS#8 private, SubjectPublicKeyInfo public). A public key may also be
// given as the one base64 line between the PEM's BEGIN and END lines, which fits a setting.
#include <memory>
#include <string>
#include <utility>

namespace vandra::engine::archive {

class Ed25519 {
public:
    static constexpr size_t kSignatureSize = 64;

    // Reads a public key (PEM text, or its base64 line). Throws std::runtime_error for a
    // text that is no Ed25519 public key.
    static Ed25519 PublicKey(const std::string& text);
    // Reads a private key (PEM text). Throws std::runtime_error.
    static Ed25519 PrivateKey(const std::string& pem);
    // A new key pair: {private PEM, public PEM}.
    static std::pair<std::string, std::string> Generate();

    // "" when signature is a valid signature of the file's bytes; otherwise why not
    // ("signature is N bytes, not 64", "signature does not match", "cannot read FILE: ...").
    std::string VerifyFile(const std::string& file, const std::string& signature) const;
    // The 64-byte signature of the file's bytes (needs a private key). Throws on failure.
    std::string SignFile(const std::string& file) const;
    // The public key as its base64 line, for a setting.
    std::string PublicKeyLine() const;

    Ed25519(Ed25519&&) noexcept;
    Ed25519& operator=(Ed25519&&) noexcept;
    ~Ed25519();

private:
    explicit Ed25519(void* key) : key_(key) {}
    void* key_ = nullptr;  // EVP_PKEY
};

}  // namespace vandra::engine::archive
