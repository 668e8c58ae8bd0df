/*
 * Signs whole files and checks their signatures with OpenSSL, and converts Ed25519 keys to and
 * from PEM text. PublicKey, PrivateKey and Generate produce an object that owns one EVP_PKEY,
 * which SignFile and VerifyFile then use on a read-only mapping of the file. Failures while
 * loading keys or signing are thrown, whereas VerifyFile returns its reason as text. OpenSSL keeps
 * its errors in a per-thread queue, so the failure paths empty it to keep old entries out of later
 * messages.
 */
#include "engine/archive/Ed25519.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace vandra::engine::archive {
namespace {

EVP_PKEY* Key(void* k) { return static_cast<EVP_PKEY*>(k); }

// Takes the oldest queued error, usually the root cause, and drops the rest.
std::string OpenSslError() {
    unsigned long e = ERR_get_error();
    ERR_clear_error();
    if (!e) return "unknown error";
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    return buf;
}

std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    size_t b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// The BIO reads the string in place without copying it. The caller owns the returned key and gets
// null when the text does not parse.
EVP_PKEY* ReadPem(const std::string& pem, bool isPrivate) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!bio) return nullptr;
    EVP_PKEY* k = isPrivate ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr)
                            : PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return k;
}

std::string WritePem(EVP_PKEY* k, bool isPrivate) {
    BIO* bio = BIO_new(BIO_s_mem());
    // No cipher is passed, so a private key comes out as unencrypted PEM.
    int ok = isPrivate ? PEM_write_bio_PrivateKey(bio, k, nullptr, nullptr, 0, nullptr, nullptr)
                       : PEM_write_bio_PUBKEY(bio, k);
    std::string out;
    if (ok) {
        char* data = nullptr;
        long n = BIO_get_mem_data(bio, &data);
        // Copied before BIO_free, because data points into the BIO's own buffer.
        out.assign(data, static_cast<size_t>(n));
    }
    BIO_free(bio);
    if (!ok) throw std::runtime_error("cannot write key: " + OpenSslError());
    return out;
}

// A whole file mapped for reading (an archive may be large: no copy on the heap).
class Mapped {
public:
    // Does not throw on a file error but leaves the reason in error_, so users must check error()
    // before data(). The destructor still runs then and closes a descriptor that was opened.
    explicit Mapped(const std::string& file) {
        fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) {
            error_ = "cannot read " + file + ": " + std::strerror(errno);
            return;
        }
        struct stat st {};
        if (::fstat(fd_, &st) != 0) {
            error_ = "cannot read " + file + ": " + std::strerror(errno);
            return;
        }
        size_ = static_cast<size_t>(st.st_size);
        // mmap refuses a length of 0. An empty file is still valid input, so data_ stays null and
        // data() hands out a non-null pointer to go with size 0.
        if (size_ == 0) return;
        void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
        if (p == MAP_FAILED) {
            error_ = "cannot read " + file + ": " + std::strerror(errno);
            size_ = 0;
            return;
        }
        data_ = static_cast<const unsigned char*>(p);
    }
    ~Mapped() {
        if (data_) ::munmap(const_cast<unsigned char*>(data_), size_);
        if (fd_ >= 0) ::close(fd_);
    }
    const unsigned char* data() const { return data_ ? data_ : reinterpret_cast<const unsigned char*>(""); }
    size_t size() const { return size_; }
    const std::string& error() const { return error_; }

private:
    int fd_ = -1;
    const unsigned char* data_ = nullptr;
    size_t size_ = 0;
    std::string error_;
};

}  // namespace

// The source is left with a null key, which its destructor skips, so the key is freed once.
Ed25519::Ed25519(Ed25519&& o) noexcept : key_(std::exchange(o.key_, nullptr)) {}
Ed25519& Ed25519::operator=(Ed25519&& o) noexcept {
    if (this != &o) {
        if (key_) EVP_PKEY_free(Key(key_));
        key_ = std::exchange(o.key_, nullptr);
    }
    return *this;
}
Ed25519::~Ed25519() {
    if (key_) EVP_PKEY_free(Key(key_));
}

Ed25519 Ed25519::PublicKey(const std::string& text) {
    // Text that does not start with a BEGIN line is taken as the bare base64 and wrapped in the
    // lines the PEM reader needs.
    std::string t = Trim(text);
    std::string pem =
        t.rfind("-----BEGIN", 0) == 0 ? t : "-----BEGIN PUBLIC KEY-----\n" + t + "\n-----END PUBLIC KEY-----\n";
    EVP_PKEY* k = ReadPem(pem, false);
    // Other kinds of key, such as RSA, parse just as well, so the type is checked too.
    if (!k || EVP_PKEY_get_id(k) != EVP_PKEY_ED25519) {
        if (k) EVP_PKEY_free(k);
        ERR_clear_error();
        throw std::runtime_error("not an Ed25519 public key (PEM, or the base64 line of one, expected)");
    }
    return Ed25519(k);
}

Ed25519 Ed25519::PrivateKey(const std::string& pem) {
    EVP_PKEY* k = ReadPem(pem, true);
    if (!k || EVP_PKEY_get_id(k) != EVP_PKEY_ED25519) {
        if (k) EVP_PKEY_free(k);
        ERR_clear_error();
        throw std::runtime_error("not an Ed25519 private key (PEM expected)");
    }
    return Ed25519(k);
}

std::pair<std::string, std::string> Ed25519::Generate() {
    EVP_PKEY* k = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (!k) throw std::runtime_error("cannot make a key: " + OpenSslError());
    // Takes ownership at once, so the key is freed even if WritePem throws.
    Ed25519 key(k);
    return {WritePem(k, true), WritePem(k, false)};
}

std::string Ed25519::PublicKeyLine() const {
    std::string pem = WritePem(Key(key_), false);
    std::string line;
    // Keeps what lies between the end of the BEGIN line and the END line, without line breaks. An
    // Ed25519 public key is 44 bytes in this encoding, which makes 60 base64 characters, and
    // PublicKey accepts that line back.
    size_t start = pem.find('\n');
    size_t end = pem.find("-----END");
    for (size_t i = start + 1; i < end && i < pem.size(); ++i)
        if (pem[i] != '\n' && pem[i] != '\r') line += pem[i];
    return line;
}

std::string Ed25519::VerifyFile(const std::string& file, const std::string& signature) const {
    if (signature.size() != kSignatureSize)
        return "signature is " + std::to_string(signature.size()) + " bytes, not 64";
    Mapped m(file);
    if (!m.error().empty()) return m.error();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // The digest argument is null because Ed25519 does its own hashing. It also takes the message
    // in one call rather than in pieces, which is why the file is mapped whole.
    int ok = ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, Key(key_)) == 1
                 ? EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                                    m.data(), m.size())
                 : -1;
    EVP_MD_CTX_free(ctx);
    ERR_clear_error();
    // Only 1 means a match; 0 and negative results, including a failed setup, are reported as a
    // mismatch.
    return ok == 1 ? std::string() : "signature does not match";
}

std::string Ed25519::SignFile(const std::string& file) const {
    Mapped m(file);
    if (!m.error().empty()) throw std::runtime_error(m.error());
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned char sig[kSignatureSize];
    // Goes in as the room in sig and comes back as the length written.
    size_t len = sizeof sig;
    // An object that holds only a public key fails here, and the error is thrown after the context
    // is freed.
    bool ok = ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, Key(key_)) == 1 &&
              EVP_DigestSign(ctx, sig, &len, m.data(), m.size()) == 1;
    EVP_MD_CTX_free(ctx);
    if (!ok) throw std::runtime_error("cannot sign " + file + ": " + OpenSslError());
    return std::string(reinterpret_cast<char*>(sig), len);
}

}  // namespace vandra::engine::archive
