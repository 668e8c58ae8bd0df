#pragma once
// A bundle in memory and the number of its users.
#include <cstdint>
#include <memory>

#include "engine/Bundle.h"

namespace Vandra {

struct AssetBundleInfo {
    std::shared_ptr<engine::Bundle> m_AssetBundle;
    int32_t m_ReferencedCount = 0;
};

}  // namespace Vandra
