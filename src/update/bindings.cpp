// Script-visible helpers of the hot-update subsystem.
#include "update/bindings.h"

#include "script/Bind.h"
#include "update/Utility.h"

namespace shell {

// Registers the helpers as one table on the host. The quoted strings are the names scripts use and
// stand apart from the C++ identifiers: changing one still compiles, but breaks each script that
// uses the old name.
void registerUpdateBindings(script::Host& host) {
    host.Table("Utility")
        .Function("GetTargetAssetBundlesPath", &Utility::GetTargetAssetBundlesPath)
        .Function("IsExistFile", &Utility::IsExistFile)
        .Function("IsExistFileFullPath", &Utility::IsExistFileFullPath)
        .Function("GetFilePath", &Utility::GetFilePath)
        .Function("WriteFile", &Utility::WriteFile)
        .Function("ReadFile", &Utility::ReadFile)
        .Property("ProtoPath", &Utility::ProtoPath)
        .Property("IOSLocalStreamDataPath", &Utility::IOSLocalStreamDataPath)
        .Property("LocalDataPath", &Utility::LocalDataPath)
        .Property("LocalGameAssetsPath", &Utility::LocalGameAssetsPath);
}

}  // namespace shell
