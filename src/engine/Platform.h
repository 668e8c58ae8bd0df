#pragma once
// Which device the shell runs as, and the device's folders.
#include <optional>
#include <string>
#include <string_view>

namespace vandra::engine {

enum class PlatformKind { Android, IPhone, Editor, Other };

struct Platform {
    PlatformKind kind = PlatformKind::Other;
    std::string persistentDataPath;   // writable, private to the app
    std::string streamingAssetsPath;  // read-only files shipped with the package
    std::string dataPath;             // the app's own data folder (the package on Android)

    bool isPhone() const { return kind == PlatformKind::Android || kind == PlatformKind::IPhone; }

    // "android", "ios", "editor", "other" (case-insensitive).
    static std::optional<PlatformKind> ParseKind(std::string_view text);
    static const char* KindName(PlatformKind kind);
};

}  // namespace vandra::engine
