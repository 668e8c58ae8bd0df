/*
 * Joins the file names declared in the class with the folders they belong to: shipped content
 * through AppContentPath, unpacked and downloaded state through the persistent folder.
 * ToServerPath does the same for server scripts, with the configured base address and a fresh
 * random number. Device and settings come from the current Runtime, which therefore has to exist
 * before the first call.
 */
#include "paths/VersionConst.h"

#include <cstdio>
#include <random>

#include "engine/Runtime.h"

namespace vandra::paths {
namespace {

const engine::Platform& Device() { return engine::Runtime::Current()->GetPlatform(); }
std::string P() { return Device().persistentDataPath; }

}  // namespace

std::string VersionConst::AppContentPath() {
    const engine::Platform& p = Device();
    switch (p.kind) {
        // On Android shipped files stay inside the APK, a zip archive, so plain file calls such as
        // open cannot use the result there.
        case engine::PlatformKind::IPhone: return p.dataPath + "/Raw/";
        case engine::PlatformKind::Android: return "jar:file://" + p.dataPath + "!/assets/";
        default: return p.streamingAssetsPath + "/";
    }
}

std::string VersionConst::NetworkPath() {
    std::string base = engine::Runtime::Current()->GetSettings().Get("build.update_server");
    // An empty setting stays empty, and ToServerPath then gives just the script name with its
    // query.
    if (!base.empty() && base.back() != '/') base += '/';
    return base;
}

std::string VersionConst::CacheBuster() {
    // Seeded once, at the first call; later calls go on in the same sequence.
    static std::mt19937 rng{std::random_device{}()};
    std::uniform_real_distribution<float> dist(0.f, 100000000.f);
    char buf[32];
    // From 10000000 up the G format changes to an exponent: 1234567.9 gives 1234568, but 12345678
    // gives 1.234568E+07.
    std::snprintf(buf, sizeof buf, "%.7G", static_cast<double>(dist(rng)));
    return buf;
}

std::string VersionConst::ToServerPath(const std::string& script) {
    return NetworkPath() + script + "?version=&v=" + CacheBuster();
}

std::string VersionConst::InUnpackFile() { return AppContentPath() + UnpackFile; }
std::string VersionConst::InPackageNumberFile() { return AppContentPath() + PackageNumberFile; }
std::string VersionConst::InPackageTimeStampFile() { return AppContentPath() + TimeStampFile; }
std::string VersionConst::InPackageVersionTypeFile() { return AppContentPath() + VersionTypeFile; }
std::string VersionConst::InPlatformNumberFile() { return AppContentPath() + PlatformNumberFile; }
// Unlike its In neighbours this lies in the persistent folder; it is the folder that holds
// VersionNumberFilePath.
std::string VersionConst::InUnpackDirectory() { return P() + "/" + UnpackFolder; }
std::string VersionConst::VersionNumberFilePath() { return P() + "/Vandra/" + VersionNumberFile; }
std::string VersionConst::OutUnpackFile() { return P() + "/" + UnpackFile; }
std::string VersionConst::OutPackageNumberFile() { return P() + "/" + PackageNumberFile; }
std::string VersionConst::OutPlatformNumberFile() { return P() + "/" + PlatformNumberFile; }
std::string VersionConst::OutVersionTypeFile() { return P() + "/" + VersionTypeFile; }
std::string VersionConst::UnpackMarkPath() { return P() + "/" + UnpackMarkFile; }
std::string VersionConst::SignedFilesPath() { return P() + "/" + SignedFilesFile; }
std::string VersionConst::AssestBundleNameFilePath() { return P() + "/Vandra/" + AssestBundleNameFile; }

}  // namespace vandra::paths
