// The bundle packer: resource folders into bundles with their manifest, checked first.
#include <gtest/gtest.h>

#include <filesystem>

#include "BundlePacker.h"
#include "engine/archive/Bundle.h"
#include "engine/archive/BundleManifest.h"
#include "support/TempDir.h"

namespace {

using bundletool::PackError;
using bundletool::PackResources;

// Covers the ways a bundle gets its name. Without a "name" the folder path is used in lower case,
// so Common/Base becomes common/base.varnik3d. UI/Login is lowered and given the extension, and
// Icon/Item_1.assetbundles keeps the one it has. Dependencies may be written with or without the
// extension.
void Source(const testsupport::TempDir& dir) {
    dir.Write("src/Common/Base/bundle.json", R"({"assets":[{"name":"motto","type":"text","path":"motto.txt"}]})");
    dir.Write("src/Common/Base/motto.txt", "hello");
    dir.Write("src/heroes/bundle.json", R"({"dependencies":["common/base"],
        "assets":[{"name":"Hero","type":"template","path":"t/Hero.json"}]})");
    dir.Write("src/heroes/t/Hero.json", R"({"name":"Hero"})");
    dir.Write("src/heroes/notes.txt", "packed too");
    dir.Write("src/other/bundle.json", R"({"name":"UI/Login","dependencies":["heroes.varnik3d"],"assets":[]})");
    dir.Write("src/icons/bundle.json", R"({"name":"Icon/Item_1.assetbundles","assets":[]})");
}

TEST(BundlePackerTest, PacksFoldersIntoNamedBundlesWithTheirManifest) {
    testsupport::TempDir dir;
    Source(dir);
    auto packed = PackResources(dir / "src", dir / "out");
    // Four folders make four bundles, and the manifest bundle is the fifth. The manifest itself
    // lists just the four.
    ASSERT_EQ(packed.size(), 5u);
    auto manifestBundle = vandra::engine::archive::Bundle::Open(dir / "out/StreamingAssets", "StreamingAssets");
    auto m =
        manifestBundle->LoadAsset("AssetBundleManifest", vandra::engine::archive::AssetType::Manifest)->GetManifest();
    EXPECT_EQ(m->GetAllAssetBundles(), (std::vector<std::string>{"common/base.varnik3d", "heroes.varnik3d",
                                                                 "icon/item_1.assetbundles", "ui/login.varnik3d"}));
    // The login bundle names only heroes, and common/base comes in through heroes. The direct list
    // below therefore stays at one entry.
    EXPECT_EQ(m->GetAllDependencies("ui/login.varnik3d"),
              (std::vector<std::string>{"common/base.varnik3d", "heroes.varnik3d"}));
    EXPECT_EQ(m->GetDirectDependencies("ui/login.varnik3d"), (std::vector<std::string>{"heroes.varnik3d"}));
    // The hash covers the finished bundle file, so it can be checked against the bytes on disk.
    for (const auto& name : m->GetAllAssetBundles())
        EXPECT_EQ(vandra::engine::archive::Sha256HexOfFile(dir / ("out/" + name)), m->GetAssetBundleHash(name)) << name;

    auto heroes = vandra::engine::archive::Bundle::Open(dir / "out/heroes.varnik3d", "heroes.varnik3d");
    EXPECT_TRUE(heroes->Contains("Hero", vandra::engine::archive::AssetType::Template));
    // No asset in bundle.json refers to notes.txt, yet it is packed as an entry.
    EXPECT_EQ(heroes->ReadEntry("notes.txt"), "packed too");
    // The source index of heroes has no name, so the packer must have written the resolved one
    // into the packed copy.
    EXPECT_NE(heroes->ReadEntry("bundle.json").find("\"name\": \"heroes.varnik3d\""), std::string::npos);

    // The same source packs to the same bytes.
    auto again = PackResources(dir / "src", dir / "out2");
    // A second output folder also shows that the target path does not get into the bytes.
    for (size_t i = 0; i < packed.size(); ++i) EXPECT_EQ(again[i].hash, packed[i].hash) << packed[i].name;
    EXPECT_FALSE(std::filesystem::exists(dir / "out/.bundle-scratch"));
}

TEST(BundlePackerTest, BadSourcesAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* file;
        const char* contents;
        const char* message;
    } cases[] = {
        {"src/heroes/bundle.json", R"({"assets":[{"name":"Hero","type":"template","path":"gone.json"}]})",
         "no file gone.json"},
        {"src/heroes/t/Hero.json", "{ not json", "t/Hero.json is not valid JSON"},
        {"src/heroes/bundle.json", R"({"assets":[{"name":"Hero","type":"prefab","path":"t/Hero.json"}]})",
         "unknown type \"prefab\""},
        {"src/heroes/bundle.json", R"({"dependencies":["ghost"],"assets":[]})",
         "depends on ghost.varnik3d, which the manifest does not list"},
        {"src/Common/Base/bundle.json", R"({"dependencies":["ui/login"],"assets":[]})", "dependency cycle"},
        {"src/heroes/bundle.json", R"({"assets":[{"name":"x","type":"text","path":"../escape.txt"}]})",
         "../escape.txt"},
        {"src/other/bundle.json", R"({"name":"heroes","assets":[]})", "two folders make the bundle heroes.varnik3d"},
    };
    // The cycle case closes a ring: common/base needs ui/login, which needs heroes, which needs
    // common/base. In the last case a folder named other claims the name that the heroes folder
    // already gets from its path.
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        Source(dir);
        // One file of a good source tree is replaced, so that file alone can be the reason for the
        // refusal.
        dir.Write(c.file, c.contents);
        try {
            PackResources(dir / "src", dir / "out");
            // This records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.contents;
        } catch (const PackError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // Even the output folder must be missing, which means all the checks come before the first
        // write.
        EXPECT_FALSE(std::filesystem::exists(dir / "out")) << c.message;
    }
}

}  // namespace
