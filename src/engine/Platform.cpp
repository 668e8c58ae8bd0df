#include "engine/Platform.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace vandra::engine {

std::optional<PlatformKind> Platform::ParseKind(std::string_view text) {
    std::string t(text);
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
    if (t == "android") return PlatformKind::Android;
    if (t == "ios" || t == "iphone") return PlatformKind::IPhone;
    if (t == "editor") return PlatformKind::Editor;
    if (t == "other" || t == "linux" || t == "desktop") return PlatformKind::Other;
    return std::nullopt;
}

const char* Platform::KindName(PlatformKind kind) {
    switch (kind) {
        case PlatformKind::Android: return "android";
        case PlatformKind::IPhone: return "ios";
        case PlatformKind::Editor: return "editor";
        case PlatformKind::Other: return "other";
    }
    return "other";
}

}  // namespace vandra::engine
