// The ".upk" archive code shared by the shell and tools/upk: round trips, and every way a
// damaged or hostile index must be refused before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/archive/UpkArchive.h"
#include "engine/archive/UpkWriter.h"
#include "UpdateTestSupport.h"

namespace fs = std::filesystem;
using updatetest::ArchiveBytes;
using updatetest::ReadFile;
using updatetest::TempDir;
using updatetest::WriteFile;
using vandra::engine::archive::UpkArchive;
using vandra::engine::archive::UpkError;

TEST(UpkArchive, PackListUnpackRoundTrip) {
    TempDir dir;
    WriteFile(dir / "src/top.txt", "top");
    WriteFile(dir / "src/lua/game/x.bytes", std::string(2500, 'x'));
    WriteFile(dir / "src/empty.bin", "");
    vandra::engine::archive::UpkWriter::Pack(dir / "src", dir / "a.upk");

    UpkArchive a(dir / "a.upk");
    ASSERT_EQ(a.Entries().size(), 3u);
    // Entries are expected in path order, not in the order the files were made: empty.bin,
    // lua/game/x.bytes, top.txt. Their 0, 2500 and 3 bytes give the total of 2503.
    EXPECT_EQ(a.Entries()[0].filePath, "empty.bin");
    EXPECT_EQ(a.Entries()[1].filePath, "lua/game/x.bytes");
    EXPECT_EQ(a.TotalSize(), 2503);
    // ArchiveSize works the length out from the folder listing alone. Archive names that carry the
    // size can be built from it before anything is written, so the two must agree to the byte.
    EXPECT_EQ(a.FileSize(), vandra::engine::archive::UpkWriter::ArchiveSize(
                                vandra::engine::archive::UpkWriter::ListFolder(dir / "src")));

    // A file already at the target is replaced, not appended to.
    WriteFile(dir / "out/top.txt", std::string(100, 'o'));
    for (const auto& e : a.Entries()) a.Extract(e, dir / "out");
    EXPECT_EQ(ReadFile(dir / "out/top.txt"), "top");
    EXPECT_EQ(ReadFile(dir / "out/lua/game/x.bytes"), std::string(2500, 'x'));
    EXPECT_TRUE(fs::exists(dir / "out/empty.bin"));
    // No .vandra-part file may stay beside a finished one.
    EXPECT_FALSE(fs::exists(dir / "out/top.txt.vandra-part"));
}

struct BadIndex {
    const char* name;
    // All rows but TooShort build this through ArchiveBytes, whose conversion operator yields the
    // string. The TooShort literal ends at its NUL when converted, so it is a single byte, less
    // than the 4 of the count.
    std::string bytes;
    // Only part of the error text, but enough to show that the intended check fired. In
    // OverlapInAnyOrder the index ends at 4 + 3 * 21 = 67 and the files take bytes 71 to 74 (a),
    // 69 (b) and 70 to 71 (c): a and c share byte 71 though b stands between them in the table.
    const char* message;
};

class UpkBadIndex : public ::testing::TestWithParam<BadIndex> {};

TEST_P(UpkBadIndex, IsRefusedWithAClearError) {
    TempDir dir;
    WriteFile(dir / "bad.upk", GetParam().bytes);
    try {
        // The constructor alone has to throw. Nothing is extracted here, so a bad index is stopped
        // before a caller can reach an entry.
        UpkArchive a(dir / "bad.upk");
        FAIL() << "accepted";
    } catch (const UpkError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    }
}

// ArchiveBytes(count).Entry(id, start, size, pathLength, path) lays an index out by hand;
// Data(n) appends n bytes. An honest single entry "a.txt" of 3 bytes starts at 25.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpkBadIndex,
    ::testing::Values(
        BadIndex{"TooShort", "\x01\x00", "too short"},
        BadIndex{"NegativeCount", ArchiveBytes(-1).Data(40), "negative entry count"},
        BadIndex{"CountLargerThanArchive", ArchiveBytes(1000).Data(40), "larger than the archive can hold"},
        BadIndex{"EntryCutShort", ArchiveBytes(2).Entry(0, 0, 0, 20, std::string(20, 'a')).Data(10),
                 "runs past the end"},
        BadIndex{"NegativeOffset", ArchiveBytes(1).Entry(0, -5, 3, 5, "a.txt").Data(3), "negative offset"},
        BadIndex{"NegativeSize", ArchiveBytes(1).Entry(0, 25, -3, 5, "a.txt").Data(3), "negative size"},
        BadIndex{"NegativePathLength", ArchiveBytes(1).Entry(0, 25, 3, -5, "a.txt").Data(3), "negative path length"},
        BadIndex{"PathLongerThanArchive", ArchiveBytes(1).Entry(0, 25, 3, 9000, "a.txt").Data(3),
                 "larger than the archive"},
        BadIndex{"DataPastEnd", ArchiveBytes(1).Entry(0, 25, 30, 5, "a.txt").Data(3), "data runs past the end"},
        BadIndex{"DuplicateId", ArchiveBytes(2).Entry(7, 46, 1, 5, "a.txt").Entry(7, 46, 1, 5, "b.txt").Data(1),
                 "duplicate id 7"},
        BadIndex{"Absolute", ArchiveBytes(1).Entry(0, 25, 3, 5, "/etcx").Data(3), "absolute path"},
        BadIndex{"DotDot", ArchiveBytes(1).Entry(0, 28, 3, 8, "../a.txt").Data(3), "\"..\" in path"},
        BadIndex{"DotDotInside", ArchiveBytes(1).Entry(0, 30, 3, 10, "lua/../../x").Data(3), "\"..\" in path"},
        BadIndex{"Backslash", ArchiveBytes(1).Entry(0, 26, 3, 6, "a\\b.tx").Data(3), "backslash"},
        BadIndex{"DriveLetter", ArchiveBytes(1).Entry(0, 26, 3, 6, "C:a.tx").Data(3), "drive letter"},
        BadIndex{"EmptyPath", ArchiveBytes(1).Entry(0, 20, 3, 0, "").Data(3), "empty path"},
        BadIndex{"OnlySlashes", ArchiveBytes(1).Entry(0, 23, 0, 3, "/./").Data(0), "absolute path"},
        BadIndex{"NamesNothing", ArchiveBytes(1).Entry(0, 22, 0, 2, "./").Data(0), "path names nothing"},
        // The name is shown whole, its NUL byte escaped, not cut there.
        BadIndex{"NulByte", ArchiveBytes(1).Entry(0, 27, 3, 7, std::string("a\0b.txt", 7)).Data(3),
                 "entry 0 (a\\0b.txt): NUL byte in path"},
        BadIndex{"FolderEntryWithData", ArchiveBytes(1).Entry(0, 24, 3, 4, "lua/").Data(3), "a folder entry with data"},
        // "x" and "x/y" can never both be written: refused before anything is.
        BadIndex{"FileThenItsFolder", ArchiveBytes(2).Entry(0, 47, 1, 3, "lua").Entry(1, 47, 1, 8, "lua/a.lu").Data(1),
                 "entry 1 (lua/a.lu): lua is also a file of this archive (entry 0 (lua))"},
        // Each file's bytes lie after the index and are its own: entries sharing bytes would
        // unpack to far more than the archive holds.
        BadIndex{"DataInsideTheIndex", ArchiveBytes(1).Entry(0, 0, 4, 5, "a.txt").Data(3),
                 "entry 0 (a.txt): data at offset 0 lies inside the index (which ends at 25)"},
        BadIndex{"SameBytesTwice", ArchiveBytes(2).Entry(0, 46, 1, 5, "a.txt").Entry(1, 46, 1, 5, "b.txt").Data(1),
                 "entry 1 (b.txt): data overlaps that of entry 0 (a.txt)"},
        BadIndex{
            "OverlapInAnyOrder",
            ArchiveBytes(3).Entry(0, 71, 4, 5, "a.txt").Entry(1, 69, 1, 5, "b.txt").Entry(2, 70, 2, 5, "c.txt").Data(8),
            "entry 0 (a.txt): data overlaps that of entry 2 (c.txt)"},
        BadIndex{"FolderEntryOverAFile", ArchiveBytes(2).Entry(0, 41, 1, 3, "./a").Entry(1, 41, 0, 2, "a/").Data(1),
                 "entry 1 (a/): a is also a file of this archive"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpkArchive, ExtractRefusesAFolderThatLeadsOutOfTheTarget) {
    TempDir dir;
    fs::create_directories(dir / "outside");
    fs::create_directories(dir / "out");
    fs::create_directory_symlink(dir / "outside", dir / "out/lua");
    // The index itself is well formed (4 + 16 + 9 = 29) and the path has no "..", so opening
    // succeeds. Only Extract, which meets the link on disk, can refuse.
    WriteFile(dir / "a.upk", ArchiveBytes(1).Entry(0, 29, 3, 9, "lua/x.txt").Data(3));
    UpkArchive a(dir / "a.upk");
    EXPECT_THROW(a.Extract(a.Entries()[0], dir / "out"), UpkError);
    EXPECT_TRUE(fs::is_empty(dir / "outside"));
}

TEST(UpkWriter, StartsLargeFilesOnAPageAndTheyComeBackWhole) {
    TempDir dir;
    std::string big(3 << 19, '\0');  // 1.5 MiB
    // i * 13 alone repeats every 256 bytes and would make all 4096-byte pages alike. i / 4096
    // shifts each page by one more, so two neighbouring pages swapped by mistake change the
    // result.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 13 + i / 4096);
    WriteFile(dir / "src/a.txt", "small");
    WriteFile(dir / "src/big.bin", big);
    vandra::engine::archive::UpkWriter::Pack(dir / "src", dir / "a.upk");
    UpkArchive a(dir / "a.upk");
    // a.txt sorts first, so big.bin is entry 1. The index takes 4 + 21 + 23 = 48 bytes, so data
    // packed directly after it would miss the multiple of 4096; the writer has to leave a gap.
    EXPECT_EQ(a.Entries()[1].startPos % 4096, 0);
    EXPECT_EQ(a.FileSize(), vandra::engine::archive::UpkWriter::ArchiveSize(
                                vandra::engine::archive::UpkWriter::ListFolder(dir / "src")));
    for (const auto& e : a.Entries()) a.Extract(e, dir / "out");
    EXPECT_EQ(ReadFile(dir / "out/big.bin"), big);
    EXPECT_EQ(ReadFile(dir / "out/a.txt"), "small");
}

TEST(UpkWriter, RefusesNamesTheFormatCannotCarrySafely) {
    TempDir dir;
    // A backslash is an ordinary character in a POSIX file name, so such a file can exist there,
    // and this setup needs such a system. The reader refuses backslashes, so the writer stops
    // while listing, before an archive is begun.
    WriteFile(dir / "src/a\\b.txt", "x");
    EXPECT_THROW(vandra::engine::archive::UpkWriter::ListFolder(dir / "src"), std::runtime_error);
}

TEST(UpkArchive, DotsInsideNamesAndEmptySegmentsAreFine) {
    TempDir dir;
    // "icon..png" is a plain name; "a//b" and "./c" are a/b and c; "dir/" is a folder entry.
    std::vector<std::string> names = {"icon..png", "a//b.txt", "./c.txt", "dir/", "..x/y..", "v.."};
    ArchiveBytes bytes(static_cast<int32_t>(names.size()));
    int32_t start = 4;
    // Data starts right behind the index: 4 bytes for the count, 6 * 16 for the headers and 38 for
    // the names, 138 in all.
    for (auto& n : names) start += 16 + static_cast<int32_t>(n.size());
    int32_t files = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        bool folder = names[i].back() == '/';
        // A folder entry takes no bytes: dir/ gets offset 141 with size 0, and ..x/y.. after it
        // also starts at 141. The two do not count as overlapping, while a size of 1 would be
        // refused as a folder entry with data.
        bytes.Entry(static_cast<int32_t>(i), start + files, folder ? 0 : 1, static_cast<int32_t>(names[i].size()),
                    names[i]);
        if (!folder) ++files;  // each file its own byte
    }
    bytes.Data(static_cast<size_t>(files), 'k');
    WriteFile(dir / "ok.upk", bytes);
    UpkArchive a(dir / "ok.upk");
    EXPECT_EQ(a.FindConflict(dir / "out"), "");
    for (const auto& e : a.Entries()) a.Extract(e, dir / "out");
    // Looked up under the tidied names: a//b.txt lands at a/b.txt and ./c.txt at c.txt, while dots
    // within a longer segment stay as they are.
    for (const char* f : {"icon..png", "a/b.txt", "c.txt", "..x/y..", "v.."})
        EXPECT_EQ(ReadFile(dir / "out" / f), "k") << f;
    EXPECT_TRUE(fs::is_directory(dir / "out/dir"));
}

TEST(UpkArchive, NamesInTheWayOnDiskAreFoundBeforeAnythingIsWritten) {
    TempDir dir;
    WriteFile(dir / "src/a.txt", "a");
    WriteFile(dir / "src/lua/x.lua", "x");
    vandra::engine::archive::UpkWriter::Pack(dir / "src", dir / "a.upk");
    UpkArchive a(dir / "a.upk");

    fs::create_directories(dir / "folder/a.txt");  // a folder where a file goes
    EXPECT_NE(a.FindConflict(dir / "folder").find("folder/a.txt is a folder"), std::string::npos)
        << a.FindConflict(dir / "folder");
    // The archive holds lua/x.lua, so lua has to be a folder. An existing file of that name is
    // reported although no entry is called lua itself.
    WriteFile(dir / "file/lua", "old");  // a file where a folder goes
    EXPECT_NE(a.FindConflict(dir / "file").find("file/lua is a file, not a folder"), std::string::npos)
        << a.FindConflict(dir / "file");
    // A target that does not exist yet has nothing in the way, so callers can ask before creating
    // it.
    EXPECT_EQ(a.FindConflict(dir / "fresh"), "");
}
