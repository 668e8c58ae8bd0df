// Script-visible helpers of the hot-update subsystem.
#include "update/bindings.h"

#include "engine/archive/Bundles.h"
#include "engine/Runtime.h"
#include "script/Bind.h"
#include "script/Sandbox.h"
#include "update/ArchiveSignature.h"
#include "update/SignedFiles.h"
#include "paths/Utility.h"
#include "paths/VersionConst.h"

namespace vandra::update {
namespace {

// What the hot update owns, which sandboxed scripts never change: the resource folders, its
// files in the persistent folder and the bundle cache.
std::vector<std::string> OwnedPaths() {
    engine::Runtime* rt = engine::Runtime::Current();
    if (!rt) return {};
    std::vector<std::string> paths = {
        paths::VersionConst::InUnpackDirectory(),   paths::Utility::GetLocalFilePath(),           paths::Utility::LocalDataPath(),
        paths::Utility::LocalGameAssetsPath(),      paths::VersionConst::OutUnpackFile(),
        paths::VersionConst::OutUnpackFile() + ArchiveSignature::kSuffix,                  paths::VersionConst::OutPackageNumberFile(),
        paths::VersionConst::OutPlatformNumberFile(), paths::VersionConst::OutVersionTypeFile(),  paths::VersionConst::UnpackMarkPath(),
        paths::VersionConst::SignedFilesPath(),     engine::archive::Bundles::CacheFolderOf(*rt),
    };
    return paths;
}

}  // namespace

void registerUpdateBindings(script::Host& host) {
    host.SetSandboxGuards({&OwnedPaths, &SignedFiles::Matches});
    host.Table("Utility")
        .Function("GetTargetAssetBundlesPath", &paths::Utility::GetTargetAssetBundlesPath)
        .Function("IsExistFile", &paths::Utility::IsExistFile)
        .Function("IsExistFileFullPath", &paths::Utility::IsExistFileFullPath)
        .Function("GetFilePath", &paths::Utility::GetFilePath)
        .Function("WriteFile",
                  [](const std::string& name, const std::string& contents) {
                      script::Host* h = script::Host::Current();
                      if (!h || !h->sandboxed()) return paths::Utility::WriteFile(name, contents);
                      if (!paths::Utility::IsContainedName(name))
                          throw std::invalid_argument("file name leaves the persistent folder: " + name);
                      script::SandboxWriteFile(*h, name, contents);
                  })
        .Function("ReadFile", &paths::Utility::ReadFile)
        .Property("ProtoPath", &paths::Utility::ProtoPath)
        .Property("IOSLocalStreamDataPath", &paths::Utility::IOSLocalStreamDataPath)
        .Property("LocalDataPath", &paths::Utility::LocalDataPath)
        .Property("LocalGameAssetsPath", &paths::Utility::LocalGameAssetsPath);
}

}  // namespace vandra::update
