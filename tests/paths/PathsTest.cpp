/*
 * Checks the paths and URLs that Utility and VersionConst build, and the file access that rests on
 * them. A test first puts a platform kind and folder roots, or a server setting, into the
 * fixture's Runtime. It then calls static helpers that are handed no runtime, so the setting has
 * to come before the call that reads it. Results are compared as exact strings, except for the
 * changing part of a server URL, which is checked by shape and range.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "engine/Runtime.h"
#include "support/TempDir.h"
#include "paths/Utility.h"
#include "paths/VersionConst.h"

using namespace vandra::paths;

namespace {

class PathsTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    vandra::engine::Runtime rt;
    // Gives each root its own letter, so an expected string shows which root the helper chose:
    // "/p/Vandra/" comes from the persistent folder and "/s/" from the streaming one. Call it
    // before overriding a single root, since it overwrites all three.
    void Device(vandra::engine::PlatformKind kind) {
        auto& p = rt.GetPlatform();
        p.kind = kind;
        p.persistentDataPath = "/p";
        p.streamingAssetsPath = "/s";
        p.dataPath = "/d";
    }
};

struct ContentCase {
    vandra::engine::PlatformKind kind;
    const char* content;
    const char* localFiles;
    const char* localData;
};

class ContentPathTest : public PathsTest, public ::testing::WithParamInterface<ContentCase> {};

}  // namespace

TEST_P(ContentPathTest, ShippedAndLocalFoldersPerPlatform) {
    Device(GetParam().kind);
    EXPECT_EQ(VersionConst::AppContentPath(), GetParam().content);
    // The file name is appended with no separator, so the content path has to end in a slash
    // itself.
    EXPECT_EQ(VersionConst::InPackageNumberFile(), std::string(GetParam().content) + "PackageNumber.txt");
    EXPECT_EQ(Utility::GetLocalFilePath(), GetParam().localFiles);
    EXPECT_EQ(Utility::LocalDataPath(), GetParam().localData);
}

INSTANTIATE_TEST_SUITE_P(Platforms, ContentPathTest,
                         ::testing::Values(ContentCase{vandra::engine::PlatformKind::Android, "jar:file:///d!/assets/",
                                                       "/p/Vandra/assetbundles/", "/p/Vandra/"},
                                           ContentCase{vandra::engine::PlatformKind::IPhone, "/d/Raw/",
                                                       "/p/Vandra/assetbundles/", "/p/Vandra/"},
                                           ContentCase{vandra::engine::PlatformKind::Editor, "/s/",
                                                       "/d/StreamingGameAssets/assetbundles/", "/s/"},
                                           ContentCase{vandra::engine::PlatformKind::Other, "/s/",
                                                       "/d/StreamingGameAssets/assetbundles/", "/s/"}));

TEST_F(PathsTest, DeviceFilesLiveUnderThePersistentFolder) {
    Device(vandra::engine::PlatformKind::Other);
    EXPECT_EQ(VersionConst::InUnpackDirectory(), "/p/Vandra");
    EXPECT_EQ(VersionConst::VersionNumberFilePath(), "/p/Vandra/VersionNumber.txt");
    EXPECT_EQ(VersionConst::OutUnpackFile(), "/p/GameAssets.upk");
    EXPECT_EQ(VersionConst::UnpackMarkPath(), "/p/UnpackMark.txt");
    EXPECT_EQ(VersionConst::AssestBundleNameFilePath(), "/p/Vandra/AssestBundleNameFile.txt");
    EXPECT_EQ(Utility::ProtoPath(), "/d/Vandra/lua/game/proto/");
    EXPECT_EQ(Utility::GetFilePath(), "file:////d/StreamingGameAssets/assetbundles/");
    // Same runtime, new kind: the results must change at once, so the helpers cannot keep a path
    // from the earlier calls.
    Device(vandra::engine::PlatformKind::IPhone);
    EXPECT_EQ(Utility::GetFilePath(), "file:///p/Vandra/assetbundles/");
    EXPECT_EQ(Utility::ProtoPath(), "/p/Vandra/lua/game/proto/");
}

TEST_F(PathsTest, EditorDataFolderWithBackslashesGivesForwardSlashes) {
    Device(vandra::engine::PlatformKind::Editor);
    rt.GetPlatform().dataPath = "C:\\Games\\Vandra\\Data";
    EXPECT_EQ(Utility::GetLocalFilePath(), "C:/Games/Vandra/Data/StreamingGameAssets/assetbundles/");
}

TEST_F(PathsTest, ServerPathsCarryAFreshCacheBuster) {
    rt.GetSettings().Set("build.update_server", "http://127.0.0.1:9/up");
    std::string a = VersionConst::ToServerPath("update.php");
    std::string b = VersionConst::ToServerPath("update.php");
    EXPECT_NE(a, b);
    std::regex shape(R"(http://127\.0\.0\.1:9/up/update\.php\?version=&v=[0-9.]+(E\+0[0-9])?)");
    EXPECT_TRUE(std::regex_match(a, shape)) << a;
    for (int i = 0; i < 200; ++i) {
        std::string v = VersionConst::CacheBuster();
        double n = std::stod(v);
        EXPECT_TRUE(n >= 0 && n <= 1e8) << v;
        // find gives npos when there is no exponent, and min turns that into the length so the
        // range stays inside the string. Only mantissa digits count: 1.234567E+07 has seven and
        // passes.
        auto digits = std::count_if(v.begin(), v.begin() + std::min(v.find('E'), v.size()), ::isdigit);
        EXPECT_LE(digits, 7) << v;
    }
}

TEST_F(PathsTest, ScriptFilesStayInThePersistentFolder) {
    Device(vandra::engine::PlatformKind::Other);
    // Replaces the "/p" from Device with a real temporary folder, because this test writes to
    // disk.
    rt.GetPlatform().persistentDataPath = dir.path();
    EXPECT_EQ(Utility::ReadFile("nothing.txt"), "");
    EXPECT_FALSE(std::filesystem::exists(dir / "nothing.txt"));
    Utility::WriteFile("note.txt", "one");
    Utility::WriteFile("note.txt", "two");
    EXPECT_EQ(Utility::ReadFile("note.txt"), "two");
    EXPECT_THROW(Utility::WriteFile("../escape.txt", "x"), std::invalid_argument);
    EXPECT_THROW(Utility::WriteFile("/etc/escape.txt", "x"), std::invalid_argument);
    // A read that climbs out of the folder gives an empty string, like a missing file, where the
    // writes above throw.
    EXPECT_EQ(Utility::ReadFile("../../etc/passwd"), "");
    EXPECT_TRUE(Utility::IsExistFileFullPath(dir / "note.txt"));
}
