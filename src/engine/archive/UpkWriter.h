#pragma once
// Writer of the ".upk" resource archive (the format is described in UpkArchive.h).
// Packs every regular file under a folder, paths relative to it with "/" separators,
// in sorted order so that the same folder always gives the same archive.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vandra::engine::archive {

class UpkWriter {
public:
    struct Source {
        std::string path;            // path inside the archive
        std::filesystem::path file;  // file on disk
        int64_t size = 0;
    };

    // Lists the files of a folder in archive order. Throws for a file the format cannot
    // carry (2 GiB or more, a name that is not a plain relative path).
    static std::vector<Source> ListFolder(const std::filesystem::path& folder);

    // Exact size of the archive that Write would produce.
    static int64_t ArchiveSize(const std::vector<Source>& sources);

    // Writes the archive atomically (a temporary file renamed into place). progress, when
    // set, is called after each file with (files done, bytes done).
    static void Write(const std::vector<Source>& sources, const std::filesystem::path& out,
                      const std::function<void(size_t, int64_t)>& progress = {});

    static void Pack(const std::filesystem::path& folder, const std::filesystem::path& out) {
        Write(ListFolder(folder), out);
    }
};

}  // namespace vandra::engine::archive
