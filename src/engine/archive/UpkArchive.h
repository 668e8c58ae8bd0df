#pragma once
// Reader of the ".upk" resource archive: a count, an index of entries, and the raw
// file data. Every field of the index is checked against the archive before anything
// is trusted, so a damaged or hostile archive fails with a clear UpkError instead of
// writing outside the target folder or inventing bytes.
//
//   offset 0: int32 count
//   then count entries: int32 id, int32 startPos, int32 size, int32 pathLength, path bytes
//   file data anywhere after the index (all integers little-endian, signed); no two
//   files share a byte
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vandra::engine {
class FileSync;
}

namespace vandra::engine::archive {

// The archive itself is malformed (as opposed to an I/O failure while reading it).
class UpkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct UpkEntry {
    int32_t id = 0;
    int32_t startPos = 0;
    int32_t size = 0;
    int32_t pathLength = 0;
    std::string filePath;
};

class UpkArchive {
public:
    // Opens the archive and reads and checks its whole index. Throws UpkError for a
    // malformed archive and std::system_error when the file cannot be read.
    explicit UpkArchive(const std::filesystem::path& file);
    ~UpkArchive();
    UpkArchive(UpkArchive&& o) noexcept;
    UpkArchive& operator=(UpkArchive&&) = delete;
    UpkArchive(const UpkArchive&) = delete;
    UpkArchive& operator=(const UpkArchive&) = delete;

    const std::vector<UpkEntry>& Entries() const { return entries_; }
    int64_t TotalSize() const { return totalSize_; }
    int64_t FileSize() const { return fileSize_; }
    const std::filesystem::path& Path() const { return path_; }

    // Reads n bytes of an entry's data from offset within the entry. Every entry's data
    // was checked to lie inside the archive, so a short read is an I/O error (thrown).
    void Read(const UpkEntry& e, int64_t offset, void* buffer, size_t n) const;

    // Copies the whole data of an entry into the open file descriptor outFd at its
    // current position. Throws std::system_error on a read or write failure.
    void CopyTo(const UpkEntry& e, int outFd) const;
    // The same for n bytes of the entry's data from offset from.
    void CopyRange(const UpkEntry& e, int64_t from, int64_t n, int outFd) const;

    // Writes one entry a piece at a time, so a large file can be spread over frames; Extract
    // in steps. Nothing shows at the target until Finish; a writer dropped before that
    // leaves nothing behind.
    class FileWriter {
    public:
        FileWriter(const UpkArchive& archive, const UpkEntry& e, const std::filesystem::path& targetFolder,
                   FileSync* sync = nullptr);
        ~FileWriter();
        FileWriter(const FileWriter&) = delete;
        FileWriter& operator=(const FileWriter&) = delete;
        // Copies at most maxBytes more; true once all of the entry's data is written.
        bool Step(int64_t maxBytes);
        // Gives the file its name, replacing an old one atomically. Returns the entry's size.
        int64_t Finish();

    private:
        const UpkArchive& archive_;
        const UpkEntry& entry_;
        FileSync* sync_;
        std::filesystem::path target_, tmp_;
        int out_ = -1;
        bool unnamed_ = false, named_ = false;
        int64_t done_ = 0;
    };

    // Writes one entry to targetFolder / its path: creates the folders, refuses a folder
    // that resolves outside targetFolder (a planted symlink), and replaces any existing
    // file atomically, so a kill leaves the old file or the new one, never a torn one.
    // A folder entry (a path ending in "/", no data) only creates its folder.
    // Returns the number of bytes written. Throws std::system_error (ENOSPC for a full
    // disk) or UpkError; on failure nothing at the target has changed. With sync, the
    // written file and its folders are handed to it to be flushed to the device.
    int64_t Extract(const UpkEntry& e, const std::filesystem::path& targetFolder, FileSync* sync = nullptr) const;

    // "" when every entry can be written under targetFolder as it stands; otherwise what is
    // in the way (a folder where a file goes, a file where a folder goes). Checked before
    // anything is written, so such an archive changes nothing.
    std::string FindConflict(const std::filesystem::path& targetFolder) const;

    // Empty when the path is a plain relative path that stays inside its target folder;
    // otherwise the reason it is refused. ".." is refused as a segment ("icon..png" is fine);
    // empty and "." segments are harmless and dropped when the file is written.
    static std::string CheckEntryPath(std::string_view path);
    // The path with empty and "." segments dropped: "a//./b" -> "a/b", "dir/" -> "dir".
    static std::string NormalPath(std::string_view path);
    static bool IsFolderEntry(const UpkEntry& e);
    // Text safe for a log line or a message: NUL and control bytes written as escapes.
    static std::string Printable(std::string_view text);

    void Close();
    // Gives up the open file: the caller closes it (after deleting a large archive, the
    // close is what frees its blocks, which can take a while).
    int ReleaseFile() { return std::exchange(fd_, -1); }

private:
    void CheckNames() const;
    void CheckRanges(int64_t indexEnd) const;

    std::filesystem::path path_;
    int fd_ = -1;
    int64_t fileSize_ = 0;
    int64_t totalSize_ = 0;
    std::vector<UpkEntry> entries_;
    mutable std::unordered_set<std::string> safeFolders_;  // folders already checked
    mutable std::vector<char> copyBuffer_;
};

}  // namespace vandra::engine::archive
