// bundle: packs resource folders into bundles with their manifest, packs Lua scripts into
// script bundles, and lists a bundle.
//
//   bundle build SOURCE OUTDIR     every folder with a bundle.json -> OUTDIR/<name>, and
//                                  the manifest bundle OUTDIR/StreamingAssets
//   bundle scripts LUAFOLDER OUTDIR  one script bundle per folder of Lua files
//   bundle list FILE               the assets of a bundle (and the manifest's entries)
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "BundlePacker.h"
#include "engine/archive/Bundle.h"
#include "engine/archive/BundleManifest.h"

namespace fs = std::filesystem;

namespace {

// The usage: on standard output with exit 0 when asked for, else on standard error with 2.
int Usage(bool asked = false) {
    std::fprintf(asked ? stdout : stderr,
                 "usage: bundle build SOURCE OUTDIR\n"
                 "       bundle scripts LUAFOLDER OUTDIR\n"
                 "       bundle list FILE\n");
    return asked ? 0 : 2;
}

void Print(const std::vector<bundletool::PackedBundle>& packed) {
    for (const auto& p : packed) std::printf("%s: %zu asset(s), sha256 %s\n", p.name.c_str(), p.assets, p.hash.c_str());
}

int List(const fs::path& file) {
    auto b = vandra::engine::archive::Bundle::Open(file, file.filename().string());
    for (const auto& a : b->assets())
        std::printf("%-10s %s  (%s)\n", vandra::engine::archive::AssetTypeName(a.type), a.name.c_str(), a.path.c_str());
    if (auto m = b->LoadAsset(vandra::engine::archive::BundleManifest::kAssetName,
                              vandra::engine::archive::AssetType::Manifest)) {
        for (const auto& e : m->GetManifest()->entries()) {
            std::string deps;
            for (const auto& d : e.dependencies) deps += (deps.empty() ? "" : ", ") + d;
            std::printf("bundle %s  sha256 %s%s%s\n", e.name.c_str(), e.hash.c_str(), deps.empty() ? "" : "  needs ",
                        deps.c_str());
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") return Usage(true);
    if (argc < 2) return Usage();
    std::string cmd = argv[1];
    try {
        if (cmd == "build" && argc == 4) {
            Print(bundletool::PackResources(argv[2], argv[3]));
            return 0;
        }
        if (cmd == "scripts" && argc == 4) {
            Print(bundletool::PackScripts(argv[2], argv[3]));
            return 0;
        }
        if (cmd == "list" && argc == 3) return List(argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bundle: %s\n", e.what());
        return 1;
    }
    return Usage();
}
