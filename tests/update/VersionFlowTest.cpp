// The whole check against a real devserver: package check, update switch, first-install
// unpack, version list, downloads, and what a second start finds, on every platform kind.
#include <gtest/gtest.h>

#include "UpdateWorld.h"
#include "engine/Files.h"
#include "update/FailureLog.h"
#include "update/VersionLibrary.h"

using namespace updatetest;
using vandra::engine::PlatformKind;
using vandra::update::VersionEvent;

namespace {

// One platform kind and the name under which its test instance is listed.
struct Kind {
    PlatformKind kind;
    const char* name;
};

// Runs the same two starts for each platform kind in the table below. The device, server and
// folder live as long as one test, so a second UpdateWorld in the same test sees what the first
// one left on disk.
class FirstStart : public ::testing::TestWithParam<Kind> {
protected:
    TempDir dir;
    Server server;
    Device device;
    // File names of the two version archives as PackVersion returns them; the same name is used
    // under the server's versions folder, in the version list and on the device.
    std::string v101, v102;

    void SetUp() override {
        device.kind = GetParam().kind;
        device.root = dir.Path();
        // The shipped archive is built in a folder of its own, so the device's tree holds nothing
        // the update itself did not put there. Its contents are read into memory before this
        // folder goes out of scope.
        TempDir pack;
        // The file sizes matter: 3 bytes for "100", 7 for "shipped" and 3000 for the script add up
        // to the 3010 that the test expects as the unpack size.
        PackFiles(pack / "GameAssets.upk", {{"VersionNumber.txt", "100"},
                                            {"notes/welcome.txt", "shipped"},
                                            {"lua/game/proto/a.txt", std::string(3000, 'p')}});
        // The stray newline and spaces are deliberate. The package number ends up on the device
        // without its newline, while the platform number is kept as shipped and loses its spaces
        // just in the requests.
        device.Ship({{"PackageNumber.txt", "3\n"},
                     {"PlatformNumber.txt", " 7 "},
                     {"VersionTypeTxt.txt", "LoadingType:2"},
                     {"GameAssets.upk", ReadFile(pack / "GameAssets.upk")}});
        v101 = PackVersion(server.Versions(), 101, {{"notes/101.txt", "one-oh-one"}});
        v102 = PackVersion(server.Versions(), 102, {{"notes/welcome.txt", "updated"}, {"lua/x.lua", "return 2"}});
        // An older version, and entries that would leave the persistent folder.
        server->SetVersionList("100_10_old.upk#" + v102 + "#../103_5_evil.upk#sub/104_5_x.upk#" + v101 +
                               "#version.php");
    }
};

// Takes a new device through a complete update, then starts again on the same files and expects
// the same questions to the server but no unpacking and no downloads.
TEST_P(FirstStart, UnpacksDownloadsAndASecondStartFindsNothing) {
    {
        // The inner scope ends the first start before the second begins, so what carries over is
        // the state on disk and not objects in memory.
        UpdateWorld w(device, server.Url());
        ASSERT_TRUE(w.RunToCompletion()) << "no DOWNLOAD_COMPLETION";
        EXPECT_TRUE(w.version->IsUpdate());

        // The shipped archive went first, then the two versions, oldest first.
        EXPECT_EQ(w.Payloads<float>(VersionEvent::UNPACC_SIZE).front(), 3000.0f + 3 + 7);
        // At least one completion for the shipped archive and one for each of the two downloaded
        // versions.
        EXPECT_GE(w.Count(VersionEvent::UNPACC_COMPLETION), 3u);
        // A single event carries the sum of both archives. Had the older version or the two
        // entries with folders been accepted, either the event count or the total would differ.
        EXPECT_EQ(w.Payloads<int>(VersionEvent::DOWNLOAD_SIZE),
                  std::vector<int>{static_cast<int>(fs::file_size(server.Versions() / v101) +
                                                    fs::file_size(server.Versions() / v102))});
        // Each pair is the number of archives still to fetch and the total, so two downloads give
        // 2 of 2, 1 of 2 and at last 0 of 2.
        auto numbers = w.Payloads<std::vector<int>>(VersionEvent::DOWNLOAD_NUMBER);
        EXPECT_EQ(numbers, (std::vector<std::vector<int>>{{2, 2}, {1, 2}, {0, 2}}));
        EXPECT_EQ(w.Names().back(), VersionEvent::DOWNLOAD_COMPLETION);
        // The two entries with a folder in their name are refused with an error that quotes them,
        // and the rest of the list is still used.
        EXPECT_TRUE(w.log.Contains(vandra::engine::LogLevel::Error, "../103_5_evil.upk"));
        EXPECT_TRUE(w.log.Contains(vandra::engine::LogLevel::Error, "sub/104_5_x.upk"));

        // Files the check keeps on the device.
        EXPECT_EQ(ReadFile(device.P("PackageNumber.txt")), "3");
        EXPECT_EQ(ReadFile(device.P("PlatformNumber.txt")), " 7 ");
        EXPECT_EQ(ReadFile(device.P("VersionTypeTxt.txt")), "LoadingType:2");
        // The mark is written once the shipped archive is unpacked; the second start below finds
        // it and unpacks nothing.
        EXPECT_EQ(ReadFile(device.P("UnpackMark.txt")), "2000");
        EXPECT_EQ(ReadFile(device.P("Vandra/VersionNumber.txt")), "102");
        // The text "updated" shows that 102 was unpacked over the shipped files; the other order
        // would leave "shipped" here.
        EXPECT_EQ(ReadFile(device.P("Vandra/notes/welcome.txt")), "updated");
        EXPECT_EQ(ReadFile(device.P("Vandra/notes/101.txt")), "one-oh-one");
        EXPECT_EQ(ReadFile(device.P("Vandra/lua/game/proto/a.txt")), std::string(3000, 'p'));
        // The copied shipped archive is gone after unpacking, and the refused entry was stored
        // neither under its full name nor under its bare file name.
        for (const char* gone : {"GameAssets.upk", "../103_5_evil.upk", "103_5_evil.upk"})
            EXPECT_FALSE(fs::exists(device.P(gone))) << gone;
        EXPECT_FALSE(fs::exists(device.P(v101)));
        EXPECT_FALSE(fs::exists(device.P(v102)));
        // This is where "../103_5_evil.upk" would land if it were joined to the persistent folder
        // unchecked, one level above it.
        EXPECT_FALSE(fs::exists(device.Persistent().parent_path() / "103_5_evil.upk"));

        // The forms the server saw.
        auto reqs = server->Requests();
        // An ASSERT, because the lines below index the first three requests.
        ASSERT_GE(reqs.size(), 3u);
        EXPECT_EQ(reqs[0].path, "/update.php");
        // The platform number goes out as "7", without the spaces that its file on the device
        // still has.
        EXPECT_EQ(reqs[0].form.at("platformNum"), "7");
        EXPECT_EQ(reqs[1].path, "/assets.php");
        EXPECT_EQ(reqs[1].form.at("platformAssets"), "7");
        EXPECT_EQ(reqs[2].path, "/versions/version.php");
        // A prefix match, because the query goes on after "v=" with a value the test does not fix.
        EXPECT_EQ(reqs[2].query.rfind("version=&v=", 0), 0u);
        EXPECT_EQ(server.Archives().size(), 2u);
    }
    // Empties the request record so that the counts below belong to the second start alone.
    server->ClearRequests();
    {
        UpdateWorld w(device, server.Url());
        ASSERT_TRUE(w.RunToCompletion());
        EXPECT_EQ(w.Count(VersionEvent::UNPACC_SIZE), 0u);
        EXPECT_EQ(w.Count(VersionEvent::DOWNLOAD_NUMBER), 0u);
        // The version list is still fetched and announced, but version 102 is recorded as applied,
        // so neither 101 nor 102 counts as newer and the library stays empty.
        EXPECT_TRUE(w.Payloads<std::shared_ptr<vandra::update::VersionLibrary>>(VersionEvent::VERSION_UPDATE)[0]
                        ->IsEmptyArray());
        EXPECT_EQ(server.Archives().size(), 0u);
        // The same three questions as on the first start: update switch, assets and version list.
        EXPECT_EQ(server->Requests().size(), 3u);
    }
}

INSTANTIATE_TEST_SUITE_P(Platforms, FirstStart,
                         ::testing::Values(Kind{PlatformKind::Other, "Other"}, Kind{PlatformKind::Android, "Android"},
                                           Kind{PlatformKind::IPhone, "IPhone"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Shared ground for the single-case tests: a device whose package is number 4 and whose shipped
// archive holds resource version 100. The platform kind is an argument, so each test calls
// SetUpDevice itself before it builds its UpdateWorld.
struct Fixture : ::testing::Test {
    TempDir dir;
    Server server;
    Device device;

    void SetUpDevice(PlatformKind kind) {
        device.kind = kind;
        device.root = dir.Path();
        TempDir pack;
        PackFiles(pack / "GameAssets.upk", {{"VersionNumber.txt", "100"}, {"a.txt", "new package"}});
        device.Ship({{"PackageNumber.txt", "4"},
                     {"PlatformNumber.txt", "7"},
                     {"VersionTypeTxt.txt", "LoadingType:1"},
                     {"GameAssets.upk", ReadFile(pack / "GameAssets.upk")}});
    }
};

// With the switch at "0" the check ends after its first request: one event, no Vandra folder. The
// package number is still written, so the package check comes before the switch is honoured.
TEST_F(Fixture, UpdateOffEndsAtOnceAndWritesNoResources) {
    SetUpDevice(PlatformKind::Android);
    server->SetUpdateSwitch("0");
    UpdateWorld w(device, server.Url());
    ASSERT_TRUE(w.RunToCompletion());
    EXPECT_FALSE(w.version->IsUpdate());
    EXPECT_EQ(w.Names(), std::vector<std::string>{VersionEvent::DOWNLOAD_COMPLETION});
    EXPECT_FALSE(fs::exists(device.P("Vandra")));
    EXPECT_EQ(server->Requests().size(), 1u);
    EXPECT_EQ(ReadFile(device.P("PackageNumber.txt")), "4");
}

// The device remembers package 3 while the shipped one is 4, so its resources have to go before
// the new ones are unpacked.
TEST_F(Fixture, NewPackageThrowsAwayTheOldResourcesFirst) {
    SetUpDevice(PlatformKind::Other);
    WriteFile(device.P("PackageNumber.txt"), "3");
    // The mark says the old package was already unpacked. Were it to survive, the new archive
    // would be taken for unpacked as well.
    WriteFile(device.P("UnpackMark.txt"), "2000");
    WriteFile(device.P("PlatformNumber.txt"), "old platform");
    WriteFile(device.P("Vandra/stale.txt"), "from package 3");
    // Higher than the shipped 100 on purpose: the final "100" shows that the old record was
    // dropped and not kept as the newer of the two.
    WriteFile(device.P("Vandra/VersionNumber.txt"), "150");
    UpdateWorld w(device, server.Url());
    ASSERT_TRUE(w.RunToCompletion());
    EXPECT_TRUE(w.version->isOldPackage);
    EXPECT_FALSE(fs::exists(device.P("Vandra/stale.txt")));
    EXPECT_EQ(ReadFile(device.P("Vandra/a.txt")), "new package");
    EXPECT_EQ(ReadFile(device.P("Vandra/VersionNumber.txt")), "100");
    EXPECT_EQ(ReadFile(device.P("PlatformNumber.txt")), "7");
    EXPECT_EQ(ReadFile(device.P("PackageNumber.txt")), "4");
}

// A kill after an archive's version record landed but before the archive went: the next
// start removes archives of applied versions and keeps those of later ones (to resume).
TEST_F(Fixture, ArchivesOfAppliedVersionsLeftByAKillGoAtTheNextStart) {
    SetUpDevice(PlatformKind::Other);
    // The same number as the shipped package, so the device's resources are not thrown away and
    // the archives stay for the check under test.
    WriteFile(device.P("PackageNumber.txt"), "4");
    WriteFile(device.P("UnpackMark.txt"), "2000");
    WriteFile(device.P("Vandra/VersionNumber.txt"), "101");
    // The server offers 101 too, yet the device has it applied, so the archive is deleted and not
    // fetched again.
    std::string v101 = PackVersion(server.Versions(), 101, {{"VersionNumber.txt", "101"}});
    fs::copy_file(server.Versions() / v101, device.P(v101));
    WriteFile(device.P("100_12_old.upk"), "older");
    // Version 103 is above the applied 101, and the 19 bytes on disk are fewer than the 40 in the
    // name, as after a broken download.
    WriteFile(device.P("103_40_res.upk"), "half of a later one");
    // It begins with 101, but "notes.upk" stands where the size should be, so the name does not
    // fit number_size_name and the file is left alone.
    WriteFile(device.P("101_notes.upk"), "not an archive name");
    UpdateWorld w(device, server.Url());
    ASSERT_TRUE(w.RunToCompletion());
    EXPECT_FALSE(fs::exists(device.P(v101)));
    EXPECT_FALSE(fs::exists(device.P("100_12_old.upk")));
    EXPECT_TRUE(fs::exists(device.P("103_40_res.upk")));
    EXPECT_TRUE(fs::exists(device.P("101_notes.upk")));
    EXPECT_TRUE(w.log.Contains("removed the archive " + v101 + " left behind (version 101 is applied)"));
    EXPECT_TRUE(server.Archives().empty());
}

// The editor sends 9999 in place of the shipped 7 and does not unpack the shipped archive, yet it
// still writes the unpack mark.
TEST_F(Fixture, EditorSendsItsFixedPlatformAndUnpacksNothingShipped) {
    SetUpDevice(PlatformKind::Editor);
    UpdateWorld w(device, server.Url());
    ASSERT_TRUE(w.RunToCompletion());
    EXPECT_EQ(server->Requests().at(0).form.at("platformNum"), "9999");
    EXPECT_FALSE(fs::exists(device.P("PackageNumber.txt")));  // the package check is skipped
    EXPECT_EQ(w.Count(VersionEvent::UNPACC_SIZE), 0u);
    EXPECT_EQ(ReadFile(device.P("UnpackMark.txt")), "2000");
}

TEST_F(Fixture, ServerRequestsAreRetriedUntilTheyAnswer) {
    SetUpDevice(PlatformKind::Other);
    // The first two requests fail, which puts both failures on update.php, the first address the
    // check asks.
    server->GetFaults().failNext = 2;
    UpdateWorld w(device, server.Url());
    ASSERT_TRUE(w.RunToCompletion());
    // Two lines do not mean one for each failure. The recovery test further down has four failures
    // and expects two lines as well: the first report, and the closing one with the count.
    EXPECT_EQ(w.log.Count("路径无法加载 = " + server.Url() + "update.php?version=&v="), 2u);
    EXPECT_EQ(ReadFile(device.P("Vandra/a.txt")), "new package");
}

TEST_F(Fixture, MalformedShippedArchiveStopsBeforeWritingAnything) {
    SetUpDevice(PlatformKind::Other);
    // The first entry is well formed and the second climbs out of the folder. The 5 and 8 are the
    // lengths of the two names. Because the good entry comes first, an unpacker that checked
    // entries while writing them would already have created a.txt.
    device.Ship({{"GameAssets.upk", ArchiveBytes(2).Entry(0, 0, 1, 5, "a.txt").Entry(1, 0, 1, 8, "../x.txt").Data(4)}});
    UpdateWorld w(device, server.Url());
    // Started directly and awaited through the error text, since a refused archive never leads to
    // the completion event.
    w.version->CheckUpdateResource();
    ASSERT_TRUE(w.RunUntil([&] { return w.log.Contains(vandra::engine::LogLevel::Error, "\"..\" in path"); }));
    // The condition is never true, so this just lets 20 more frames pass; an event or file that
    // came late would show in the checks below.
    w.RunUntil([] { return false; }, 20);
    EXPECT_EQ(w.Count(VersionEvent::VERSION_UPDATE), 0u);
    EXPECT_EQ(w.Count(VersionEvent::UNPACC_COMPLETION), 0u);
    EXPECT_EQ(w.Count(VersionEvent::UNPACC_SIZE), 0u);
    EXPECT_FALSE(fs::exists(device.P("GameAssets.upk")));  // the copy goes; the next start copies it again
    EXPECT_FALSE(fs::exists(device.P("Vandra/a.txt")));
    EXPECT_FALSE(fs::exists(device.P("x.txt")));
    // Without the mark the next start tries the shipped archive again.
    EXPECT_FALSE(fs::exists(device.P("UnpackMark.txt")));
}

// iOS asks "dateCheck.php" about the package's time stamp before anything else.
struct SdkCase {
    // Doubles as the test instance's name.
    const char* name;
    const char* stamp;  // nullptr: no stamp file
    const char* answer;
    // False for a missing stamp, a blank one and "9999"; those three keep the SDK on without
    // asking.
    bool dateCheckAsked;
    bool hasSDK;
    // Expected sorn_isTishen. In the table it is true for a stamp starting with "sorn", in any
    // case, when the answer is something other than ok.
    bool tishen;
    // Equals hasSDK && !tishen in each row: the version list is asked for when hot update is on
    // and review mode is off.
    bool listAsked;
};

// WithParamInterface and not TestWithParam, because Fixture already derives from ::testing::Test
// and a second Test base would make the class ambiguous.
class IosSdkCheck : public Fixture, public ::testing::WithParamInterface<SdkCase> {};

TEST_P(IosSdkCheck, DecidesTheSdkModeAndReviewMode) {
    const SdkCase& c = GetParam();
    SetUpDevice(PlatformKind::IPhone);
    // A null stamp ships no file at all, which is a different case from the row that ships a blank
    // one.
    if (c.stamp) device.Ship({{"TimeStamp.txt", c.stamp}});
    // Placed for every row, but it reaches the device through the folder copy that runs when the
    // SDK is off.
    WriteFile(dir / "app/Raw/Vandra/lua/main.lua", "shipped");
    server->SetDateCheck(c.answer);
    UpdateWorld w(device, server.Url());
    ASSERT_TRUE(w.RunToCompletion());
    EXPECT_EQ(server->CountRequests("/dateCheck.php"), c.dateCheckAsked ? 1u : 0u);
    if (c.dateCheckAsked) {
        // First in the list, as this question precedes all others. The field is spelt "timStamp"
        // in the request and has to stay so here.
        EXPECT_EQ(server->Requests()[0].form.at("timStamp"), c.stamp);
    }
    EXPECT_EQ(w.version->HasSDK(), c.hasSDK);
    EXPECT_EQ(w.version->sorn_isTishen, c.tishen);
    EXPECT_EQ(server->CountRequests("/versions/version.php"), c.listAsked ? 1u : 0u);
    if (!c.hasSDK) {
        // Hot update off on iOS: the shipped folder is copied instead.
        EXPECT_EQ(server->CountRequests("/update.php"), 0u);
        EXPECT_EQ(ReadFile(device.P("Vandra/lua/main.lua")), "shipped");
        // The folder copy reports its end with the same event as an unpacked archive, once for the
        // whole folder.
        EXPECT_EQ(w.Count(VersionEvent::UNPACC_COMPLETION), 1u);
    }
}

// Case decides for ordinary stamps: "OK" keeps the SDK on, while "ok" switches it off. For stamps
// beginning with "sorn" a lower-case "ok" is accepted, and another answer turns on review mode
// instead of switching the SDK off.
INSTANTIATE_TEST_SUITE_P(
    Cases, IosSdkCheck,
    ::testing::Values(SdkCase{"NoStampFile", nullptr, "OK", false, true, false, true},
                      SdkCase{"Stamp9999", "9999", "no", false, true, false, true},
                      SdkCase{"EmptyStamp", " ", "no", false, true, false, true},
                      SdkCase{"ReviewStampOk", "SORN_0102", "ok", true, true, false, true},
                      SdkCase{"ReviewStampOtherAnswer", "sorn_0102", "later", true, true, true, false},
                      SdkCase{"StampOK", "20240101", "OK", true, true, false, true},
                      SdkCase{"StampLowerOkSwitchesSdkOff", "20240101", "ok", true, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// No time stamp is shipped, so the SDK stays on and it is the update switch at "0" that leads to
// the folder copy.
TEST_F(Fixture, IosShippedFolderCopySkipsMetaFilesAndKeepsPresentOnes) {
    SetUpDevice(PlatformKind::IPhone);
    server->SetUpdateSwitch("0");
    // Makes 65 files, f100.txt to f164.txt. With sub/deep.txt that is 66 copies, enough to pass
    // the pauses at 30 and 60 but not to reach one at 90.
    for (int i = 0; i < 65; ++i) WriteFile(dir / ("app/Raw/Vandra/f" + std::to_string(100 + i) + ".txt"), "x");
    WriteFile(dir / "app/Raw/Vandra/sub/deep.txt", "deep");
    WriteFile(dir / "app/Raw/Vandra/sub/deep.txt.meta", "meta");
    WriteFile(dir / "app/Raw/Vandra/AssetBundles.manifest", "manifest");
    UpdateWorld w(device, server.Url());
    w.version->CheckUpdateResource();
    ASSERT_TRUE(w.RunUntilEvent(VersionEvent::DOWNLOAD_COMPLETION));
    EXPECT_EQ(ReadFile(device.P("Vandra/sub/deep.txt")), "deep");
    EXPECT_FALSE(fs::exists(device.P("Vandra/sub/deep.txt.meta")));
    EXPECT_FALSE(fs::exists(device.P("Vandra/AssetBundles.manifest")));
    // 65 + 1 = 66: the .meta file and the manifest are not copied and do not count as progress
    // either.
    EXPECT_EQ(w.Count(VersionEvent::UNPACC_PROGRESS), 66u);
    // One frame's pause before copy 30 and before copy 60.
    auto& s = w.seen;
    // Two pauses put the last event but one exactly two frames after the first, with all other
    // copies sharing their frames.
    EXPECT_EQ(s.front().frame + 2, s[s.size() - 2].frame);
    EXPECT_EQ(ReadFile(device.P("UnpackMark.txt")), "2000");
    EXPECT_EQ(ReadFile(device.P("PackageNumber.txt")), "4");
}

}  // namespace

namespace {

// The address and the fault are functions because the table is built before any test runs, while
// each test makes its own Server and learns its address then.
struct ServerFault {
    const char* name;
    std::function<std::string(Server&)> url;  // the update server address the device uses
    // Applied before the UpdateWorld is made, so the very first request already meets it.
    std::function<void(Server&)> fault;
    // Text that must appear in an error line: the reason, as far as it is the same on every
    // machine.
    const char* cause;
};

class UnreachableServer : public ::testing::TestWithParam<ServerFault> {};

// Each failure says what and why, once, then only counts; a start that keeps waiting says so.
TEST_P(UnreachableServer, IsLoggedOnceWithItsCauseThenCounted) {
    TempDir dir;
    Server server;
    Device device;
    device.root = dir.Path();
    // No GameAssets.upk is needed: the check stays at update.php, which comes before unpacking.
    device.Ship({{"PackageNumber.txt", "3"}, {"PlatformNumber.txt", "7"}, {"VersionTypeTxt.txt", ""}});
    GetParam().fault(server);
    UpdateWorld w(device, GetParam().url(server));
    // Not RunToCompletion, since with these faults the check keeps waiting and no completion
    // comes.
    w.version->CheckUpdateResource();
    // Until the tenth failed attempt (half a second apart) and the notice after five seconds,
    // however many frames each attempt takes; then some more frames.
    ASSERT_TRUE(w.RunUntil(
        [&] { return w.log.Contains("(10 times so far)") && w.log.Contains("still waiting for the update server"); }));
    // Extra frames after both messages, so that a line logged once per attempt or per frame would
    // raise the counts below.
    w.RunUntil([] { return false; }, 30);
    EXPECT_EQ(w.log.Count("路径无法加载 = "), 2u) << "the first failure, then the count at 10";
    EXPECT_TRUE(w.log.Contains(vandra::engine::LogLevel::Error, std::string("update.php?version=&v=")));
    EXPECT_TRUE(w.log.Contains(vandra::engine::LogLevel::Error, GetParam().cause));
    EXPECT_TRUE(w.log.Contains(vandra::engine::LogLevel::Error, "(10 times so far)"));
    // The notice comes once for the whole wait and is not repeated with later attempts.
    EXPECT_EQ(w.log.Count("still waiting for the update server"), 1u);
}

// Starts a server to obtain a port, stops it and returns the number, so that a connection to it
// finds no listener.
int ClosedPort() {
    devserver::DevServer other(devserver::Settings{});
    int port = other.Start();
    other.Stop();
    return port;
}

// 1000 failures are far more than the ten attempts the test waits for, so the server does not
// recover midway. The "Down" case checks just the host part, as the connection error's wording is
// not fixed.
INSTANTIATE_TEST_SUITE_P(
    Causes, UnreachableServer,
    ::testing::Values(ServerFault{"Http500", [](Server& s) { return s.Url(); },
                                  [](Server& s) { s->GetFaults().failNext = 1000; }, "(HTTP 500, host 127.0.0.1:"},
                      ServerFault{"Down",
                                  [](Server&) { return "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/"; },
                                  [](Server&) {}, ", host 127.0.0.1:"},
                      ServerFault{"AddressUnset", [](Server&) { return std::string(); }, [](Server&) {},
                                  "(build.update_server is not set)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Four failures and then an answer. The first failure and the closing warning make two lines; the
// failures between them are counted silently. The switch at "0" ends the check as soon as the
// server answers.
TEST(UnreachableServerRecovery, TheEndOfARunOfFailuresSaysHowLongItWas) {
    TempDir dir;
    Server server;
    Device device;
    device.root = dir.Path();
    device.Ship({{"PackageNumber.txt", "3"}, {"PlatformNumber.txt", "7"}, {"VersionTypeTxt.txt", ""}});
    server->SetUpdateSwitch("0");
    server->GetFaults().failNext = 4;
    UpdateWorld w(device, server.Url());
    ASSERT_TRUE(w.RunToCompletion());
    EXPECT_EQ(w.log.Count("路径无法加载 = "), 2u);
    EXPECT_TRUE(w.log.Contains(vandra::engine::LogLevel::Warning, "(4 times in all)"));
}

}  // namespace

namespace {

// The three texts differ in "0 ms" and "11 ms" alone. Compared letter by letter they would be
// three separate failures with three lines; here they make one line, and Success reports the run
// of 3 as a warning.
TEST(FailureLogRepeats, TextsThatDifferOnlyInHowLongTheTryTookAreOneFailure) {
    vandra::engine::LogCapture log;
    vandra::update::FailureLog f;
    f.Failure("x (Failed to connect to h port 1 after 0 ms: Couldn't connect)");
    f.Failure("x (Failed to connect to h port 1 after 11 ms: Couldn't connect)");
    f.Failure("x (Failed to connect to h port 1 after 0 ms: Couldn't connect)");
    EXPECT_EQ(log.Lines().size(), 1u);
    f.Success();
    EXPECT_TRUE(log.Contains(vandra::engine::LogLevel::Warning, "(3 times in all)"));
}

}  // namespace
