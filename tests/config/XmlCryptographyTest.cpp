/*
 * Tests encryption of single XML elements in a libxml2 tree. Encrypt replaces the first element of
 * the given name with a W3C XML Encryption EncryptedData element, and Decrypt puts the original
 * back in its place. Serialised text taken before and after shows both that a round trip is exact
 * and that a failed call left the tree alone. The interoperability fixture swaps files with
 * xmlsec1, so the format is checked against another implementation and not just against itself.
 */
#include "config/ArgumentError.h"
#include "config/ReadXmlFile.h"
#include "config/WriteXmlFile.h"
#include "config/XmlCryptography.h"
#include "config/XmlDocument.h"

#include "engine/Runtime.h"

#include "ConfigTestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vandra::config;

namespace {

// The characters are used as raw key bytes, not decoded as hexadecimal. All 32 select AES-256, and
// tests cut the first 16 or 24 for the shorter variants.
const std::string kKey = "0123456789abcdef0123456789ABCDEF";
const char* kDoc =
    R"(<?xml version="1.0" encoding="utf-8"?><root><Server><Ip>127.0.0.1</Ip><Name>服务器</Name></Server><Login><Key>k</Key></Login></root>)";
const char* kXmlEnc = "http://www.w3.org/2001/04/xmlenc#";

// xmlGetProp returns a copy that the caller must free, so the text is moved into a std::string
// before xmlFree. A missing attribute gives the same empty result as an empty one.
std::string attr(xmlNodePtr n, const char* name) {
    xmlChar* v = xmlGetProp(n, BAD_CAST name);
    std::string s = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return s;
}

// Accepts null and returns null when nothing matches, so lookups can be nested without a check at
// each level. Names are compared without prefix or namespace.
xmlNodePtr child(xmlNodePtr n, const char* name) {
    for (xmlNodePtr c = n ? n->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, BAD_CAST name)) return c;
    return nullptr;
}

// Turns the outcome into one comparable string. ArgumentError is handled ahead of the general case
// and reported by parameter name; the "param:" prefix keeps such a result apart from an ordinary
// message.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ArgumentError& e) {
        return "param:" + e.ParamName();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

// Discards the command's output. Callers compare the result with 0 alone, because the encoding of
// other statuses depends on the platform.
int run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

}  // namespace

TEST(XmlCryptography, EncryptsRootAsStandardEncryptedDataAndBack) {
    XmlDocument doc = XmlDocument::Parse(kDoc);
    // Taken from the serialiser and not from kDoc, so differences in formatting cannot disturb the
    // comparison at the end.
    const std::string before = doc.ToString();
    XmlCryptography crypto(kKey);
    crypto.Encrypt(doc.get(), "root");

    // The root has to be fetched after Encrypt, because encrypting "root" replaced the root node
    // itself.
    xmlNodePtr enc = doc.Root();
    ASSERT_STREQ(reinterpret_cast<const char*>(enc->name), "EncryptedData");
    EXPECT_STREQ(reinterpret_cast<const char*>(enc->ns->href), kXmlEnc);
    // This type says that the plaintext is the whole element with its tags, not just its content.
    EXPECT_EQ(attr(enc, "Type"), std::string(kXmlEnc) + "Element");
    EXPECT_EQ(attr(child(enc, "EncryptionMethod"), "Algorithm"), std::string(kXmlEnc) + "aes256-cbc");
    ASSERT_NE(child(child(enc, "CipherData"), "CipherValue"), nullptr);
    EXPECT_EQ(doc.ToString().find("127.0.0.1"), std::string::npos);

    crypto.Decrypt(doc.get());
    EXPECT_EQ(doc.ToString(), before);
}

TEST(XmlCryptography, FreshIvEachTimeAndKeySizeSelectsTheAlgorithm) {
    // Two equal documents under one key, so any difference in the output comes from the encryption
    // itself.
    XmlDocument a = XmlDocument::Parse(kDoc), b = XmlDocument::Parse(kDoc);
    XmlCryptography(kKey).Encrypt(a.get(), "root");
    XmlCryptography(kKey).Encrypt(b.get(), "root");
    EXPECT_NE(a.ToString(), b.ToString());

    for (auto [size, name] : {std::pair{16, "aes128-cbc"}, std::pair{24, "aes192-cbc"}}) {
        XmlDocument d = XmlDocument::Parse(kDoc);
        XmlCryptography crypto(kKey.substr(0, static_cast<size_t>(size)));
        crypto.Encrypt(d.get(), "Server");
        // "Server" lies below the root, so the encrypted element appears as a child and the root
        // stays readable.
        xmlNodePtr enc = child(d.Root(), "EncryptedData");
        ASSERT_NE(enc, nullptr);
        EXPECT_EQ(attr(child(enc, "EncryptionMethod"), "Algorithm"), std::string(kXmlEnc) + name);
        crypto.Decrypt(d.get());
        EXPECT_EQ(d.ToString(), XmlDocument::Parse(kDoc).ToString());
    }
}

TEST(XmlCryptography, KeyComesFromTheBuildSetting) {
    {
        // Lives in its own scope so that it is gone before the runtime that does have a key is
        // created.
        vandra::engine::Runtime rt;  // no key set: nothing to encrypt with
        XmlDocument doc = XmlDocument::Parse(kDoc);
        EXPECT_EQ(errorOf([&] { XmlCryptography().Encrypt(doc.get(), "root"); }), "param:mKey");
    }
    vandra::engine::Runtime rt;
    rt.GetSettings().Set("build.xml_key", kKey);
    configtest::TempFolder dir;
    WriteXmlFile writer(dir.Write("s.xml", kDoc));  // both take the key from the settings
    writer.Encrypt();
    ReadXmlFile reader;
    ASSERT_TRUE(reader.LoadXml(writer.xmlDocument.ToString()));
    reader.Decrypt();
    // The node list was built from the encrypted tree at load. It must be rebuilt after Decrypt
    // before "Server" can be found.
    reader.ReadAllNode();
    EXPECT_EQ(reader.ReadString("Server", "Ip"), "127.0.0.1");
    // The same document does not open under another key.
    ASSERT_TRUE(reader.LoadXml(writer.xmlDocument.ToString()));
    // Replacing the member changes the key for the next Decrypt. The document was loaded again
    // just before, because the earlier call had already decrypted the reader's copy.
    reader.xmlCryptography = XmlCryptography(std::string(32, 'k'));
    EXPECT_THROW(reader.Decrypt(), std::exception);
}

TEST(XmlCryptography, EncryptsTheFirstMatchingElementOnly) {
    XmlDocument doc = XmlDocument::Parse("<root><a><k>1</k></a><b><k>2</k></b></root>");
    // Matching follows document order and goes below the first level: the "k" inside "a" comes
    // before the one inside "b".
    XmlCryptography(kKey).Encrypt(doc.get(), "k");
    const std::string text = doc.ToString();
    EXPECT_EQ(text.find("<k>1</k>"), std::string::npos);
    EXPECT_NE(text.find("<k>2</k>"), std::string::npos);
}

TEST(XmlCryptography, Errors) {
    XmlDocument doc = XmlDocument::Parse(kDoc);
    const std::string before = doc.ToString();
    XmlCryptography crypto(kKey);
    EXPECT_EQ(errorOf([&] { crypto.Encrypt(nullptr, "root"); }), "param:xmlDocument");
    EXPECT_EQ(errorOf([&] { crypto.Encrypt(doc.get(), ""); }), "param:nodeName");
    EXPECT_EQ(errorOf([&] { XmlCryptography(std::nullopt).Encrypt(doc.get(), "root"); }), "param:mKey");
    EXPECT_EQ(errorOf([&] { XmlCryptography(std::nullopt).Decrypt(doc.get()); }), "param:mKey");
    EXPECT_EQ(errorOf([&] { crypto.Decrypt(nullptr); }), "param:xmlDocument");
    EXPECT_EQ(errorOf([&] { crypto.Encrypt(doc.get(), "Nope"); }), "指定的元素不能被发现");
    // The document is still plain here, so there is no encrypted element to decrypt.
    EXPECT_EQ(errorOf([&] { crypto.Decrypt(doc.get()); }), "EncryptedData元素不能被发现。");
    EXPECT_EQ(errorOf([&] { XmlCryptography("short").Encrypt(doc.get(), "root"); }),
              "此算法只支持16位, 24位, 32位的密钥");
    // One comparison covers the whole list: none of the failed calls above changed the document.
    EXPECT_EQ(doc.ToString(), before);
}

TEST(XmlCryptography, WrongKeyFailsAndLeavesTheDocument) {
    XmlDocument doc = XmlDocument::Parse(kDoc);
    XmlCryptography(kKey).Encrypt(doc.get(), "root");
    const std::string encrypted = doc.ToString();
    std::string other = kKey;
    // The length stays at 32, so the key passes the size check and the failure comes from
    // decrypting.
    other[0] = 'X';
    EXPECT_EQ(errorOf([&] { XmlCryptography(other).Decrypt(doc.get()); }), XmlCryptography::kDecryptFailed);
    EXPECT_EQ(doc.ToString(), encrypted);
}

TEST(XmlCryptography, DamagedCipherTextFailsWithoutEchoingThePlaintext) {
    XmlDocument doc = XmlDocument::Parse("<root><Secret>hunter2-hunter2</Secret></root>");
    XmlCryptography crypto(kKey);
    crypto.Encrypt(doc.get(), "root");
    // Change the IV: the first plaintext block decrypts to "<xoot>", which does not match "</root>".
    XmlDocument damaged = XmlDocument::Parse(configtest::DamageFirstTagName(doc.ToString()));
    // libxml2 reports parse errors on stderr by default, so a tag name from the plaintext could
    // appear there even when the exception text is clean.
    testing::internal::CaptureStderr();
    std::string message = errorOf([&] { crypto.Decrypt(damaged.get()); });
    std::string err = testing::internal::GetCapturedStderr();
    // One fixed message: no tag name of the plaintext, no padding value.
    EXPECT_EQ(message, XmlCryptography::kDecryptFailed);
    EXPECT_EQ((message + err).find("xoot"), std::string::npos) << message << err;
    EXPECT_EQ(err, "");
}

TEST(XmlCryptography, NeverFollowsACipherReference) {
    configtest::TempFolder dir;
    // Thirty-two bytes are two whole AES blocks, so the size of the data would be no reason to
    // reject it.
    dir.Write("data.bin", std::string(32, 'A'));
    // Built by hand with a CipherReference to a local file where an inline CipherValue would
    // normally stand.
    std::string text = std::string("<EncryptedData xmlns=\"") + kXmlEnc + "\" Type=\"" + kXmlEnc +
                       "Element\"><EncryptionMethod Algorithm=\"" + kXmlEnc +
                       "aes256-cbc\"/><CipherData><CipherReference URI=\"file://" + dir.File("data.bin") +
                       "\"/></CipherData></EncryptedData>";
    XmlDocument doc = XmlDocument::Parse(text);
    EXPECT_THROW(XmlCryptography(kKey).Decrypt(doc.get()), XmlError);
}

// Interoperability with the xmlsec1 command-line tool, both ways.
class XmlCryptographyInterop : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest leave out the test body. A missing tool
        // therefore shows as a failure and not as a silent skip.
        if (run("command -v xmlsec1") != 0) FAIL() << "xmlsec1 is not installed (scripts/install-deps)";
        keyFile = dir.Write("key.bin", kKey);
    }
    configtest::TempFolder dir;
    std::string keyFile;
};

TEST_F(XmlCryptographyInterop, DecryptsWhatXmlsec1Encrypted) {
    auto data = dir.Write("doc.xml", kDoc);
    // The empty CipherValue is a placeholder that xmlsec1 fills in. The xenc prefix and the
    // KeyInfo element differ from what this code's own output needs, so reading must cope with
    // both.
    auto tmpl =
        dir.Write("tmpl.xml", std::string("<?xml version=\"1.0\"?><xenc:EncryptedData xmlns:xenc=\"") + kXmlEnc +
                                  "\" Type=\"" + kXmlEnc + "Element\"><xenc:EncryptionMethod Algorithm=\"" + kXmlEnc +
                                  "aes256-cbc\"/><dsig:KeyInfo xmlns:dsig=\"http://www.w3.org/2000/09/xmldsig#\">"
                                  "<dsig:KeyName>xmlkey</dsig:KeyName></dsig:KeyInfo>"
                                  "<xenc:CipherData><xenc:CipherValue/></xenc:CipherData></xenc:EncryptedData>");
    auto out = dir.File("enc.xml");
    // A prefixed template with a key name, as other tools write them.
    ASSERT_EQ(run("xmlsec1 encrypt --aeskey:xmlkey " + keyFile + " --xml-data " + data + " --node-name root --output " +
                  out + " " + tmpl),
              0);
    ReadXmlFile reader(XmlCryptography{kKey});
    ASSERT_TRUE(reader.Load(out));
    // At this point the root is the encrypted element, so its children are the encryption parts
    // and not the settings nodes.
    EXPECT_FALSE(reader.HasNode("Server"));
    reader.Decrypt();
    EXPECT_FALSE(reader.HasNode("Server"));  // the list is still the one parsed at load
    reader.ReadAllNode();
    EXPECT_EQ(reader.ReadString("Server", "Name"), "服务器");
    EXPECT_STREQ(reinterpret_cast<const char*>(reader.rootNode->name), "root");
}

TEST_F(XmlCryptographyInterop, Xmlsec1DecryptsWhatWeEncrypted) {
    auto path = dir.Write("plain.xml", kDoc);
    WriteXmlFile writer(path, XmlCryptography{kKey});
    writer.Encrypt();
    auto enc = dir.File("enc.xml");
    // Encrypt changed the tree in memory. Saving that document under another name leaves plain.xml
    // as the plaintext input.
    writer.xmlDocument.Save(enc);
    auto out = dir.File("dec.xml");
    ASSERT_EQ(run("xmlsec1 decrypt --aeskey " + keyFile + " --output " + out + " " + enc), 0);
    // No key is supplied: loading and reading plain XML do not need one.
    ReadXmlFile reader;
    ASSERT_TRUE(reader.Load(out));
    EXPECT_EQ(reader.ReadString("Server", "Ip"), "127.0.0.1");
    EXPECT_EQ(reader.ReadString("Login", "Key"), "k");
}
