// upk: pack a folder into a ".upk" resource archive, list one, or unpack one.
//
//   upk pack FOLDER ARCHIVE.upk
//   upk version FOLDER OUTDIR VERSION LABEL   writes OUTDIR/VERSION_SIZE_LABEL.upk, the
//                                             name the update server lists
//   upk list ARCHIVE.upk
//   upk unpack ARCHIVE.upk FOLDER
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <filesystem>
#include <string>

#include "engine/UpkArchive.h"
#include "engine/UpkWriter.h"

namespace fs = std::filesystem;

namespace {

const char kUsage[] =
    "usage: upk pack FOLDER ARCHIVE.upk\n"
    "       upk version FOLDER OUTDIR VERSION LABEL\n"
    "       upk list ARCHIVE.upk\n"
    "       upk unpack ARCHIVE.upk FOLDER\n";

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// The label ends the name VERSION_SIZE_LABEL.upk: no "_" (it separates the fields the
// update server's list is split at), no "#" (it separates the list's entries), no folders.
bool PlainLabel(const std::string& s) {
    return !s.empty() && s != "." && s != ".." && s.find_first_of("/\\#_") == std::string::npos &&
           s.find('\0') == std::string::npos;
}

// Opens an archive, saying so when the file is no archive at all.
engine::UpkArchive OpenArchive(const fs::path& file) {
    try {
        return engine::UpkArchive(file);
    } catch (const engine::UpkError& e) {
        throw std::runtime_error(file.string() + " is not a valid .upk archive: " + e.what());
    }
}

int Pack(const fs::path& folder, const fs::path& out) {
    auto sources = engine::UpkWriter::ListFolder(folder);
    engine::UpkWriter::Write(sources, out);
    std::printf("%s: %zu files, %lld bytes\n", out.string().c_str(), sources.size(),
                static_cast<long long>(engine::UpkWriter::ArchiveSize(sources)));
    return 0;
}

int Version(const fs::path& folder, const fs::path& outDir, const std::string& version,
            const std::string& label) {
    if (version.empty() || version.find_first_not_of("0123456789") != std::string::npos) {
        std::fprintf(stderr, "upk: VERSION must be a decimal number, got \"%s\"\n", version.c_str());
        return 2;
    }
    if (!PlainLabel(label)) {
        std::fprintf(stderr, "upk: LABEL must be a plain name without \"_\", \"#\" or \"/\", got \"%s\"\n",
                     engine::UpkArchive::Printable(label).c_str());
        return 2;
    }
    auto sources = engine::UpkWriter::ListFolder(folder);
    int64_t size = engine::UpkWriter::ArchiveSize(sources);
    fs::create_directories(outDir);
    std::string name = version + "_" + std::to_string(size) + "_" + label + ".upk";
    engine::UpkWriter::Write(sources, outDir / name);
    std::printf("%s\n", name.c_str());
    return 0;
}

int List(const fs::path& file) {
    engine::UpkArchive a = OpenArchive(file);
    for (const auto& e : a.Entries())
        std::printf("%8d %10d %10d  %s\n", e.id, e.startPos, e.size, e.filePath.c_str());
    std::printf("%zu files, %lld bytes of data\n", a.Entries().size(),
                static_cast<long long>(a.TotalSize()));
    return 0;
}

int Unpack(const fs::path& file, const fs::path& folder) {
    engine::UpkArchive a = OpenArchive(file);
    if (std::string conflict = a.FindConflict(folder); !conflict.empty())
        throw std::runtime_error("nothing unpacked: " + conflict);
    fs::create_directories(folder);
    for (const auto& e : a.Entries()) a.Extract(e, folder);
    std::printf("%zu files, %lld bytes into %s\n", a.Entries().size(),
                static_cast<long long>(a.TotalSize()), folder.string().c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    std::string cmd = argv[1];
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    try {
        if (cmd == "pack" && argc == 4) return Pack(argv[2], argv[3]);
        if (cmd == "version" && argc == 6) return Version(argv[2], argv[3], argv[4], argv[5]);
        if (cmd == "list" && argc == 3) return List(argv[2]);
        if (cmd == "unpack" && argc == 4) return Unpack(argv[2], argv[3]);
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "upk: %s\n", ex.what());
        return 1;
    }
    return Usage();
}
