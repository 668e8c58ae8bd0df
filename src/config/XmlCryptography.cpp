/*
 * Swaps one element of a libxml2 document for its encrypted form, or back, through xmlsec. Encrypt
 * and Decrypt follow the same path: check the arguments, find the element, pick the cipher by key
 * size, set up the library, silence its output, clear the last error and build a context holding
 * the key. The error callback and fail share a thread-local text, which is why it is cleared
 * before each operation.
 */
#include "config/XmlCryptography.h"

#include "config/ArgumentError.h"
#include "config/XmlDocument.h"

#include "engine/Runtime.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <xmlsec/crypto.h>
#include <xmlsec/errors.h>
#include <xmlsec/templates.h>
#include <xmlsec/xmlenc.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <openssl/crypto.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace vandra::config {

namespace {

constexpr const char* kXmlEncNs = "http://www.w3.org/2001/04/xmlenc#";

// The first error xmlsec reports during one operation: the deepest cause.
thread_local std::string tLastError;

// Keeps the first report and ignores later ones. Function "f", subject "s", reason 5 and no
// message give "f (s): error 5".
void captureError(const char* file, int line, const char* func, const char* errorObject, const char* errorSubject,
                  int reason, const char* msg) {
    if (!tLastError.empty()) return;
    std::string text = func ? func : "xmlsec";
    if (errorSubject && *errorSubject) text += std::string(" (") + errorSubject + ")";
    text += ": ";
    text += msg && *msg ? std::string(msg) : "error " + std::to_string(reason);
    tLastError = text;
}

// Concurrent first callers wait for one initialisation. If it throws, the once flag stays unset
// and the next call tries again.
void initOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        if (xmlSecInit() < 0 || xmlSecCheckVersion() != 1 || xmlSecCryptoAppInit(nullptr) < 0 || xmlSecCryptoInit() < 0)
            throw std::runtime_error("cannot initialise the XML security library");
        // The callback is process-wide, while the text it fills is per thread, so parallel
        // operations do not mix their messages.
        xmlSecErrorsSetCallback(captureError);
    });
}

// Adds the captured library message to the text. Decrypt does not use it for a failed decryption,
// where the message is fixed.
[[noreturn]] void fail(const std::string& what) {
    std::string msg = what;
    if (!tLastError.empty()) msg += ": " + tLastError;
    throw XmlError(msg);
}

// The size is in bytes: 16, 24 and 32 select AES with 128, 192 and 256 bits. Any other size
// throws, an empty key included.
xmlSecTransformId cipherFor(size_t keySize) {
    switch (keySize) {
        case 16: return xmlSecTransformAes128CbcId;
        case 24: return xmlSecTransformAes192CbcId;
        case 32: return xmlSecTransformAes256CbcId;
        default: throw std::invalid_argument("此算法只支持16位, 24位, 32位的密钥");
    }
}

// Keeps libxml2's own error printing quiet while xmlsec works: a failed
// parse of decrypted data would otherwise echo the plaintext to stderr.
class QuietXmlErrors {
public:
    // Saves the current handlers so that the destructor can put them back on every way out,
    // exceptions included. Callers create this object before the context, so the context is
    // destroyed while output is still silenced.
    QuietXmlErrors()
        : oldFn_(xmlGenericError),
          oldCtx_(xmlGenericErrorContext),
          oldStructured_(xmlStructuredError),
          oldStructuredCtx_(xmlStructuredErrorContext) {
        // A null function would bring back libxml2's default printing handler, hence the empty
        // one.
        xmlSetGenericErrorFunc(nullptr, silent);
        xmlSetStructuredErrorFunc(nullptr, silentStructured);
    }
    ~QuietXmlErrors() {
        xmlSetGenericErrorFunc(oldCtx_, oldFn_);
        xmlSetStructuredErrorFunc(oldStructuredCtx_, oldStructured_);
    }
    QuietXmlErrors(const QuietXmlErrors&) = delete;
    QuietXmlErrors& operator=(const QuietXmlErrors&) = delete;

private:
    static void silent(void*, const char*, ...) {}
    static void silentStructured(void*, xmlErrorPtr) {}
    xmlGenericErrorFunc oldFn_;
    void* oldCtx_;
    xmlStructuredErrorFunc oldStructured_;
    void* oldStructuredCtx_;
};

using EncCtxPtr = std::unique_ptr<xmlSecEncCtx, decltype(&xmlSecEncCtxDestroy)>;

EncCtxPtr makeContext(const std::string& key) {
    EncCtxPtr ctx(xmlSecEncCtxCreate(nullptr), xmlSecEncCtxDestroy);
    if (!ctx) fail("cannot create the encryption context");
    // The context owns this key from here on and frees it when it is destroyed.
    ctx->encKey = xmlSecKeyReadMemory(xmlSecKeyDataAesId, reinterpret_cast<const xmlSecByte*>(key.data()),
                                      static_cast<xmlSecSize>(key.size()));
    if (!ctx->encKey) fail("cannot load the XML key");
    // Only the inline cipher value is read: no cipher reference may make
    // the library fetch data from a file or the network.
    ctx->transformCtx.enabledUris = xmlSecTransformUriTypeNone;
    // Zero levels keep the library from following key references or embedded encrypted keys in the
    // document, so the key loaded above is the one that counts.
    ctx->keyInfoReadCtx.maxRetrievalMethodLevel = 0;
    ctx->keyInfoReadCtx.maxEncryptedKeyLevel = 0;
    return ctx;
}

// Compares the name with its prefix: an element "a:root" does not match "root".
bool isElementNamed(const xmlNode* n, const std::string& qname) {
    return n->type == XML_ELEMENT_NODE && XmlDocument::NodeName(n) == qname;
}

// Matches the local name under any prefix. An element without a namespace is accepted, one from a
// different namespace is not.
bool isEncryptedData(const xmlNode* n) {
    if (n->type != XML_ELEMENT_NODE || std::strcmp(reinterpret_cast<const char*>(n->name), "EncryptedData") != 0)
        return false;
    return !n->ns || !n->ns->href || std::strcmp(reinterpret_cast<const char*>(n->ns->href), kXmlEncNs) == 0;
}

// Document order, the document element included.
template <typename Pred>
xmlNodePtr findFirst(xmlNodePtr node, Pred pred) {
    // A node is tested before its children and its children before its next sibling. Only elements
    // are descended into.
    for (; node; node = node->next) {
        if (pred(node)) return node;
        if (node->type == XML_ELEMENT_NODE)
            if (xmlNodePtr found = findFirst(node->children, pred)) return found;
    }
    return nullptr;
}

}  // namespace

XmlCryptography::XmlCryptography() {
    // An empty setting counts as no key here, whereas the explicit constructor keeps an empty
    // string as a key, which cipherFor then refuses.
    if (engine::Runtime* rt = engine::Runtime::Current())
        if (auto key = rt->GetSettings().Find(kKeySetting); key && !key->empty()) mKey = std::move(*key);
}

XmlCryptography::XmlCryptography(std::optional<std::string> key) : mKey(std::move(key)) {}

XmlCryptography& XmlCryptography::operator=(const XmlCryptography& other) {
    // Without this test, self-assignment would wipe the key before copying it.
    if (this != &other) {
        wipe();
        mKey = other.mKey;
    }
    return *this;
}

XmlCryptography::~XmlCryptography() { wipe(); }

void XmlCryptography::wipe() {
    // OPENSSL_cleanse is not optimised away as a plain memset could be, and it has to run before
    // reset releases the storage.
    if (mKey && !mKey->empty()) OPENSSL_cleanse(mKey->data(), mKey->size());
    mKey.reset();
}

void XmlCryptography::Encrypt(xmlDocPtr xmlDocument, const std::string& nodeName) {
    if (!xmlDocument) throw ArgumentError::Null("xmlDocument");
    if (nodeName.empty()) throw ArgumentError::Null("nodeName");
    if (!mKey) throw ArgumentError::Null("mKey");
    xmlNodePtr element =
        findFirst(xmlDocument->children, [&](const xmlNode* n) { return isElementNamed(n, nodeName); });
    if (!element) throw std::invalid_argument("指定的元素不能被发现");
    // Chosen before the library is touched, so a wrong key size leaves the document unchanged.
    xmlSecTransformId cipher = cipherFor(mKey->size());

    initOnce();
    QuietXmlErrors quiet;
    // A message left by an earlier operation on this thread would otherwise block the new one, as
    // captureError keeps the first.
    tLastError.clear();
    EncCtxPtr ctx = makeContext(*mKey);
    xmlNodePtr tmpl = xmlSecTmplEncDataCreate(xmlDocument, cipher, nullptr, xmlSecTypeEncElement, nullptr, nullptr);
    // The CipherValue element is the slot the library fills with the encrypted data. Until the
    // template is linked into the document it has no other owner and must be freed by hand.
    if (!tmpl || !xmlSecTmplEncDataEnsureCipherValue(tmpl)) {
        if (tmpl) xmlFreeNode(tmpl);
        fail("cannot build the EncryptedData element");
    }
    // On success the template takes the element's place and the element is freed.
    if (xmlSecEncCtxXmlEncrypt(ctx.get(), tmpl, element) < 0) {
        // A parent means the library had already linked the template; the document then frees it,
        // and freeing it here too would be a double free.
        if (!tmpl->parent) xmlFreeNode(tmpl);
        fail("XML encryption failed");
    }
}

void XmlCryptography::Decrypt(xmlDocPtr xmlDocument) {
    if (!xmlDocument) throw ArgumentError::Null("xmlDocument");
    if (!mKey) throw ArgumentError::Null("mKey");
    xmlNodePtr encrypted = findFirst(xmlDocument->children, isEncryptedData);
    if (!encrypted) throw std::invalid_argument("EncryptedData元素不能被发现。");
    xmlSecTransformId cipher = cipherFor(mKey->size());

    initOnce();
    QuietXmlErrors quiet;
    tLastError.clear();
    EncCtxPtr ctx = makeContext(*mKey);
    // Applies when the EncryptedData element names no encryption method of its own.
    ctx->defEncMethodId = cipher;
    if (xmlSecEncCtxDecrypt(ctx.get(), encrypted) < 0 || !ctx->result) throw XmlError(kDecryptFailed);
    // The library sets this flag when it has put the decrypted nodes into the document itself.
    if (!ctx->resultReplaced) {
        // Data without an element or content type: the plaintext is still an
        // element, so put it in place the same way.
        if (xmlSecReplaceNodeBuffer(encrypted, xmlSecBufferGetData(ctx->result), xmlSecBufferGetSize(ctx->result)) < 0)
            throw XmlError(kDecryptFailed);
    }
}

}  // namespace vandra::config
