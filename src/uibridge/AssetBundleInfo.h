#pragma once
// A bundle in memory and the number of its users.
#include <cstdint>
#include <memory>

#include "engine/archive/Bundle.h"

namespace vandra::uibridge {

struct AssetBundleInfo {
    std::shared_ptr<engine::archive::Bundle> m_AssetBundle;
    int32_t m_ReferencedCount = 0;
};

}  // namespace vandra::uibridge
