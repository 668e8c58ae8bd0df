#include "update/VersionInfo.h"

#include <charconv>

namespace vandra::update {

VersionInfo::VersionInfo(std::string_view size_, std::string_view versionNum_, std::string versionPath_,
                         std::string versionName_)
    : size(ToNumber(size_)),
      versionNum(ToNumber(versionNum_)),
      versionName(std::move(versionName_)),
      versionPath(std::move(versionPath_)) {}

int VersionInfo::ToNumber(std::string_view text) {
    // The whole text must be the number (an optional sign, then digits), as int.Parse reads it.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return 0;
    return value;
}

}  // namespace vandra::update
