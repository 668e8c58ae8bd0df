#include "paths/Utility.h"

#include <algorithm>
#include <stdexcept>

#include "engine/Files.h"
#include "engine/Runtime.h"

namespace vandra::paths {
namespace {

const engine::Platform& Device() { return engine::Runtime::Current()->GetPlatform(); }
std::string P() { return Device().persistentDataPath; }

}  // namespace

std::string Utility::GetLocalFilePath() {
    const engine::Platform& p = Device();
    if (p.isPhone()) return P() + "/Vandra/assetbundles/";
    std::string data = p.dataPath;
    std::replace(data.begin(), data.end(), '\\', '/');
    return data + "/StreamingGameAssets/assetbundles/";
}

std::string Utility::GetTargetAssetBundlesPath(const std::string& name) { return GetLocalFilePath() + name; }

bool Utility::IsExistFile(const std::string& name) {
    return engine::Files::IsFile(GetLocalFilePath() + name + ".assetbundles");
}

bool Utility::IsExistFileFullPath(const std::string& path) { return engine::Files::IsFile(path); }

std::string Utility::GetFilePath() {
    if (Device().kind == engine::PlatformKind::IPhone) return "file://" + GetLocalFilePath();
    return "file:///" + GetLocalFilePath();
}

bool Utility::IsContainedName(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
    if (name.size() > 1 && name[1] == ':') return false;  // a drive letter
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "..") return false;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return true;
}

void Utility::WriteFile(const std::string& name, const std::string& contents) {
    if (!IsContainedName(name)) throw std::invalid_argument("file name leaves the persistent folder: " + name);
    engine::Files::WriteAtomic(P() + "/" + name, contents);
}

std::string Utility::ReadFile(const std::string& name) {
    if (!IsContainedName(name)) return "";
    auto text = engine::Files::ReadAll(P() + "/" + name);
    return text ? *text : "";
}

std::string Utility::ProtoPath() {
    if (Device().isPhone()) return P() + "/Vandra/" + "lua/game/proto/";
    return Device().dataPath + "/Vandra/" + "lua/game/proto/";
}

std::string Utility::IOSLocalStreamDataPath() { return Device().streamingAssetsPath; }

std::string Utility::LocalDataPath() {
    if (Device().isPhone()) return P() + "/Vandra/";
    return Device().streamingAssetsPath + "/";
}

std::string Utility::LocalGameAssetsPath() {
    if (Device().isPhone()) return P() + "/Vandra/";
    return Device().dataPath + "/StreamingGameAssets/";
}

}  // namespace vandra::paths
