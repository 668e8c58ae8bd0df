// Signed update archives against the real devserver: a good signature applies; a tampered
// archive, a signature by another key, or none at all is refused before anything is
// unpacked, deleted, never recorded, and fetched again on the next attempt. Signatures
// made by `upk sign` check out with openssl, the independent tool.
#include <gtest/gtest.h>

#include <cstdio>

#include "UpdateWorld.h"
#include "engine/archive/ArchiveVersion.h"
#include "engine/archive/Ed25519.h"

using namespace updatetest;
using vandra::update::VersionEvent;

namespace {

// Runs cmd through the shell with its error stream folded into its output, so a test finds upk's
// refusal text in *out as well as what it prints on success. *out is replaced and not appended to,
// so one string can serve a whole test. The command is not quoted here: a path with a space in it
// would be split into two arguments.
int RunCmd(const std::string& cmd, std::string* out = nullptr) {
    std::FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
    std::string text;
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) text.append(buf, n);
    // Closed after the read loop has met the end of the output: pclose waits for the command to
    // exit, and a command still writing to a full pipe would not exit.
    int status = ::pclose(p);
    if (out) *out = text;
    // An exit code exists when the process ended by itself. One killed by a signal gives -1, which
    // equals neither the 0 nor the 1 the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The tests run the built upk program as a process, so its exit codes and its printed messages are
// under test too.
std::string Upk() { return std::string(VANDRA_BINARY_DIR) + "/tools/upk/upk"; }

// A fresh key pair made by upk itself in a folder of its own, so two Keys in one test are two
// different pairs. The private key stays in its file and is passed to commands by path.
struct Keys {
    TempDir dir;
    std::string line;  // the public key as the setting takes it
    Keys() {
        std::string out;
        // EXPECT and not ASSERT: gtest's fatal checks return from the function, which a
        // constructor does not allow. A failed keygen is reported and the test goes on.
        EXPECT_EQ(RunCmd(Upk() + " keygen " + Private() + " " + Public(), &out), 0) << out;
        // The first line of keygen's output. With no newline in it, find gives npos and substr
        // takes the whole text.
        line = out.substr(0, out.find('\n'));
    }
    std::string Private() const { return (dir / "private.pem").string(); }
    std::string Public() const { return (dir / "public.pem").string(); }
};

// One way to treat the archive on the server. sign runs after the archive is packed and before the
// device's world exists, so the device meets the finished state. refusal is a piece of the error
// text expected in the device's log; it also chooses which branch the test takes.
struct Signed {
    const char* name;
    // Makes the archive's signature (or spoils it); keys: the device's, other: another pair.
    std::function<void(const fs::path& archive, const Keys& keys, const Keys& other)> sign;
    const char* refusal;  // "" when the archive applies
};

class SignedDownload : public ::testing::TestWithParam<Signed> {
protected:
    TempDir dir;
    Server server;
    Device device;
    Keys keys, other;

    // A device with its first install behind it, standing at version 100, so the archive 101 that
    // the test packs is the one update it has to fetch.
    void SetUp() override {
        device.root = dir.Path();
        WriteFile(device.P("PackageNumber.txt"), "3");
        WriteFile(device.P("PlatformNumber.txt"), "7");
        WriteFile(device.P("VersionTypeTxt.txt"), "");
        WriteFile(device.P("UnpackMark.txt"), "2000");
        WriteFile(device.P("Vandra/VersionNumber.txt"), "100");
        device.Ship({{"PackageNumber.txt", "3"}});
    }
};

TEST_P(SignedDownload, AppliesOnlyWhatTheKeySigned) {
    std::string name = PackVersion(server.Versions(), 101,
                                   {{"lua/game/x.lua", "return 101"}, {"a.txt", "a"}, {"VersionNumber.txt", "101"}});
    fs::path archive = server.Versions() / name;
    // The archive is signed or spoiled in the server's own folder, and must be so before the world
    // below starts to download.
    GetParam().sign(archive, keys, other);
    // The device gets the public half of keys in every case. What other signed therefore has to
    // fail, as in WrongKey.
    UpdateWorld w(device, server.Url(), [&](vandra::engine::Settings& s) { s.Set("update.public_key", keys.line); });
    // An empty refusal text has the terminator as its first character, so Good gives false here
    // and the five other cases give true.
    const bool refused = *GetParam().refusal != '\0';
    if (!refused) {
        ASSERT_TRUE(w.RunToCompletion());
        EXPECT_EQ(ReadFile(device.P("Vandra/lua/game/x.lua")), "return 101");
        EXPECT_EQ(ReadFile(device.P("Vandra/VersionNumber.txt")), "101");
        // One request for the signature, counted at the server: the archive was applied after its
        // .sig was asked for, and not without a look at it.
        EXPECT_EQ(server->CountRequests("/versions/" + name + ".sig"), 1u);
        return;
    }
    // The refused cases are stepped by hand: the check, the size event, then a download per
    // attempt. That lets the test look at the device between the two attempts.
    w.version->CheckUpdateResource();
    ASSERT_TRUE(w.RunUntilEvent(VersionEvent::DOWNLOAD_SIZE));
    // The second round is what shows that a refusal leaves nothing behind: a kept archive or a
    // recorded version would spare the device the second fetch.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        w.download->DownloadAssets();
        // The log keeps the lines of earlier attempts, so the count has to reach the attempt's
        // number. In round 2 a plain search would be satisfied at once by the line of round 1.
        ASSERT_TRUE(w.RunUntil([&] { return w.log.Count(name + " refused, ") == size_t(attempt); }));
        // The refusal may be logged while the queue is still winding down. The next DownloadAssets
        // and the checks below wait until it has stopped.
        ASSERT_TRUE(w.RunUntil([&] { return !w.download->Downloading(); }));
        EXPECT_TRUE(w.log.Contains(vandra::engine::LogLevel::Error, GetParam().refusal));
        EXPECT_EQ(w.Count(VersionEvent::UNPACC_SIZE), 0u);  // nothing of it unpacked
        EXPECT_FALSE(fs::exists(device.P(name)));
        EXPECT_FALSE(fs::exists(device.P("Vandra/a.txt")));
        EXPECT_EQ(ReadFile(device.P("Vandra/VersionNumber.txt")), "100");
        EXPECT_EQ(server.Archives().size(), size_t(attempt));  // fetched again each attempt
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignedDownload,
    ::testing::Values(
        Signed{"Good",
               [](const fs::path& a, const Keys& k, const Keys&) {
                   std::string out;
                   EXPECT_EQ(RunCmd(Upk() + " sign " + a.string() + " " + k.Private(), &out), 0) << out;
                   // The independent check: openssl reads the same signature.
                   EXPECT_EQ(RunCmd("openssl pkeyutl -verify -pubin -inkey " + k.Public() + " -rawin -in " +
                                        a.string() + " -sigfile " + a.string() + ".sig",
                                    &out),
                             0)
                       << out;
               },
               ""},
        Signed{"Tampered",
               [](const fs::path& a, const Keys& k, const Keys&) {
                   // Signed before the change, so the .sig is a good one for the bytes as they
                   // were. The exit code needs no check: without a .sig the refusal would be HTTP
                   // 404, and the expected text would not be found.
                   RunCmd(Upk() + " sign " + a.string() + " " + k.Private());
                   std::string bytes = ReadFile(a);
                   bytes[bytes.size() - 1] ^= 1;  // one bit of the last file's data
                   WriteFile(a, bytes);
               },
               "signature does not match"},
        Signed{"WrongKey",
               [](const fs::path& a, const Keys&, const Keys& o) {
                   RunCmd(Upk() + " sign " + a.string() + " " + o.Private());
               },
               "signature does not match"},
        Signed{"Missing", [](const fs::path&, const Keys&, const Keys&) {}, "(HTTP 404)"},
        Signed{"Truncated",
               [](const fs::path& a, const Keys& k, const Keys&) {
                   RunCmd(Upk() + " sign " + a.string() + " " + k.Private());
                   // Cuts the 64 bytes of the signature to the first 40, the two numbers the
                   // refusal names. The archive itself stays as it was signed.
                   WriteFile(a.string() + ".sig", ReadFile(a.string() + ".sig").substr(0, 40));
               },
               "signature is 40 bytes, not 64"},
        // A good signature of an archive that does not say its version: the name alone could
        // be anything the server likes.
        Signed{"WithoutItsVersion",
               [](const fs::path& a, const Keys& k, const Keys&) {
                   // Packs over the archive that PackVersion made, under the same name, this time
                   // without the VersionNumber.txt entry.
                   PackFiles(a, {{"lua/game/x.lua", "return 101"}, {"a.txt", "a"}});
                   // Signed through the library, because upk sign refuses an archive whose version
                   // entry does not match its name. The signature is good, so the missing entry is
                   // the one ground for refusal.
                   WriteFile(a.string() + ".sig",
                             vandra::engine::archive::Ed25519::PrivateKey(ReadFile(k.Private())).SignFile(a.string()));
               },
               "it holds no VersionNumber.txt, so its version is not covered by the signature"}),
    [](const auto& info) { return std::string(info.param.name); });

// The shipped archive has its signature shipped beside it.
TEST(SignedFirstInstall, ChecksTheShippedArchiveBeforeUnpackingIt) {
    // Made once for both rounds: the device holds the public key of keys each time, and the rounds
    // differ in which private key signs the shipped archive.
    Keys keys, other;
    for (bool good : {false, true}) {
        TempDir dir;
        Server server;
        Device device;
        device.root = dir.Path();
        TempDir pack;
        PackFiles(pack / "GameAssets.upk", {{"VersionNumber.txt", "100"}, {"lua/main.lua", "return 1"}});
        std::string out;
        ASSERT_EQ(
            RunCmd(Upk() + " sign " + (pack / "GameAssets.upk").string() + " " + (good ? keys : other).Private(), &out),
            0)
            << out;
        // The device has no UnpackMark.txt yet, so this is a first install and GameAssets.upk is
        // what it has to unpack. The archive and its .sig are shipped as the bytes upk left in the
        // pack folder.
        device.Ship({{"PackageNumber.txt", "3"},
                     {"PlatformNumber.txt", "7"},
                     {"VersionTypeTxt.txt", ""},
                     {"GameAssets.upk", ReadFile(pack / "GameAssets.upk")},
                     {"GameAssets.upk.sig", ReadFile(pack / "GameAssets.upk.sig")}});
        UpdateWorld w(device, server.Url(),
                      [&](vandra::engine::Settings& s) { s.Set("update.public_key", keys.line); });
        if (good) {
            ASSERT_TRUE(w.RunToCompletion());
        } else {
            w.version->CheckUpdateResource();
            ASSERT_TRUE(w.RunUntil([&] { return w.log.Contains("refused, its signature"); }));
            // The condition never holds, so the world runs on up to the limit and the result is
            // ignored. A completion event that came late, after the refusal, would show in the
            // count below.
            w.RunUntil([] { return false; }, 20);
            EXPECT_EQ(w.Count(VersionEvent::DOWNLOAD_COMPLETION), 0u);
        }
        EXPECT_EQ(fs::exists(device.P("Vandra/lua/main.lua")), good);
        // The mark stands for a finished first install. After a refusal it has to be absent, or
        // the next start would take the install as done.
        EXPECT_EQ(fs::exists(device.P("UnpackMark.txt")), good);
        EXPECT_FALSE(fs::exists(device.P("GameAssets.upk")));
        EXPECT_FALSE(fs::exists(device.P("GameAssets.upk.sig")));
        if (!good) {
            EXPECT_TRUE(w.log.Contains(vandra::engine::LogLevel::Error, "GameAssets.upk refused, its signature"));
        }
    }
}

// A key that is set but unreadable never turns the check off.
TEST(SignedDownloadKey, AnUnreadableKeyRefusesEveryArchive) {
    TempDir dir;
    Server server;
    Device device;
    device.root = dir.Path();
    WriteFile(device.P("PackageNumber.txt"), "3");
    WriteFile(device.P("PlatformNumber.txt"), "7");
    WriteFile(device.P("VersionTypeTxt.txt"), "");
    WriteFile(device.P("UnpackMark.txt"), "2000");
    device.Ship({{"PackageNumber.txt", "3"}});
    Keys keys;
    std::string name = PackVersion(server.Versions(), 101, {{"a.txt", "a"}, {"VersionNumber.txt", "101"}});
    // Signed with a real key, so the archive and its .sig are in order and the refusal can come
    // from the setting alone.
    RunCmd(Upk() + " sign " + (server.Versions() / name).string() + " " + keys.Private());
    UpdateWorld w(device, server.Url(), [](vandra::engine::Settings& s) { s.Set("update.public_key", "not-a-key"); });
    w.version->CheckUpdateResource();
    ASSERT_TRUE(w.RunUntilEvent(VersionEvent::DOWNLOAD_SIZE));
    w.download->DownloadAssets();
    ASSERT_TRUE(w.RunUntil([&] { return w.log.Contains("refused, its signature"); }));
    ASSERT_TRUE(w.RunUntil([&] { return !w.download->Downloading(); }));
    EXPECT_TRUE(w.log.Contains(vandra::engine::LogLevel::Error, "update.public_key is not an Ed25519 public key"));
    EXPECT_FALSE(fs::exists(device.P("Vandra/a.txt")));
}

// Archive 101 with its own good signature, served as 104: refused, nothing recorded, so when
// the server lists the real versions again, 101, 102 and 103 all come.
TEST(SignedVersions, AnArchiveReplayedUnderANewerVersionIsRefused) {
    TempDir dir, made;
    Server server;
    Device device;
    device.root = dir.Path();
    WriteFile(device.P("PackageNumber.txt"), "3");
    WriteFile(device.P("PlatformNumber.txt"), "7");
    WriteFile(device.P("VersionTypeTxt.txt"), "");
    WriteFile(device.P("UnpackMark.txt"), "2000");
    WriteFile(device.P("Vandra/VersionNumber.txt"), "100");
    device.Ship({{"PackageNumber.txt", "3"}});
    Keys keys;
    std::vector<std::string> names;
    for (int v : {101, 102, 103}) {
        WriteFile(made / ("src" + std::to_string(v)) / ("notes/" + std::to_string(v) + ".txt"),
                  "v" + std::to_string(v));
        std::string out;
        // upk packs the folder into made/v, signs the result and prints the archive's name as its
        // first line, which is how the test learns the name.
        ASSERT_EQ(RunCmd(Upk() + " version " + (made / ("src" + std::to_string(v))).string() + " " +
                             (made / "v").string() + " " + std::to_string(v) + " res --sign " + keys.Private(),
                         &out),
                  0)
            << out;
        names.push_back(out.substr(0, out.find('\n')));
    }
    auto key = [&](vandra::engine::Settings& s) { s.Set("update.public_key", keys.line); };

    // Swaps the three digits of the version and keeps the rest of the name: a name that begins
    // with 101 now begins with 104. The bytes are untouched, so the copied signature still matches
    // them.
    const std::string replay = "104" + names[0].substr(3);
    fs::copy_file(made / "v" / names[0], server.Versions() / replay);
    fs::copy_file(made / "v" / (names[0] + ".sig"), server.Versions() / (replay + ".sig"));
    {
        // This world lives in a block of its own, so it is gone before the second one opens the
        // same device folder.
        UpdateWorld w(device, server.Url(), key);
        w.version->CheckUpdateResource();
        ASSERT_TRUE(w.RunUntilEvent(VersionEvent::DOWNLOAD_SIZE));
        w.download->DownloadAssets();
        ASSERT_TRUE(w.RunUntil([&] { return !w.download->Downloading(); }));
        EXPECT_TRUE(w.log.Contains(vandra::engine::LogLevel::Error,
                                   "archive " + server.Url() + "versions/" + replay +
                                       " refused, it is version 101 (its VersionNumber.txt), not 104"));
        EXPECT_EQ(w.Count(VersionEvent::UNPACC_SIZE), 0u);
        // Had 104 been recorded, the real 101 to 103 would count as old and would not be fetched
        // below.
        EXPECT_EQ(ReadFile(device.P("Vandra/VersionNumber.txt")), "100");
        EXPECT_FALSE(fs::exists(device.P("Vandra/notes/101.txt")));
        EXPECT_FALSE(fs::exists(device.P(replay)));
    }

    fs::remove(server.Versions() / replay);
    fs::remove(server.Versions() / (replay + ".sig"));
    for (const auto& n : names) {
        fs::copy_file(made / "v" / n, server.Versions() / n);
        fs::copy_file(made / "v" / (n + ".sig"), server.Versions() / (n + ".sig"));
    }
    UpdateWorld w(device, server.Url(), key);
    ASSERT_TRUE(w.RunToCompletion());
    EXPECT_EQ(ReadFile(device.P("Vandra/VersionNumber.txt")), "103");
    for (const char* f : {"notes/101.txt", "notes/102.txt", "notes/103.txt"})
        EXPECT_TRUE(fs::exists(device.P(std::string("Vandra/") + f))) << f;
}

// upk writes the version into a version archive, and signs or verifies only an archive whose
// version entry reads the version of its name.
TEST(UpkSignatures, TheVersionOfTheNameIsTheOneSigned) {
    Keys keys;
    TempDir dir;
    WriteFile(dir / "src/a.txt", "a");
    // A source folder that already claims a version, 6, which is not the 5 asked for below. The
    // other folder, src, claims none.
    WriteFile(dir / "wrong/VersionNumber.txt", "6\n");
    std::string out;
    ASSERT_EQ(RunCmd(Upk() + " version " + (dir / "src").string() + " " + (dir / "v").string() + " 5 demo --sign " +
                         keys.Private(),
                     &out),
              0)
        << out;
    const fs::path archive = dir / "v" / out.substr(0, out.find('\n'));
    // src holds no VersionNumber.txt, so finding the entry in the list shows that upk added it.
    ASSERT_EQ(RunCmd(Upk() + " list " + archive.string(), &out), 0);
    EXPECT_NE(out.find("VersionNumber.txt"), std::string::npos) << out;
    EXPECT_EQ(vandra::engine::archive::ArchiveVersion::Check(archive, "5"), "");
    // upk stops with exit code 1 and does not overwrite the folder's own claim. The message shows
    // 6 without the newline that the file ends with.
    EXPECT_EQ(RunCmd(Upk() + " version " + (dir / "wrong").string() + " " + (dir / "v").string() + " 5 demo", &out), 1);
    EXPECT_NE(out.find("reads \"6\", not the version 5"), std::string::npos) << out;

    // The same bytes and signature under the name of version 9.
    const fs::path renamed = dir / "v" / ("9" + archive.filename().string().substr(1));
    fs::copy_file(archive, renamed);
    fs::copy_file(archive.string() + ".sig", renamed.string() + ".sig");
    EXPECT_EQ(RunCmd(Upk() + " verify " + renamed.string() + " " + keys.Public(), &out), 1);
    EXPECT_NE(out.find("it is version 5 (its VersionNumber.txt), not 9"), std::string::npos) << out;
    // Holding the right private key does not help: sign compares the version entry with the name
    // before it makes a signature.
    EXPECT_EQ(RunCmd(Upk() + " sign " + renamed.string() + " " + keys.Private(), &out), 1);
    EXPECT_NE(out.find("is not signed: it is version 5"), std::string::npos) << out;

    // The devserver warns of such an archive when it starts.
    devserver::Settings s;
    s.root = dir.Path();
    s.assetsFolder = "v";
    devserver::DevServer server(s);
    // The whole list is compared, so the archive under its true name, version 5, must not be
    // reported beside the renamed one.
    EXPECT_EQ(
        server.SignedArchiveProblems(),
        std::vector<std::string>{renamed.filename().string() +
                                 " is signed, but it is version 5 (its VersionNumber.txt), not 9 as its name says: a "
                                 "shell that checks signatures refuses it"});
}

TEST(UpkSignatures, SignAndVerifyAgreeWithOpenssl) {
    Keys keys, other;
    TempDir dir;
    WriteFile(dir / "src/a.txt", "a");
    std::string out;
    ASSERT_EQ(RunCmd(Upk() + " version " + (dir / "src").string() + " " + (dir / "v").string() + " 5 demo --sign " +
                         keys.Private(),
                     &out),
              0)
        << out;
    std::string archive = (dir / "v" / out.substr(0, out.find('\n'))).string();
    EXPECT_EQ(RunCmd(Upk() + " verify " + archive + " " + keys.Public(), &out), 0) << out;
    // verify takes the key as a file path or as the line keygen printed, so the value of the
    // setting can be tried as it stands.
    EXPECT_EQ(RunCmd(Upk() + " verify " + archive + " " + keys.line, &out), 0) << out;  // the setting's line
    EXPECT_EQ(RunCmd(Upk() + " verify " + archive + " " + other.Public(), &out), 1);
    EXPECT_NE(out.find("signature does not match"), std::string::npos) << out;
    // openssl's own signature of the archive is one upk accepts.
    ASSERT_EQ(RunCmd("openssl pkeyutl -sign -rawin -inkey " + keys.Private() + " -in " + archive + " -out " + archive +
                         ".sig",
                     &out),
              0)
        << out;
    // openssl wrote over upk's .sig, so this run reads openssl's signature and the agreement is
    // shown in both directions.
    EXPECT_EQ(RunCmd(Upk() + " verify " + archive + " " + keys.Public(), &out), 0) << out;
}

}  // namespace
