#include "config/ReadXmlFile.h"
#include "config/XmlCryptography.h"

#include "ConfigTestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>

namespace {

const std::string kKey = "0123456789abcdef0123456789ABCDEF";

// A code of -1 means the program could not be started or did not exit normally; no test expects
// that value.
struct Result {
    int code;
    std::string output;  // stdout and stderr
};

// The arguments go into the command line unquoted, so paths must be free of blanks and shell
// characters. env is a NAME=value prefix, which the shell sets for this one command.
Result xmlcrypt(const std::string& args, const std::string& env = "") {
    const std::string cmd = env + " " VANDRA_BINARY_DIR "/tools/xmlcrypt/xmlcrypt " + args + " 2>&1";
    Result r{-1, ""};
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    // The loop above has read to the end of the output, so the child is not stuck on a full pipe
    // while pclose waits for it. The status is encoded and needs the macros to give the exit code.
    int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace

TEST(XmlcryptTool, EncryptsAnElementAndDecryptsItBack) {
    configtest::TempFolder dir;
    auto key = dir.Write("xml.key", kKey + "\n");  // a trailing newline is fine
    ::chmod(key.c_str(), 0600);
    auto plain =
        dir.Write("settings.xml",
                  "<?xml version=\"1.0\" "
                  "encoding=\"utf-8\"?><root><Login><Token>abc</Token></Login><Ui><Scale>2</Scale></Ui></root>");
    auto enc = dir.File("enc.xml"), dec = dir.File("dec.xml");

    Result r = xmlcrypt("encrypt --key " + key + " --element Login -o " + enc + " " + plain);
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(r.output, "");
    const std::string encrypted = configtest::TempFolder::Read(enc);
    EXPECT_EQ(encrypted.find("abc"), std::string::npos);
    EXPECT_NE(encrypted.find("<Scale>2</Scale>"), std::string::npos);

    // The shell's own reader decrypts what the tool wrote.
    vandra::config::ReadXmlFile reader(vandra::config::XmlCryptography{kKey});
    ASSERT_TRUE(reader.Load(enc));
    reader.Decrypt();
    reader.ReadAllNode();
    EXPECT_EQ(reader.ReadString("Login", "Token"), "abc");

    r = xmlcrypt("decrypt -o " + dec + " " + enc, "VANDRA_XML_KEY=" + kKey);
    ASSERT_EQ(r.code, 0) << r.output;
    vandra::config::ReadXmlFile back;
    ASSERT_TRUE(back.Load(dec));
    EXPECT_EQ(back.ReadString("Login", "Token"), "abc");
    EXPECT_EQ(back.ReadInt("Ui", "Scale"), 2);
}

TEST(XmlcryptTool, FailedDecryptionSaysOneFixedThing) {
    configtest::TempFolder dir;
    auto plain = dir.Write("s.xml", "<root><Secretive><v>1</v></Secretive></root>");
    auto enc = dir.File("enc.xml");
    ASSERT_EQ(xmlcrypt("encrypt -o " + enc + " " + plain, "VANDRA_XML_KEY=" + kKey).code, 0);
    // Under another key, and with the IV changed so that the plaintext decrypts to XML
    // whose tag names would show in a parser message.
    auto damaged = dir.Write("damaged.xml", configtest::DamageFirstTagName(configtest::TempFolder::Read(enc)));
    std::string otherKey = kKey;
    otherKey[5] = 'X';
    for (const auto& [file, key] : {std::pair{enc, otherKey}, std::pair{damaged, kKey}}) {
        Result r = xmlcrypt("decrypt " + file, "VANDRA_XML_KEY=" + key);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.output, std::string("xmlcrypt: ") + vandra::config::XmlCryptography::kDecryptFailed + "\n");
    }
}

TEST(XmlcryptTool, RefusesBadInputWithoutWriting) {
    configtest::TempFolder dir;
    auto plain = dir.Write("s.xml", "<root><A><v>1</v></A></root>");
    auto shortKey = dir.Write("short.key", "0123456789");
    auto key = dir.Write("good.key", kKey);
    ::chmod(key.c_str(), 0600);
    auto out = dir.File("out.xml");
    struct Case {
        std::string args, env;
        int code;
        std::string says;
    };
    const Case cases[] = {
        {"encrypt --key " + shortKey + " -o " + out + " " + plain, "", 1, "10 bytes"},
        {"encrypt -o " + out + " " + plain, "VANDRA_XML_KEY=", 2, "no key"},
        {"encrypt --key " + key + " --element Nope -o " + out + " " + plain, "", 1, "指定的元素不能被发现"},
        {"decrypt --key " + key + " -o " + out + " " + plain, "", 1, "EncryptedData元素不能被发现。"},
        {"encrypt --key " + key + " -o " + out + " " + dir.Write("bad.xml", "<root>"), "", 1, "bad.xml"},
        {"frobnicate " + plain, "", 2, "unknown command"},
        {"encrypt --key", "", 2, "--key needs a value"},
        {"encrypt --help", "", 0, "usage: xmlcrypt"},
        {"--help", "", 0, "usage: xmlcrypt"},
    };
    for (const auto& c : cases) {
        Result r = xmlcrypt(c.args, c.env);
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
        EXPECT_EQ(r.output.find(kKey), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(out)) << c.args;
    }
}
