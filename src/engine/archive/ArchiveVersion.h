#pragma once
// A version archive names its version twice: in its file name VERSION_SIZE_LABEL.upk, which
// the update server lists and the device records once it is applied, and in its entry
// "VersionNumber.txt", which a signature covers with the rest of the archive. A signed
// archive is taken only when the two agree, so it cannot be served under another version's
// name (archive 101 replayed as 104 would make the device skip 102 and 103 for good).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vandra::engine::archive {

class ArchiveVersion {
public:
    static constexpr const char* kEntry = "VersionNumber.txt";

    // The version of a name VERSION_SIZE_LABEL.upk (digits, digits, a label); nullopt for any
    // other name ("GameAssets.upk", "101_notes.upk").
    static std::optional<std::string> OfName(std::string_view fileName);
    // "" when the archive's entry kEntry reads version (spaces and line ends around it aside);
    // otherwise why not.
    static std::string Check(const std::filesystem::path& archive, const std::string& version);
};

}  // namespace vandra::engine::archive
