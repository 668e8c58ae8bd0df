#include "update/VersionLibrary.h"

#include <algorithm>
#include <cstdint>

namespace vandra::update {

void VersionLibrary::AddVersionInfo(const VersionInfo& info) {
    if (info.VersionNum() > versionNum) verInfoList.push_back(info);
}

void VersionLibrary::SortVersionInfo() {
    std::stable_sort(verInfoList.begin(), verInfoList.end(),
                     [](const VersionInfo& a, const VersionInfo& b) { return a.VersionNum() < b.VersionNum(); });
}

int VersionLibrary::GetFileSize() const {
    uint32_t sum = 0;  // wraps like the 32-bit total the server's sizes add up to
    for (const auto& v : verInfoList) sum += static_cast<uint32_t>(v.Size());
    return static_cast<int32_t>(sum);
}

}  // namespace vandra::update
