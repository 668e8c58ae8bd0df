/*
 * Builds the folder paths the loaders and scripts use out of the device's root folders, and reads
 * and writes text files below the persistent folder. Where the folder depends on the device,
 * phones get the persistent folder and the others the data or streaming folder. WriteFile and
 * ReadFile first check the name as text and then walk it from an opened root through
 * engine::Beneath, so that both the name and the links on the way have to stay inside. The device
 * is asked again at each call, so a current Runtime has to exist.
 */
#include "paths/Utility.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <stdexcept>

#include "engine/Beneath.h"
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
    // Windows data paths may hold backslashes, while the rest of the path, and the address
    // GetFilePath makes of it, uses forward slashes.
    std::replace(data.begin(), data.end(), '\\', '/');
    return data + "/StreamingGameAssets/assetbundles/";
}

std::string Utility::GetTargetAssetBundlesPath(const std::string& name) { return GetLocalFilePath() + name; }

bool Utility::IsExistFile(const std::string& name) {
    // The suffix is added here, so callers pass the bare bundle name; IsExistFileFullPath takes
    // its path as it stands.
    return engine::Files::IsFile(GetLocalFilePath() + name + ".assetbundles");
}

bool Utility::IsExistFileFullPath(const std::string& path) { return engine::Files::IsFile(path); }

std::string Utility::GetFilePath() {
    // A path that starts with a slash brings the third slash of the address itself; one that
    // starts with a drive letter needs it from the longer prefix below.
    if (Device().kind == engine::PlatformKind::IPhone) return "file://" + GetLocalFilePath();
    return "file:///" + GetLocalFilePath();
}

bool Utility::IsContainedName(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
    if (name.size() > 1 && name[1] == ':') return false;  // a drive letter
    size_t start = 0;
    // Both kinds of slash split the name, and just a part that is exactly two dots is refused:
    // "a/../b" fails, "a..b/c" passes. With <= the empty part after a trailing slash is looked at
    // too.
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
    engine::UniqueFd root(engine::Beneath::OpenRoot(P()));
    std::string last;
    engine::UniqueFd dir(
        root ? engine::Beneath::OpenParent(root.get(), name, &last, [](const std::string&) { return true; }) : -1);
    if (!dir || !engine::Beneath::WriteAtomic(dir.get(), last, contents)) {
        // Copied first, because building the message can change errno.
        int err = errno;
        throw std::system_error(err, std::generic_category(),
                                err == EXDEV || err == ELOOP ? "a link leads out of the persistent folder: " + name
                                                             : "cannot write " + name);
    }
}

std::string Utility::ReadFile(const std::string& name) {
    if (!IsContainedName(name)) return "";
    engine::UniqueFd root(engine::Beneath::OpenRoot(P()));
    std::string last;
    engine::UniqueFd dir(root ? engine::Beneath::OpenParent(root.get(), name, &last) : -1);
    // O_NONBLOCK keeps the open from waiting when the name belongs to a pipe without a writer; it
    // makes no difference for regular files.
    engine::UniqueFd fd(dir ? engine::Beneath::OpenIn(dir.get(), last, O_RDONLY | O_NONBLOCK) : -1);
    if (!fd) {
        int err = errno;
        // Other failures, such as a file that does not exist, read as empty text, so a caller
        // cannot tell a missing file from an empty one.
        if (err != EXDEV && err != ELOOP) return "";
        throw std::system_error(err, std::generic_category(), "a link leads out of the persistent folder: " + name);
    }
    std::string out;
    char buf[1 << 16];
    for (;;) {
        // A read may bring fewer bytes than asked for, so the loop runs until it gets 0, the end
        // of the file.
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::system_error(errno, std::generic_category(), "cannot read " + name);
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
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
