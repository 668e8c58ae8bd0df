// tools/upk as game teams run it, and the devserver's settings file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "DevServer.h"
#include "engine/archive/ArchiveVersion.h"
#include "UpdateTestSupport.h"

using namespace updatetest;
namespace fs = std::filesystem;

namespace {

std::string Upk() { return std::string(VANDRA_BINARY_DIR) + "/tools/upk/upk"; }

// Runs a command; returns its exit status and fills out with its output (both streams).
int Shell(const std::string& cmd, std::string* out = nullptr) {
    // The redirect sends error messages into the same pipe as normal output, so a test can look
    // for either in one string. popen runs the line through the shell, which is why quotes inside
    // cmd work.
    std::FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
    std::string text;
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) text.append(buf, n);
    // pclose waits for the child and hands back its wait status. It comes after the read loop has
    // met end of file; closing earlier would cut off a child that is still writing.
    int status = ::pclose(p);
    if (out) *out = text;
    // -1 stands for a command that did not exit by itself, such as one ended by a signal. No code
    // expected in these tests can match it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(UpkTool, PacksListsAndUnpacksAFolder) {
    TempDir dir;
    WriteFile(dir / "src/lua/game/x.lua", "return 1");
    WriteFile(dir / "src/AssestBundleNameFile.txt", "icons");
    std::string out;
    ASSERT_EQ(Shell(Upk() + " pack " + (dir / "src").string() + " " + (dir / "a.upk").string(), &out), 0) << out;
    ASSERT_EQ(Shell(Upk() + " list " + (dir / "a.upk").string(), &out), 0) << out;
    EXPECT_NE(out.find("lua/game/x.lua"), std::string::npos);
    // 8 bytes of "return 1" plus 5 of "icons" make 13; the index is not counted.
    EXPECT_NE(out.find("2 files, 13 bytes of data"), std::string::npos) << out;
    ASSERT_EQ(Shell(Upk() + " unpack " + (dir / "a.upk").string() + " " + (dir / "out").string(), &out), 0) << out;
    EXPECT_EQ(ReadFile(dir / "out/lua/game/x.lua"), "return 1");

    // The version form names the archive as the update server lists it, and puts the version in.
    ASSERT_EQ(Shell(Upk() + " version " + (dir / "src").string() + " " + (dir / "srv").string() + " 105 demo", &out),
              0);
    std::string name = out.substr(0, out.find('\n'));
    ASSERT_TRUE(fs::exists(dir / "srv" / name)) << out;
    EXPECT_EQ(name, "105_" + std::to_string(fs::file_size(dir / "srv" / name)) + "_demo.upk");
    EXPECT_EQ(vandra::engine::archive::ArchiveVersion::Check(dir / "srv" / name, "105"), "");
}

TEST(UpkTool, RefusesBadInputWithAClearMessage) {
    TempDir dir;
    // A count of 4 bytes, an entry header of 16 and a path of 8 put the data at 28, so offset and
    // size are right and only the path can be refused.
    WriteFile(dir / "evil.upk", ArchiveBytes(1).Entry(0, 28, 3, 8, "../a.txt").Data(3));
    std::string out;
    EXPECT_EQ(Shell(Upk() + " unpack " + (dir / "evil.upk").string() + " " + (dir / "out").string(), &out), 1);
    EXPECT_NE(out.find("evil.upk is not a valid .upk archive: entry 0 (../a.txt): \"..\" in path"), std::string::npos)
        << out;
    EXPECT_FALSE(fs::exists(dir / "a.txt"));
    // Exit code 2 goes with a wrong command line, here a version that is not a plain number, while
    // 1 above goes with an archive that was refused.
    EXPECT_EQ(Shell(Upk() + " version " + (dir / "out").string() + " " + dir.Path().string() + " 1x demo", &out), 2);
    EXPECT_EQ(Shell(Upk() + " frobnicate", &out), 2);
    EXPECT_NE(out.find("usage: upk pack"), std::string::npos);
}

TEST(DevServerSettings, ReadsTheFileWithPathsFromItsFolder) {
    TempDir dir;
    WriteFile(dir / "conf/devserver.toml",
              "root = \"site\"\n[update]\nswitch = \"0\"\nassets = \"v\"\nversion_list = \"1_2_a.upk\"\n"
              "[pages]\nuser_agreement = \"u.txt\"\n");
    auto s = devserver::Settings::Load(dir / "conf/devserver.toml");
    EXPECT_EQ(s.root, dir / "conf/site");
    EXPECT_EQ(s.updateSwitch, "0");
    EXPECT_EQ(s.assetsFolder, "v");
    EXPECT_EQ(s.versionList.value_or(""), "1_2_a.upk");
    EXPECT_EQ(s.userAgreement, "u.txt");
    WriteFile(dir / "bad.toml", "[update]\nassets = \"../up\"\n");
    EXPECT_THROW(devserver::Settings::Load(dir / "bad.toml"), std::runtime_error);
}

TEST(DevServer, ServesTheAgreementPagesAndListsArchivesInVersionOrder) {
    TempDir dir;
    WriteFile(dir / "info/UserAgreement.txt", "用户协议 text");
    // Sorted as text, 10_5_b would come before 9_5_a; the list goes by the leading number, giving
    // 9 and then 10.
    WriteFile(dir / "versions/9_5_a.upk", "x");
    WriteFile(dir / "versions/10_5_b.upk", "x");
    devserver::Settings s;
    s.root = dir.Path();
    devserver::DevServer server(s);
    server.SetLog(nullptr);
    server.Start();
    EXPECT_EQ(server.VersionList(), "9_5_a.upk#10_5_b.upk");
    std::string out;
    ASSERT_EQ(Shell("curl -s " + server.BaseUrl() + "info/UserAgreement", &out), 0);
    EXPECT_EQ(out, "用户协议 text");
    // The body is thrown away and only the status code printed. Without -f curl exits 0 even for a
    // 404, so the ASSERT checks that an answer came and the next line which one.
    ASSERT_EQ(Shell("curl -s -o /dev/null -w '%{http_code}' " + server.BaseUrl() + "info/PrivacyAgreement", &out), 0);
    EXPECT_EQ(out, "404");
    // The slash is sent as %2F because curl itself folds a plain "../" out of a URL before
    // sending, and the server would never see it.
    ASSERT_EQ(Shell("curl -s -o /dev/null -w '%{http_code}' " + server.BaseUrl() + "versions/..%2Fx", &out), 0);
    EXPECT_EQ(out, "404");
    EXPECT_NE(server.BaseUrl().find("http://127.0.0.1:"), std::string::npos);
}

namespace {

std::string DevServerBin() { return std::string(VANDRA_BINARY_DIR) + "/tools/devserver/devserver"; }

struct ToolCall {
    const char* name;
    // A function rather than a string, because the temporary folder is made anew in each test and
    // its path is unknown when the table is built.
    std::function<std::string(const TempDir&)> args;  // the command line after the program
    bool devserver;
    int code;
    const char* says;
};

class ToolCommandLine : public ::testing::TestWithParam<ToolCall> {};

TEST_P(ToolCommandLine, ExitsAndSaysWhatItShould) {
    TempDir dir;
    WriteFile(dir / "notes.txt", "just some text, no archive");
    WriteFile(dir / "src/a.txt", "a");
    // Settings paths start from the file's folder, so "." is the temporary folder. The settings
    // are valid, which leaves the option under test as the only thing wrong in the devserver rows.
    WriteFile(dir / "dev.toml", "root = \".\"\n");
    std::string out;
    const auto& c = GetParam();
    EXPECT_EQ(Shell((c.devserver ? DevServerBin() : Upk()) + " " + c.args(dir), &out), c.code) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
}

// Rows become separate tests named after their first field, so names must be unique and made of
// letters, digits or underscores. Help exits 0, a refused option or argument 2, and a run that
// fails later 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolCommandLine,
    ::testing::Values(
        ToolCall{"UpkHelp", [](const TempDir&) { return std::string("--help"); }, false, 0, "usage: upk pack"},
        ToolCall{"DevServerHelp", [](const TempDir&) { return std::string("--help"); }, true, 0, "usage: devserver"},
        ToolCall{"ListOfANonArchive", [](const TempDir& d) { return "list " + (d / "notes.txt").string(); }, false, 1,
                 "notes.txt is not a valid .upk archive"},
        // "_" separates the fields of VERSION_SIZE_LABEL.upk: a label with one is ambiguous.
        ToolCall{
            "LabelWithUnderscore",
            [](const TempDir& d) { return "version " + (d / "src").string() + " " + (d / "out").string() + " 7 a_b"; },
            false, 2, "without \"_\""},
        ToolCall{"PortOutOfRange",
                 [](const TempDir& d) { return "--settings " + (d / "dev.toml").string() + " --port 99999"; }, true, 2,
                 "--port needs a whole number from 0 to 65535"},
        ToolCall{"NegativeDelay",
                 [](const TempDir& d) { return "--settings " + (d / "dev.toml").string() + " --delay-ms -5"; }, true, 2,
                 "--delay-ms needs a whole number"},
        ToolCall{"PortFileInAMissingFolder",
                 [](const TempDir& d) {
                     // no/such is never created, so the options parse but the port file cannot be
                     // written: code 1, not 2.
                     return "--settings " + (d / "dev.toml").string() + " --port-file " + (d / "no/such/port").string();
                 },
                 true, 1, "cannot write the port file"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
