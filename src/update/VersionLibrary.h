#pragma once
// The versions newer than the resources on the device, in the order they are applied.
#include <vector>

#include "update/VersionInfo.h"

namespace vandra::update {

class VersionLibrary {
public:
    void SetVersionNumber(int n) { versionNum = n; }
    int VersionNumber() const { return versionNum; }
    // Keeps info only when it is newer than the device's version.
    void AddVersionInfo(const VersionInfo& info);
    void ClearVersinInfoList() { verInfoList.clear(); }
    // Ascending version number: oldest first.
    void SortVersionInfo();
    // Sum of the stated sizes, as a 32-bit signed int.
    int GetFileSize() const;
    bool IsEmptyArray() const { return verInfoList.empty(); }
    std::vector<VersionInfo> GetVersionFileArray() const { return verInfoList; }

private:
    int versionNum = 0;
    std::vector<VersionInfo> verInfoList;
};

}  // namespace vandra::update
