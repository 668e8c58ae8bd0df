// Script-visible helpers of the hot-update subsystem.
#include "update/bindings.h"

#include "script/Bind.h"
#include "paths/Utility.h"

namespace vandra::update {

void registerUpdateBindings(script::Host& host) {
    host.Table("Utility")
        .Function("GetTargetAssetBundlesPath", &paths::Utility::GetTargetAssetBundlesPath)
        .Function("IsExistFile", &paths::Utility::IsExistFile)
        .Function("IsExistFileFullPath", &paths::Utility::IsExistFileFullPath)
        .Function("GetFilePath", &paths::Utility::GetFilePath)
        .Function("WriteFile", &paths::Utility::WriteFile)
        .Function("ReadFile", &paths::Utility::ReadFile)
        .Property("ProtoPath", &paths::Utility::ProtoPath)
        .Property("IOSLocalStreamDataPath", &paths::Utility::IOSLocalStreamDataPath)
        .Property("LocalDataPath", &paths::Utility::LocalDataPath)
        .Property("LocalGameAssetsPath", &paths::Utility::LocalGameAssetsPath);
}

}  // namespace vandra::update
