// upk: pack a folder into a ".upk" resource archive, list one, or unpack one.
//
//   upk pack FOLDER ARCHIVE.upk
//   upk version FOLDER OUTDIR VERSION LABEL   writes OUTDIR/VERSION_SIZE_LABEL.upk, the
//                                             name the update server lists
//   upk list ARCHIVE.upk
//   upk unpack ARCHIVE.upk FOLDER
//   upk keygen PRIVATE.pem PUBLIC.pem         a new Ed25519 key pair for signed archives
//   upk sign ARCHIVE.upk PRIVATE.pem          writes ARCHIVE.upk.sig
//   upk verify ARCHIVE.upk PUBLIC.pem|LINE    checks ARCHIVE.upk.sig
//
// A version archive (named VERSION_SIZE_LABEL.upk) carries its version in its entry
// "VersionNumber.txt" (`version` writes it), so that its signature covers the version too:
// sign and verify refuse one whose entry does not read the version of its name.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <filesystem>
#include <string>

#include "engine/archive/ArchiveVersion.h"
#include "engine/archive/Ed25519.h"
#include "engine/Files.h"
#include "engine/archive/UpkArchive.h"
#include "engine/archive/UpkWriter.h"

namespace fs = std::filesystem;

namespace {

// Implements the archive tool's subcommands as functions that return the exit status, with main
// choosing one by name and exact argument count. Archives are built from a folder listing,
// optionally signed once written, and can be listed, unpacked or verified later. A signature lives
// in a separate file named after the archive with ".sig" added, which signing writes and
// verification reads. Errors thrown in the helpers reach main and give status 1; malformed command
// lines give 2.
const char kUsage[] =
    "usage: upk pack FOLDER ARCHIVE.upk [--sign PRIVATE.pem]\n"
    "       upk version FOLDER OUTDIR VERSION LABEL [--sign PRIVATE.pem]\n"
    "       upk list ARCHIVE.upk\n"
    "       upk unpack ARCHIVE.upk FOLDER\n"
    "       upk keygen PRIVATE.pem PUBLIC.pem\n"
    "       upk sign ARCHIVE.upk PRIVATE.pem\n"
    "       upk verify ARCHIVE.upk PUBLIC.pem|PUBLIC-KEY-LINE\n";

std::string ReadText(const fs::path& file) {
    auto text = vandra::engine::Files::ReadAll(file.string());
    if (!text) throw std::runtime_error("cannot read " + file.string());
    return *text;
}

// "" unless the archive's name gives a version its version entry does not read.
std::string VersionMismatch(const fs::path& archive) {
    auto version = vandra::engine::archive::ArchiveVersion::OfName(archive.filename().string());
    if (!version) return {};
    return vandra::engine::archive::ArchiveVersion::Check(archive, *version);
}

// Writes ARCHIVE.sig beside the archive.
void SignArchive(const fs::path& archive, const fs::path& privateKey) {
    if (std::string why = VersionMismatch(archive); !why.empty())
        throw std::runtime_error(archive.string() + " is not signed: " + why);
    auto key = vandra::engine::archive::Ed25519::PrivateKey(ReadText(privateKey));
    vandra::engine::Files::WriteAtomic(archive.string() + ".sig", key.SignFile(archive.string()));
}

int Sign(const fs::path& archive, const fs::path& privateKey) {
    SignArchive(archive, privateKey);
    std::printf("%s.sig\n", archive.string().c_str());
    return 0;
}

int Verify(const fs::path& archive, const std::string& publicKey) {
    std::string text = fs::is_regular_file(publicKey) ? ReadText(publicKey) : publicKey;
    auto key = vandra::engine::archive::Ed25519::PublicKey(text);
    auto sig = vandra::engine::Files::ReadAll(archive.string() + ".sig");
    if (!sig) {
        std::fprintf(stderr, "upk: %s: no signature %s.sig\n", archive.string().c_str(), archive.string().c_str());
        return 1;
    }
    std::string why = key.VerifyFile(archive.string(), *sig);
    if (why.empty()) why = VersionMismatch(archive);
    if (!why.empty()) {
        std::fprintf(stderr, "upk: %s: %s\n", archive.string().c_str(), why.c_str());
        return 1;
    }
    std::printf("%s: good signature\n", archive.string().c_str());
    return 0;
}

int Keygen(const fs::path& privateKey, const fs::path& publicKey) {
    auto [priv, pub] = vandra::engine::archive::Ed25519::Generate();
    vandra::engine::Files::WriteAtomic(privateKey.string(), priv, 0600);
    vandra::engine::Files::WriteAtomic(publicKey.string(), pub);
    // The line the shell's update.public_key setting takes.
    std::printf("%s\n", vandra::engine::archive::Ed25519::PublicKey(pub).PublicKeyLine().c_str());
    return 0;
}

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// The label ends the name VERSION_SIZE_LABEL.upk: no "_" (it separates the fields the
// update server's list is split at), no "#" (it separates the list's entries), no folders.
bool PlainLabel(const std::string& s) {
    // The NUL test is separate because find_first_of takes its set as a C string, which would end
    // at a NUL. "beta-2" passes, while "beta_2" would add a fourth field to the name.
    return !s.empty() && s != "." && s != ".." && s.find_first_of("/\\#_") == std::string::npos &&
           s.find('\0') == std::string::npos;
}

// Opens an archive, saying so when the file is no archive at all.
vandra::engine::archive::UpkArchive OpenArchive(const fs::path& file) {
    try {
        return vandra::engine::archive::UpkArchive(file);
    } catch (const vandra::engine::archive::UpkError& e) {
        throw std::runtime_error(file.string() + " is not a valid .upk archive: " + e.what());
    }
}

int Pack(const fs::path& folder, const fs::path& out, const std::string& signKey) {
    auto sources = vandra::engine::archive::UpkWriter::ListFolder(folder);
    vandra::engine::archive::UpkWriter::Write(sources, out);
    if (!signKey.empty()) SignArchive(out, signKey);
    std::printf("%s: %zu files, %lld bytes\n", out.string().c_str(), sources.size(),
                static_cast<long long>(vandra::engine::archive::UpkWriter::ArchiveSize(sources)));
    return 0;
}

int Version(const fs::path& folder, const fs::path& outDir, const std::string& version, const std::string& label,
            const std::string& signKey) {
    if (version.empty() || version.find_first_not_of("0123456789") != std::string::npos) {
        std::fprintf(stderr, "upk: VERSION must be a decimal number, got \"%s\"\n", version.c_str());
        return 2;
    }
    if (!PlainLabel(label)) {
        std::fprintf(stderr, "upk: LABEL must be a plain name without \"_\", \"#\" or \"/\", got \"%s\"\n",
                     vandra::engine::archive::UpkArchive::Printable(label).c_str());
        return 2;
    }
    auto sources = vandra::engine::archive::UpkWriter::ListFolder(folder);
    // The archive carries its version: the folder's own version file must agree, or one is added.
    const std::string entry = vandra::engine::archive::ArchiveVersion::kEntry;
    fs::create_directories(outDir);
    const fs::path versionFile = outDir / ("." + entry + ".upk-" + version);
    auto held = std::find_if(sources.begin(), sources.end(),
                             [&](const vandra::engine::archive::UpkWriter::Source& s) { return s.path == entry; });
    if (held != sources.end()) {
        std::string text = ReadText(held->file);
        text.erase(text.find_last_not_of(" \t\r\n") + 1);
        text.erase(0, text.find_first_not_of(" \t\r\n"));
        if (text != version) {
            std::fprintf(stderr, "upk: %s reads \"%s\", not the version %s\n", held->file.string().c_str(),
                         vandra::engine::archive::UpkArchive::Printable(text).c_str(), version.c_str());
            return 1;
        }
    } else {
        vandra::engine::Files::WriteAtomic(versionFile.string(), version);
        vandra::engine::archive::UpkWriter::Source s;
        s.path = entry;
        s.file = versionFile;
        s.size = static_cast<int64_t>(version.size());
        sources.insert(std::upper_bound(sources.begin(), sources.end(), s,
                                        [](const auto& a, const auto& b) { return a.path < b.path; }),
                       s);
    }
    int64_t size = vandra::engine::archive::UpkWriter::ArchiveSize(sources);
    std::string name = version + "_" + std::to_string(size) + "_" + label + ".upk";
    try {
        vandra::engine::archive::UpkWriter::Write(sources, outDir / name);
    } catch (...) {
        fs::remove(versionFile);
        throw;
    }
    fs::remove(versionFile);
    if (!signKey.empty()) SignArchive(outDir / name, signKey);
    std::printf("%s\n", name.c_str());
    return 0;
}

int List(const fs::path& file) {
    vandra::engine::archive::UpkArchive a = OpenArchive(file);
    for (const auto& e : a.Entries()) std::printf("%8d %10d %10d  %s\n", e.id, e.startPos, e.size, e.filePath.c_str());
    std::printf("%zu files, %lld bytes of data\n", a.Entries().size(), static_cast<long long>(a.TotalSize()));
    return 0;
}

int Unpack(const fs::path& file, const fs::path& folder) {
    vandra::engine::archive::UpkArchive a = OpenArchive(file);
    if (std::string conflict = a.FindConflict(folder); !conflict.empty())
        throw std::runtime_error("nothing unpacked: " + conflict);
    fs::create_directories(folder);
    for (const auto& e : a.Entries()) a.Extract(e, folder);
    std::printf("%zu files, %lld bytes into %s\n", a.Entries().size(), static_cast<long long>(a.TotalSize()),
                folder.string().c_str());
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
    // "--sign KEY" at the end of pack and version.
    std::string signKey;
    // Requiring four arguments keeps the tested slot past the command name. Dropping the pair lets
    // the counts below ignore the option: "upk pack F A.upk --sign K" goes from argc 6 to the 4
    // that pack expects.
    if (argc >= 4 && std::string(argv[argc - 2]) == "--sign") {
        signKey = argv[argc - 1];
        argc -= 2;
    }
    try {
        if (cmd == "pack" && argc == 4) return Pack(argv[2], argv[3], signKey);
        if (cmd == "version" && argc == 6) return Version(argv[2], argv[3], argv[4], argv[5], signKey);
        // Past this point no command takes a signing key. Without the test, "upk list A.upk --sign
        // K" would shrink to a valid list call and silently ignore the option.
        if (!signKey.empty()) return Usage();
        if (cmd == "list" && argc == 3) return List(argv[2]);
        if (cmd == "unpack" && argc == 4) return Unpack(argv[2], argv[3]);
        if (cmd == "keygen" && argc == 4) return Keygen(argv[2], argv[3]);
        if (cmd == "sign" && argc == 4) return Sign(argv[2], argv[3]);
        if (cmd == "verify" && argc == 4) return Verify(argv[2], argv[3]);
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "upk: %s\n", ex.what());
        return 1;
    }
    // Reached by unknown commands and by known ones with the wrong number of arguments.
    return Usage();
}
