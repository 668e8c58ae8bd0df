#pragma once
// Path helpers of the resource loaders and the scripts.
#include <string>

namespace vandra::paths {

class Utility {
public:
    static std::string GetLocalFilePath();
    static std::string GetTargetAssetBundlesPath(const std::string& name);
    static bool IsExistFile(const std::string& name);
    static bool IsExistFileFullPath(const std::string& path);
    static std::string GetFilePath();
    // Text files in the persistent folder. A name that would leave the folder (absolute,
    // with a ".." or backslash part, or through a link that leads out) is refused: WriteFile
    // throws, ReadFile throws std::system_error for a link out and gives "" for a file it cannot read.
    static void WriteFile(const std::string& name, const std::string& contents);
    static std::string ReadFile(const std::string& name);

    static std::string ProtoPath();
    static std::string IOSLocalStreamDataPath();
    static std::string LocalDataPath();
    static std::string LocalGameAssetsPath();

    // True when a relative name stays inside the folder it is joined to.
    static bool IsContainedName(const std::string& name);
};

}  // namespace vandra::paths
