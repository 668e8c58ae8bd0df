#include "engine/Resources.h"

#include "engine/Files.h"
#include "engine/Runtime.h"

namespace vandra::engine {

std::string Resources::Folder(const Runtime& runtime) {
    // GetSettings and GetPlatform have no const overloads, hence the cast.
    auto& rt = const_cast<Runtime&>(runtime);
    return rt.GetSettings().Get("device.resources_folder", rt.GetPlatform().dataPath + "/Resources");
}

std::optional<std::string> Resources::Find(const Runtime& runtime, const std::string& path,
                                           const std::vector<std::string>& extensions) {
    if (path.empty() || path[0] == '/' || path.find('\\') != std::string::npos) return std::nullopt;
    // Compares each segment between slashes as a whole, so "a/../b" is refused while "a..b/c"
    // passes.
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return std::nullopt;
        start = end + 1;
    }
    const std::string base = Folder(runtime) + "/" + path;
    if (Files::IsFile(base)) return base;
    for (const auto& ext : extensions)
        if (Files::IsFile(base + ext)) return base + ext;
    return std::nullopt;
}

const std::vector<std::string>& Resources::AudioExtensions() {
    static const std::vector<std::string> ext = {".wav", ".ogg", ".flac", ".mp3"};
    return ext;
}

}  // namespace vandra::engine
