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
    // Looked up at each call, so the paths follow the runtime that is current then and not the one
    // present at registration.
    engine::Runtime* rt = engine::Runtime::Current();
    // With no runtime the list is empty. The test must come first, because the cache folder below
    // is taken from the runtime.
    if (!rt) return {};
    // Includes the files VersionController keeps between starts, such as the package number and
    // the unpack mark: a script that changed them could make the next start skip or repeat a step.
    // A new file of that kind has to be added here too.
    std::vector<std::string> paths = {
        paths::VersionConst::InUnpackDirectory(),
        paths::Utility::GetLocalFilePath(),
        paths::Utility::LocalDataPath(),
        paths::Utility::LocalGameAssetsPath(),
        paths::VersionConst::OutUnpackFile(),
        paths::VersionConst::OutUnpackFile() + ArchiveSignature::kSuffix,
        paths::VersionConst::OutPackageNumberFile(),
        paths::VersionConst::OutPlatformNumberFile(),
        paths::VersionConst::OutVersionTypeFile(),
        paths::VersionConst::UnpackMarkPath(),
        paths::VersionConst::SignedFilesPath(),
        engine::archive::Bundles::CacheFolderOf(*rt),
    };
    return paths;
}

}  // namespace

void registerUpdateBindings(script::Host& host) {
    // The functions themselves are handed over, not their results: one lists fixed paths, the
    // other tests for signed files.
    host.SetSandboxGuards({&OwnedPaths, &SignedFiles::Matches});
    host.Section("Files and paths",
                 "The device's folders and the files of the persistent folder. The hot update "
                 "owns its bundles and version files there: sandboxed scripts read them but never write them.");
    // In this chain Params and Doc describe the Function or Property just before them, so a new
    // entry must keep the three together.
    host.Table("Utility")
        .Function("GetTargetAssetBundlesPath", &paths::Utility::GetTargetAssetBundlesPath)
        .Params("name")
        .Doc("the path of `name` in the download folder of the hot update's bundles")
        .Function("IsExistFile", &paths::Utility::IsExistFile)
        .Params("name")
        .Doc("whether the bundle `name` + \".assetbundles\" was downloaded")
        .Function("IsExistFileFullPath", &paths::Utility::IsExistFileFullPath)
        .Params("path")
        .Doc("whether a file exists at that full path")
        .Function("GetFilePath", &paths::Utility::GetFilePath)
        .Doc("the download folder of the bundles as a \"file://\" address")
        .Function("WriteFile",
                  [](const std::string& name, const std::string& contents) {
                      // The lambda captures nothing and finds the host when the script calls it.
                      script::Host* h = script::Host::Current();
                      // Without a host, or outside the sandbox, the text is written directly and
                      // the name is not checked.
                      if (!h || !h->sandboxed()) return paths::Utility::WriteFile(name, contents);
                      // Tested before anything is written; a refused name reaches the script as an
                      // exception.
                      if (!paths::Utility::IsContainedName(name))
                          throw std::invalid_argument("file name leaves the persistent folder: " + name);
                      // Goes through the sandbox with the host, on which the guards above were
                      // set, instead of straight to Utility::WriteFile.
                      script::SandboxWriteFile(*h, name, contents);
                  })
        .Params("name, contents")
        .Doc(
            "writes the text to the file `name` of the persistent folder, replacing it; sandboxed scripts may not "
            "leave that folder nor touch the hot update's own files")
        .Function("ReadFile", &paths::Utility::ReadFile)
        .Params("name")
        .Doc("the text of the file `name` of the persistent folder, \"\" when there is none")
        .Property("ProtoPath", &paths::Utility::ProtoPath)
        .Doc("the folder of the protocol files (\"…/Vandra/lua/game/proto/\")")
        .Property("IOSLocalStreamDataPath", &paths::Utility::IOSLocalStreamDataPath)
        .Doc("the shipped files' (streaming-assets) folder")
        .Property("LocalDataPath", &paths::Utility::LocalDataPath)
        .Doc(
            "the hot update's data folder: on a phone the persistent folder + \"/Vandra/\", elsewhere the shipped "
            "files' folder")
        .Property("LocalGameAssetsPath", &paths::Utility::LocalGameAssetsPath)
        .Doc(
            "the folder of the unpacked game assets: on a phone the persistent folder + \"/Vandra/\", elsewhere the "
            "data folder + \"/StreamingGameAssets/\"");
}

}  // namespace vandra::update
