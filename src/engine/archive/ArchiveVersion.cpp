/*
 * Gets the version out of an archive's file name and compares it with the version entry inside the
 * archive. OfName looks at the name alone; Check opens the file and reports its result as text,
 * where the empty string means agreement. Versions stay strings throughout and are compared
 * without their leading zeros, so no number conversion is involved.
 */
#include "engine/archive/ArchiveVersion.h"

#include <algorithm>
#include <exception>

#include "engine/archive/UpkArchive.h"

namespace vandra::engine::archive {
namespace {

bool Digits(std::string_view s) {
    return !s.empty() && s.size() <= 9 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view Trimmed(std::string_view s) {
    const char* space = " \t\r\n";
    size_t a = s.find_first_not_of(space);
    if (a == std::string_view::npos) return {};
    return s.substr(a, s.find_last_not_of(space) - a + 1);
}

// "0105" and "105" are one version.
std::string_view NoLeadingZeros(std::string_view s) {
    while (s.size() > 1 && s.front() == '0') s.remove_prefix(1);
    return s;
}

}  // namespace

std::optional<std::string> ArchiveVersion::OfName(std::string_view name) {
    constexpr std::string_view suffix = ".upk";
    if (name.size() <= suffix.size() || name.substr(name.size() - suffix.size()) != suffix) return std::nullopt;
    size_t first = name.find('_');
    if (first == std::string_view::npos) return std::nullopt;
    size_t second = name.find('_', first + 1);
    // The label must not be empty: in "101_5_.upk" the second '_' is at 5 and ".upk" starts at 6,
    // so the name is refused. A label may hold further '_'.
    if (second == std::string_view::npos || second + 1 >= name.size() - suffix.size()) return std::nullopt;
    if (!Digits(name.substr(0, first)) || !Digits(name.substr(first + 1, second - first - 1))) return std::nullopt;
    return std::string(name.substr(0, first));
}

std::string ArchiveVersion::Check(const std::filesystem::path& archive, const std::string& version) {
    try {
        engine::archive::UpkArchive a(archive);
        bool found = false;
        for (const engine::archive::UpkEntry& e :
             a.Entries()) {  // every copy of it must agree: the last one written wins
            if (engine::archive::UpkArchive::NormalPath(e.filePath) != kEntry) continue;
            // The size is tested before the buffer is made, so a large entry is turned down
            // without allocating memory for it.
            if (e.size > 64)
                return std::string("its ") + kEntry + " is " + std::to_string(e.size) + " bytes, no version";
            std::string text(static_cast<size_t>(e.size), '\0');
            a.Read(e, 0, text.data(), text.size());
            std::string_view held = Trimmed(text);
            if (NoLeadingZeros(held) != NoLeadingZeros(version))
                return "it is version " + engine::archive::UpkArchive::Printable(held) + " (its " + kEntry + "), not " +
                       version + " as its name says";
            found = true;
        }
        if (found) return {};
        return std::string("it holds no ") + kEntry + ", so its version is not covered by the signature";
    } catch (const std::exception& e) {
        // A failure to open or read becomes a reason like the others, so a caller accepts the
        // archive on the empty string and nothing else.
        return std::string("it cannot be read: ") + e.what();
    }
}

}  // namespace vandra::engine::archive
