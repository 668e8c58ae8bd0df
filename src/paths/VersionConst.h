#pragma once
// Names of every hot-update file and server script, and the builders of their full paths.
// Builders read the device's roots at each call; nothing is cached.
#include <string>

namespace vandra::paths {

class VersionConst {
public:
    static constexpr const char* AssetsUrl = "assets.php";
    static constexpr const char* UpdateAssets = "update.php";
    static constexpr const char* VersionFile = "version.php";
    static constexpr const char* checkSdkInitUrl = "dateCheck.php";
    static constexpr const char* UnpackFile = "GameAssets.upk";
    static constexpr const char* UnpackFolder = "Vandra";
    static constexpr const char* UnpackMarkFile = "UnpackMark.txt";
    static constexpr const char* VersionNumberFile = "VersionNumber.txt";
    static constexpr const char* PackageNumberFile = "PackageNumber.txt";
    static constexpr const char* PlatformNumberFile = "PlatformNumber.txt";
    static constexpr const char* VersionTypeFile = "VersionTypeTxt.txt";
    static constexpr const char* VersionTypeRepleceBackAll = "LoadingType:1";
    static constexpr const char* VersionTypeUpdateLoading = "LoadingType:2";
    static constexpr const char* TimeStampFile = "TimeStamp.txt";
    static constexpr const char* AssestBundleNameFile = "AssestBundleNameFile.txt";
    // What verified archives wrote into the resource folder (see SignedFiles).
    static constexpr const char* SignedFilesFile = "SignedFiles.txt";

    // Where shipped files are read from (an address inside the package on Android).
    static std::string AppContentPath();
    // The update server's base address, ending in "/" (setting "build.update_server").
    static std::string NetworkPath();
    // NetworkPath + script + "?version=&v=" + a random number that defeats caches.
    static std::string ToServerPath(const std::string& script);

    static std::string InUnpackFile();
    static std::string InPackageNumberFile();
    static std::string InPackageTimeStampFile();
    static std::string InPackageVersionTypeFile();
    static std::string InPlatformNumberFile();
    static std::string InUnpackDirectory();
    static std::string VersionNumberFilePath();
    static std::string OutUnpackFile();
    static std::string OutPackageNumberFile();
    static std::string OutPlatformNumberFile();
    static std::string OutVersionTypeFile();
    static std::string UnpackMarkPath();
    static std::string AssestBundleNameFilePath();
    static std::string SignedFilesPath();

    // The random "v" value: 0 to 100000000 in single precision, up to seven significant digits.
    static std::string CacheBuster();
};

}  // namespace vandra::paths
