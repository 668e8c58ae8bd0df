#pragma once
// Whole-file reads and writes. Writes are atomic: a kill at any moment leaves either the old
// or the new content. Failures throw std::runtime_error naming the path and the reason.
//
// Every atomic write goes through one fixed temporary name beside its target (TempPath), so
// an interrupted write leaves at most one such file per target: the next write of the same
// target replaces it, and RemoveLeftoverTemps clears them all at start-up.
#include <cstdint>
#include <optional>
#include <string>

namespace vandra::engine {

class Files {
public:
    static std::optional<std::string> ReadAll(const std::string& path);
    static void WriteAtomic(const std::string& path, const std::string& data, unsigned mode = 0644);
    static bool Exists(const std::string& path);
    static bool IsFile(const std::string& path);
    static bool IsDirectory(const std::string& path);
    static void CreateDirectories(const std::string& path);
    static bool Remove(const std::string& path);
    static std::optional<uint64_t> Size(const std::string& path);
    // Folder part of a path ("a/b/c.txt" -> "a/b"; "c.txt" -> "").
    static std::string Parent(const std::string& path);
    // Flushes the folder entry so a rename inside it survives a power cut.
    static void SyncDirectory(const std::string& dir);

    // The temporary name an atomic write of path uses: path + kTempSuffix.
    static constexpr const char* kTempSuffix = ".vandra-part";
    static std::string TempPath(const std::string& path) { return path + kTempSuffix; }
    // Deletes every file under folder (recursively) whose name ends in kTempSuffix: what
    // writes cut short by a kill left behind. Returns how many went.
    static size_t RemoveLeftoverTemps(const std::string& folder);
};

}  // namespace vandra::engine
