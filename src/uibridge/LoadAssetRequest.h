#pragma once
// One caller waiting for assets of a bundle.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/archive/Asset.h"
#include "script/Function.h"

namespace vandra::uibridge {

// The objects of one load, in the order of the names asked for (null where the bundle has
// no such asset).
using AssetArray = std::vector<std::shared_ptr<engine::archive::Asset>>;

struct LoadAssetRequest {
    engine::archive::AssetType assetType = engine::archive::AssetType::Template;
    std::vector<std::string> assetNames;
    script::Function luaFunc;
    std::function<void(const AssetArray&)> sharpFunc;
};

}  // namespace vandra::uibridge
