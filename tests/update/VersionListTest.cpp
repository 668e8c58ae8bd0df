// The version list: records, the library's filter and order, and the parse of the
// server's text.
#include <gtest/gtest.h>

#include "UpdateWorld.h"
#include "update/VersionLibrary.h"

using namespace updatetest;
using vandra::update::VersionInfo;
using vandra::update::VersionLibrary;

TEST(VersionLibrary, KeepsOnlyNewerVersionsSortedOldestFirst) {
    VersionLibrary lib;
    // Set before adding, because AddVersionInfo compares each record with this number.
    lib.SetVersionNumber(105);
    for (int v : {108, 104, 106, 105, 107}) lib.AddVersionInfo(VersionInfo("10", std::to_string(v), "p", "n"));
    lib.SortVersionInfo();
    std::vector<int> got;
    for (auto& v : lib.GetVersionFileArray()) got.push_back(v.VersionNum());
    EXPECT_EQ(got, (std::vector<int>{106, 107, 108}));
    // Three kept records of 10 bytes each; the refused 104 and 105 add nothing.
    EXPECT_EQ(lib.GetFileSize(), 30);

    VersionLibrary sizes;
    sizes.AddVersionInfo(VersionInfo("3000000", "1", "", ""));
    sizes.AddVersionInfo(VersionInfo("2000000", "2", "", ""));
    EXPECT_EQ(sizes.GetFileSize(), 5000000);
    // Clearing has to reset the running total along with the records.
    sizes.ClearVersinInfoList();
    EXPECT_TRUE(sizes.IsEmptyArray());
    EXPECT_EQ(sizes.GetFileSize(), 0);
}

// The whole text must be a number: "2048.upk" gives 0 and not 2048, and 99999999999, too large for
// a 32-bit int, gives 0 as well.
TEST(VersionInfo, NumbersThatAreNotNumbersCountAsZero) {
    for (auto [text, n] : std::vector<std::pair<const char*, int>>{
             {"42", 42}, {"-3", -3}, {"2048.upk", 0}, {"", 0}, {"abc", 0}, {"99999999999", 0}})
        EXPECT_EQ(VersionInfo::ToNumber(text), n) << text;
}

TEST(VersionListParse, ReadsTheServersText) {
    TempDir dir;
    Device device;
    device.root = dir.Path();
    // The address is never contacted, since the parser is called directly.
    UpdateWorld w(device, "http://127.0.0.1:1/");
    w.version->networkPath = "http://cdn.example/v";
    w.version->versionLib->SetVersionNumber(100);
    // Spaces around entries are dropped. "list.php", "solo" and the empty entry are no archives,
    // and 99 is older than 100, which leaves 105, 106 and 107.
    w.version->ParseVersionList(" 105_900_a.upk # 106_700_b.upk#107_2048.upk#list.php#solo##99_1_old.upk#");
    auto list = w.version->versionLib->GetVersionFileArray();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].VersionNum(), 105);
    EXPECT_EQ(list[0].Size(), 900);
    EXPECT_EQ(list[0].VersionName(), "105_900_a.upk");
    // The path is networkPath, a slash and the trimmed name.
    EXPECT_EQ(list[0].VersionPath(), "http://cdn.example/v/105_900_a.upk");
    EXPECT_EQ(list[2].VersionNum(), 107);
    EXPECT_EQ(list[2].Size(), 0);  // "2048.upk" is no number
    EXPECT_EQ(w.Count(vandra::update::VersionEvent::VERSION_UPDATE), 1u);
}
