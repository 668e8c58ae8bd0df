// Script-visible helpers of the hot-update subsystem.
#include "update/bindings.h"

#include "engine/Bundles.h"
#include "engine/Runtime.h"
#include "script/Bind.h"
#include "script/Sandbox.h"
#include "update/ArchiveSignature.h"
#include "update/SignedFiles.h"
#include "update/Utility.h"
#include "update/VersionConst.h"

namespace shell {
namespace {

// What the hot update owns, which sandboxed scripts never change: the resource folders, its
// files in the persistent folder and the bundle cache.
std::vector<std::string> OwnedPaths() {
    engine::Runtime* rt = engine::Runtime::Current();
    if (!rt) return {};
    std::vector<std::string> paths = {
        VersionConst::InUnpackDirectory(),   Utility::GetLocalFilePath(),           Utility::LocalDataPath(),
        Utility::LocalGameAssetsPath(),      VersionConst::OutUnpackFile(),
        VersionConst::OutUnpackFile() + ArchiveSignature::kSuffix,                  VersionConst::OutPackageNumberFile(),
        VersionConst::OutPlatformNumberFile(), VersionConst::OutVersionTypeFile(),  VersionConst::UnpackMarkPath(),
        VersionConst::SignedFilesPath(),     engine::Bundles::CacheFolderOf(*rt),
    };
    return paths;
}

}  // namespace

void registerUpdateBindings(script::Host& host) {
    host.SetSandboxGuards({&OwnedPaths, &SignedFiles::Matches});
    host.Table("Utility")
        .Function("GetTargetAssetBundlesPath", &Utility::GetTargetAssetBundlesPath)
        .Function("IsExistFile", &Utility::IsExistFile)
        .Function("IsExistFileFullPath", &Utility::IsExistFileFullPath)
        .Function("GetFilePath", &Utility::GetFilePath)
        .Function("WriteFile",
                  [](const std::string& name, const std::string& contents) {
                      script::Host* h = script::Host::Current();
                      if (!h || !h->sandboxed()) return Utility::WriteFile(name, contents);
                      if (!Utility::IsContainedName(name))
                          throw std::invalid_argument("file name leaves the persistent folder: " + name);
                      script::SandboxWriteFile(*h, name, contents);
                  })
        .Function("ReadFile", &Utility::ReadFile)
        .Property("ProtoPath", &Utility::ProtoPath)
        .Property("IOSLocalStreamDataPath", &Utility::IOSLocalStreamDataPath)
        .Property("LocalDataPath", &Utility::LocalDataPath)
        .Property("LocalGameAssetsPath", &Utility::LocalGameAssetsPath);
}

}  // namespace shell
