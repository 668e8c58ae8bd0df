#pragma once
// The app's built-in resources: files shipped inside the application, found by a path
// without extension ("sound/click" finds "sound/click.wav"). The folder is the setting
// "device.resources_folder", else the app data folder + "/Resources".
#include <optional>
#include <string>
#include <vector>

namespace vandra::engine {

class Runtime;

class Resources {
public:
    static std::string Folder(const Runtime& runtime);
    // The file of `path` with the first of `extensions` that exists (the path as given
    // first); nothing when none exists or the path leaves the folder.
    static std::optional<std::string> Find(const Runtime& runtime, const std::string& path,
                                           const std::vector<std::string>& extensions);
    static const std::vector<std::string>& AudioExtensions();
};

}  // namespace vandra::engine
