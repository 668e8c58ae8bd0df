#pragma once
// The record of what verified (signed) archives wrote into the resource folder: for each
// file, its path beneath the folder and the SHA-256 of the bytes written. A downloaded
// bytecode module runs only when its file is in the record with the same hash, so a file
// changed after the archive wrote it (or written by anyone else) is refused.
//
// The record is VersionConst::SignedFilesPath(), beside the resource folder and outside it,
// so no archive entry can reach it: one line per file, "<64 hex digits> <path>", written
// atomically. Missing or unreadable, it trusts nothing.
#include <string>
#include <utility>
#include <vector>

namespace vandra::update {

class SignedFiles {
public:
    // Adds or replaces the entries of files beneath the resource folder ({path, sha256 hex}).
    // Throws std::runtime_error when the record cannot be written.
    static void Record(const std::vector<std::pair<std::string, std::string>>& files);
    // True when `file` lies in the resource folder and the record holds the hash of bytes
    // (null: of the file as it is now).
    static bool Matches(const std::string& file, const std::string* bytes);
    // The path of `file` beneath the resource folder ("" when it is not there).
    static std::string InResourceFolder(const std::string& file);
};

}  // namespace vandra::update
