#pragma once
// One version the update server offers: its archive's stated size, its number, where to
// download it and the file name it gets on the device. Made once, never changed.
#include <string>
#include <string_view>

namespace vandra::update {

class VersionInfo {
public:
    VersionInfo(std::string_view size, std::string_view versionNum, std::string versionPath, std::string versionName);

    int Size() const { return size; }
    int VersionNum() const { return versionNum; }
    const std::string& VersionPath() const { return versionPath; }
    const std::string& VersionName() const { return versionName; }

    // A decimal int, or 0 when the text is not one.
    static int ToNumber(std::string_view text);

private:
    int size;
    int versionNum;
    std::string versionName;
    std::string versionPath;
};

}  // namespace vandra::update
