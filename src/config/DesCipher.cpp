#include "config/DesCipher.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <memory>
#include <stdexcept>

namespace vandra::config {

namespace {

// The initializer runs once and its result is kept, null included: after a failed load, later
// calls throw again without another try.
const EVP_CIPHER* desCbc() {
    static const EVP_CIPHER* cipher = [] {
        OSSL_LIB_CTX* ctx = OSSL_LIB_CTX_new();
        // Loading a provider explicitly turns off OpenSSL's automatic loading of the default one
        // in that context, so both are named.
        if (!ctx || !OSSL_PROVIDER_load(ctx, "legacy") || !OSSL_PROVIDER_load(ctx, "default"))
            return static_cast<EVP_CIPHER*>(nullptr);
        return EVP_CIPHER_fetch(ctx, "DES-CBC", nullptr);
    }();
    if (!cipher) throw std::runtime_error("DES-CBC is unavailable: OpenSSL's legacy provider did not load");
    return cipher;
}

std::string run(bool encrypt, std::string_view key, std::string_view iv, std::string_view in) {
    if (key.size() != 8) throw std::invalid_argument("Specified key is not a valid size for this algorithm.");
    if (iv.size() != 8)
        throw std::invalid_argument(
            "Specified initialization vector (IV) does not match the block size for this algorithm.");
    const EVP_CIPHER* cipher = desCbc();
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx || EVP_CipherInit_ex2(ctx.get(), cipher, reinterpret_cast<const unsigned char*>(key.data()),
                                   reinterpret_cast<const unsigned char*>(iv.data()), encrypt ? 1 : 0, nullptr) != 1)
        throw std::runtime_error("cannot start DES-CBC");
    if (!encrypt && in.size() % 8) throw std::runtime_error("Length of the data to decrypt is invalid.");
    std::string out(in.size() + 8, '\0');
    int n1 = 0, n2 = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_CipherUpdate(ctx.get(), o, &n1, reinterpret_cast<const unsigned char*>(in.data()),
                         static_cast<int>(in.size())) != 1)
        throw std::runtime_error("DES-CBC failed");
    if (EVP_CipherFinal_ex(ctx.get(), o + n1, &n2) != 1)
        throw std::runtime_error("Padding is invalid and cannot be removed.");
    out.resize(static_cast<size_t>(n1 + n2));
    return out;
}

}  // namespace

std::string DesCipher::Encrypt(std::string_view key, std::string_view iv, std::string_view plain) {
    return run(true, key, iv, plain);
}

std::string DesCipher::Decrypt(std::string_view key, std::string_view iv, std::string_view cipher) {
    return run(false, key, iv, cipher);
}

}  // namespace vandra::config
