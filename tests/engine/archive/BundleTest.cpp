// Bundles: opening, loading assets now and as stepwise operations, unloading, the manifest,
// and fetching through the content-hash cache.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/mount.h>
#include <unistd.h>
#include <zip.h>

#include <functional>

#include "engine/archive/Bundle.h"
#include "engine/archive/BundleManifest.h"
#include "engine/archive/Bundles.h"
#include "engine/ComponentKinds.h"
#include "engine/Files.h"
#include "engine/http/Http.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/Template.h"
#include "support/BundleFiles.h"
#include "support/TempDir.h"

namespace {

using testsupport::BundleIndex;
using testsupport::WriteBundleFile;
using vandra::engine::archive::AssetType;
using vandra::engine::archive::Bundle;
using vandra::engine::archive::BundleError;
using vandra::engine::archive::BundleManifest;
using vandra::engine::archive::Bundles;

const char* kTemplate = R"({"name": "Hero", "components": [{"kind": "Rotator", "fields": {"speed": [0, 10, 0]}}],
                            "children": [{"name": "Hat"}]})";

testsupport::BundleEntries HeroEntries() {
    return {{"bundle.json", BundleIndex({{"Hero", "template", "hero.json"},
                                         {"greeting", "text", "texts/greeting.txt"},
                                         {"icon", "texture", "icon.png"},
                                         {"Broken", "template", "broken.json"}})},
            {"hero.json", kTemplate},
            {"texts/greeting.txt", "hello, 世界"},
            {"icon.png", std::string("\x89PNG\r\n\x1a\n", 8)},
            {"broken.json", R"({"name": "B", "components": [{"kind": "NoSuchKind"}]})"}};
}

class BundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        vandra::engine::ComponentKinds::RegisterEngine();
        runtime.GetSettings().Set("bundles.cache_folder", dir / "cache");
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) runtime.Tick(1.0 / 60);
    }
    // Ticks until the request is done (local fetches take a frame or two).
    template <class R>
    void Await(const R& r) {
        for (int i = 0; i < 200 && !r->IsDone(); ++i) {
            vandra::engine::http::Http::Of(runtime).WaitForActivity(5);
            runtime.Tick(1.0 / 60);
        }
        ASSERT_TRUE(r->IsDone());
    }
    testsupport::TempDir dir;
    vandra::engine::Runtime runtime;
};

TEST_F(BundleTest, LoadsAssetsByNameAndType) {
    WriteBundleFile(dir / "hero.varnik3d", HeroEntries());
    auto b = Bundle::Open(dir / "hero.varnik3d", "ui/hero.varnik3d");
    EXPECT_EQ(b->GetAllAssetNames(), (std::vector<std::string>{"Hero", "greeting", "icon", "Broken"}));

    auto text = b->LoadAsset("greeting", AssetType::Text);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "hello, 世界");
    EXPECT_EQ(text->bundleName(), "ui/hero.varnik3d");
    EXPECT_EQ(b->LoadAsset("GREETING", AssetType::Text), text);         // same object, any case
    EXPECT_EQ(b->LoadAsset("greeting", AssetType::Template), nullptr);  // other type
    EXPECT_EQ(b->LoadAsset("nothing", AssetType::Text), nullptr);
    EXPECT_EQ(b->LoadAsset("icon", AssetType::Bytes)->bytes().substr(1, 3), "PNG");  // bytes of any asset
    EXPECT_EQ(b->LoadAsset("icon", AssetType::Texture)->bytes().size(), 8u);

    auto hero = b->LoadAsset("Hero", AssetType::Template);
    ASSERT_TRUE(hero && hero->GetTemplate());
    vandra::engine::SceneObject& go = runtime.Instantiate(*hero->GetTemplate());
    EXPECT_EQ(go.name(), "Hero(Clone)");
    EXPECT_NE(go.FindChild("Hat"), nullptr);

    try {
        b->LoadAsset("Broken", AssetType::Template);
        ADD_FAILURE() << "an unknown kind was accepted";
    } catch (const BundleError& e) {
        EXPECT_NE(std::string(e.what()).find("unknown component kind 'NoSuchKind'"), std::string::npos) << e.what();
    }
}

TEST_F(BundleTest, UnloadKeepsOrReleasesLoadedAssets) {
    WriteBundleFile(dir / "hero.varnik3d", HeroEntries());
    for (bool thorough : {false, true}) {
        auto b = Bundle::Open(dir / "hero.varnik3d", "hero");
        auto text = b->LoadAsset("greeting", AssetType::Text);
        auto hero = b->LoadAsset("Hero", AssetType::Template);
        vandra::engine::SceneObject& go = runtime.Instantiate(*hero->GetTemplate());
        b->Unload(thorough);
        EXPECT_TRUE(b->unloaded());
        EXPECT_THROW(b->LoadAsset("greeting", AssetType::Text), BundleError);
        EXPECT_EQ(text->unloaded(), thorough);
        if (thorough)
            EXPECT_THROW(text->bytes(), BundleError);
        else
            EXPECT_EQ(text->text(), "hello, 世界");
        EXPECT_FALSE(go.destroyed());  // instances are the scene's, never the bundle's
    }
}

TEST_F(BundleTest, BrokenBundlesAreRefusedWithTheReason) {
    struct Case {
        const char* what;
        testsupport::BundleEntries entries;
        const char* message;
    } cases[] = {
        {"no index", {{"a.txt", "x"}}, "no bundle.json"},
        {"bad json", {{"bundle.json", "{"}}, "not valid JSON"},
        {"bad type",
         {{"bundle.json", BundleIndex({{"a", "movie", "a.txt"}})}, {"a.txt", "x"}},
         "unknown type \"movie\""},
        {"missing entry", {{"bundle.json", BundleIndex({{"a", "text", "gone.txt"}})}}, "no entry gone.txt"},
    };
    for (const auto& c : cases) {
        std::string file = dir / (std::string(c.what) + ".upk");
        WriteBundleFile(file, c.entries);
        try {
            Bundle::Open(file, "b");
            ADD_FAILURE() << c.what;
        } catch (const BundleError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }
    // Truncated, and not a bundle file at all.
    WriteBundleFile(dir / "whole.upk", HeroEntries());
    std::string whole = *vandra::engine::Files::ReadAll(dir / "whole.upk");
    vandra::engine::Files::WriteAtomic(dir / "cut.upk", whole.substr(0, whole.size() / 2));
    EXPECT_THROW(Bundle::Open(dir / "cut.upk", "b"), BundleError);
    EXPECT_THROW(Bundle::Open(dir / "absent.upk", "b"), BundleError);
}

TEST_F(BundleTest, AsyncLoadsFinishInTheNextFrameInOrder) {
    WriteBundleFile(dir / "hero.varnik3d", HeroEntries());
    auto b = Bundle::Open(dir / "hero.varnik3d", "hero");
    std::vector<std::string> order;
    auto a = b->LoadAssetAsync("Hero", AssetType::Template);
    auto missing = b->LoadAssetAsync("nothing", AssetType::Text);
    auto broken = b->LoadAssetAsync("Broken", AssetType::Template);
    EXPECT_FALSE(a->IsDone());
    vandra::engine::LogCapture log;
    Frames(1);
    EXPECT_TRUE(a->IsDone() && missing->IsDone() && broken->IsDone());
    EXPECT_TRUE(a->asset() && a->asset()->GetTemplate());
    EXPECT_FALSE(missing->asset());
    EXPECT_TRUE(missing->error().empty());
    EXPECT_FALSE(broken->asset());
    EXPECT_TRUE(log.Contains(vandra::engine::LogLevel::Error, "unknown component kind 'NoSuchKind'"));
}

TEST(BundleManifestTest, BuildsLoadOrderAndRefusesBadManifests) {
    std::string h(64, 'a');
    auto m =
        BundleManifest::Build({{"a", h, {}, {"b", "c"}}, {"b", h, {}, {"d"}}, {"c", h, {}, {"d"}}, {"d", h, {}, {}}});
    EXPECT_EQ(m->GetAllDependencies("a"), (std::vector<std::string>{"d", "b", "c"}));
    EXPECT_EQ(m->GetDirectDependencies("a"), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(m->GetAllAssetBundles(), (std::vector<std::string>{"a", "b", "c", "d"}));
    auto back = BundleManifest::Parse(m->ToJson(), "x");
    EXPECT_EQ(back->GetAllDependencies("a"), m->GetAllDependencies("a"));
    EXPECT_EQ(back->GetAssetBundleHash("b"), h);
    EXPECT_EQ(back->GetAssetBundleHash("zzz"), "");

    auto entry = [&](const std::string& name, std::string deps, std::string direct, std::string hash = "") {
        return "{\"name\":\"" + name + "\",\"hash\":\"" + (hash.empty() ? h : hash) + "\",\"dependencies\":[" + deps +
               "],\"direct\":[" + direct + "]}";
    };
    struct Case {
        std::string json;
        const char* message;
    } cases[] = {
        {"{\"bundles\":[" + entry("a", "\"b\"", "\"b\"") + "," + entry("b", "\"a\"", "\"a\"") + "]}",
         "dependency cycle a -> b -> a"},
        {"{\"bundles\":[" + entry("a", "\"b\"", "") + "," + entry("b", "\"c\"", "") + "," + entry("c", "\"b\"", "") +
             "]}",
         "dependency cycle b -> c -> b"},
        {"{\"bundles\":[" + entry("a", "\"a\"", "") + "]}", "dependency cycle a -> a"},
        {"{\"bundles\":[" + entry("a", "\"ghost\"", "") + "]}", "a depends on ghost, which the manifest does not list"},
        {"{\"bundles\":[" + entry("a", "", "", "1234") + "]}", "bundle a has no SHA-256 content hash"},
        {"{\"bundles\":[" + entry("a", "", "") + "," + entry("a", "", "") + "]}", "bundle a is listed twice"},
        {"[1, 2]", "not a manifest"},
    };
    for (const auto& c : cases) {
        try {
            BundleManifest::Parse(c.json, "m");
            ADD_FAILURE() << c.json;
        } catch (const BundleError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(BundleManifest::Build({{"a", h, {}, {"b"}}, {"b", h, {}, {"a"}}}), BundleError);
}

TEST_F(BundleTest, CacheIsReusedOnEqualHashAndRefetchedOnAnother) {
    std::string file = dir / "src/hero.varnik3d";
    WriteBundleFile(file, HeroEntries());
    std::string hash = vandra::engine::archive::Sha256HexOfFile(file);
    Bundles& bundles = Bundles::Of(runtime);

    auto first = bundles.Fetch("file://" + file, "ui/hero.varnik3d", hash);
    Await(first);
    ASSERT_TRUE(first->bundle()) << first->error();
    EXPECT_FALSE(first->fromCache());
    EXPECT_EQ(bundles.downloads(), 1);
    EXPECT_TRUE(vandra::engine::Files::IsFile(bundles.CachePath("ui/hero.varnik3d", hash)));

    // Same hash: served from the cache, even with the source gone.
    std::filesystem::rename(file, file + ".away");
    auto second = bundles.Fetch("file://" + file, "ui/hero.varnik3d", hash);
    Await(second);
    ASSERT_TRUE(second->bundle()) << second->error();
    EXPECT_TRUE(second->fromCache());
    EXPECT_EQ(bundles.downloads(), 1);
    EXPECT_EQ(second->bundle()->LoadAsset("greeting", AssetType::Text)->text(), "hello, 世界");

    // A new version of the bundle (another hash): fetched, and replaces the old copy.
    auto entries = HeroEntries();
    entries["texts/greeting.txt"] = "hello again";
    WriteBundleFile(file, entries);
    std::string hash2 = vandra::engine::archive::Sha256HexOfFile(file);
    auto third = bundles.Fetch(file, "ui/hero.varnik3d", hash2);  // a plain path works too
    Await(third);
    ASSERT_TRUE(third->bundle()) << third->error();
    EXPECT_EQ(bundles.downloads(), 2);
    EXPECT_EQ(third->bundle()->LoadAsset("greeting", AssetType::Text)->text(), "hello again");
    EXPECT_FALSE(vandra::engine::Files::IsFile(bundles.CachePath("ui/hero.varnik3d", hash)));

    // A broken cached copy is dropped and fetched again.
    std::string cached = bundles.CachePath("ui/hero.varnik3d", hash2);
    vandra::engine::Files::WriteAtomic(cached, "garbage");
    auto fourth = bundles.Fetch(file, "ui/hero.varnik3d", hash2);
    Await(fourth);
    ASSERT_TRUE(fourth->bundle()) << fourth->error();
    EXPECT_EQ(bundles.downloads(), 3);
    EXPECT_EQ(vandra::engine::archive::Sha256HexOfFile(cached), hash2);
}

TEST_F(BundleTest, TamperedTruncatedOrMissingBundlesAreRefusedAndNeverCached) {
    std::string file = dir / "hero.varnik3d";
    WriteBundleFile(file, HeroEntries());
    std::string hash = vandra::engine::archive::Sha256HexOfFile(file);
    std::string whole = *vandra::engine::Files::ReadAll(file);
    Bundles& bundles = Bundles::Of(runtime);

    std::string tampered = whole;
    tampered[tampered.size() - 3] ^= 1;
    std::string variants[] = {tampered, whole.substr(0, whole.size() - 10)};
    for (const auto& bytes : variants) {
        vandra::engine::Files::WriteAtomic(file, bytes);
        vandra::engine::LogCapture log;
        auto r = bundles.Fetch(file, "hero", hash);
        Await(r);
        EXPECT_FALSE(r->bundle());
        EXPECT_NE(r->error().find("differs from the manifest's " + hash + "; refused"), std::string::npos)
            << r->error();
        EXPECT_TRUE(log.Contains(vandra::engine::LogLevel::Error, "refused"));
        EXPECT_FALSE(std::filesystem::exists(bundles.CachePath("hero", hash)));
    }

    auto missing = bundles.Fetch(dir / "nowhere.varnik3d", "nowhere", hash);
    Await(missing);
    EXPECT_FALSE(missing->bundle());
    EXPECT_NE(missing->error().find("cannot fetch"), std::string::npos) << missing->error();

    auto unhashed = bundles.Fetch(file, "hero", "");
    Await(unhashed);
    EXPECT_NE(unhashed->error().find("no content hash"), std::string::npos);
}

// A cache copy that cannot be written does not cost the load: the verified bytes are opened
// from memory and the failure is logged. Nothing half-written stays in the cache.
TEST_F(BundleTest, ACacheThatCannotBeWrittenStillDeliversTheBundle) {
    std::string file = dir / "hero.varnik3d";
    WriteBundleFile(file, HeroEntries());
    const std::string hash = vandra::engine::archive::Sha256HexOfFile(file);
    Bundles& bundles = Bundles::Of(runtime);
    const std::filesystem::path folder = std::filesystem::path(bundles.CachePath("ui/hero", hash)).parent_path();
    struct Case {
        const char* name;
        std::function<bool()> spoil;  // false: not possible here
        std::function<void()> undo;
    };
    const Case cases[] = {
        {"full disk",
         [&] {
             std::filesystem::create_directories(folder);
             if (::geteuid() != 0 || ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) return false;
             auto free = std::filesystem::space(folder).available;
             std::ofstream(folder / "filler", std::ios::binary) << std::string(free, 'f');
             return true;
         },
         [&] { ::umount2(folder.c_str(), MNT_DETACH); }},
        {"a file where its folder goes",
         [&] {
             std::filesystem::remove_all(folder);
             std::ofstream(folder) << "in the way";
             return true;
         },
         [&] { std::filesystem::remove(folder); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.spoil()) continue;  // mounting needs root
        vandra::engine::LogCapture log;
        auto r = bundles.Fetch(file, "ui/hero", hash);
        Await(r);
        ASSERT_TRUE(r->bundle()) << r->error();
        EXPECT_EQ(r->bundle()->LoadAsset("greeting", AssetType::Text)->text(), "hello, 世界");
        EXPECT_TRUE(log.Contains(vandra::engine::LogLevel::Error, "bundle ui/hero: cannot keep a copy in the cache"));
        EXPECT_FALSE(std::filesystem::exists(bundles.CachePath("ui/hero", hash)));
        r.reset();
        c.undo();
    }
}

// Files of fetches a kill cut short go when the service starts; a running process's stay.
TEST_F(BundleTest, LeftoverFetchFilesOfAKilledProcessGoAtStart) {
    std::filesystem::create_directories(dir / "cache");
    for (const char* name : {".fetch-2147483647-3", ".fetch-1-0", "keep.txt"})
        std::ofstream(dir / "cache" + "/" + name) << "x";
    Bundles::Of(runtime);
    EXPECT_FALSE(std::filesystem::exists(dir / "cache/.fetch-2147483647-3"));
    EXPECT_TRUE(std::filesystem::exists(dir / "cache/.fetch-1-0"));  // process 1 runs
    EXPECT_TRUE(std::filesystem::exists(dir / "cache/keep.txt"));
}

TEST_F(BundleTest, UncachedFetchReadsAfreshFromJarToo) {
    WriteBundleFile(dir / "hero.varnik3d", HeroEntries());
    auto r = Bundles::Of(runtime).FetchUncached("file://" + dir / "hero.varnik3d", "hero");
    Await(r);
    ASSERT_TRUE(r->bundle()) << r->error();
    EXPECT_EQ(r->bundle()->LoadAsset("greeting", AssetType::Text)->text(), "hello, 世界");
    // Nothing but the cache's own folder is left behind.
    size_t files = 0;
    for (auto& e : std::filesystem::recursive_directory_iterator(dir / "cache")) files += e.is_regular_file();
    EXPECT_EQ(files, 0u);

    // A bundle inside an Android package.
    std::string bytes = *vandra::engine::Files::ReadAll(dir / "hero.varnik3d");
    int err = 0;
    zip_t* z = zip_open((dir / "app.apk").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
    ASSERT_GE(zip_file_add(z, "assets/assetbundles/hero.varnik3d", src, ZIP_FL_OVERWRITE), 0);
    ASSERT_EQ(zip_close(z), 0);
    auto jar = Bundles::Of(runtime).FetchUncached(
        "jar:file://" + dir / "app.apk" + "!/assets/assetbundles/hero.varnik3d", "hero");
    Await(jar);
    ASSERT_TRUE(jar->bundle()) << jar->error();
    EXPECT_TRUE(jar->bundle()->Contains("Hero", AssetType::Template));
}

}  // namespace
