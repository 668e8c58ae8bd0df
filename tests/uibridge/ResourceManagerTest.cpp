// The resource manager: naming, request joining, dependency counting and unloading, on real
// bundle files, in C++ and through Lua.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/archive/Bundles.h"
#include "engine/ComponentKinds.h"
#include "engine/Files.h"
#include "engine/http/Http.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "render/Image.h"
#include "render/Textures.h"
#include "support/BundleFiles.h"
#include "support/ScriptFixture.h"
#include "support/TempDir.h"
#include "uibridge/ResourceManager.h"
#include "uibridge/bindings.h"

namespace {

using testsupport::BundleIndex;
using vandra::engine::LogCapture;
using vandra::engine::LogLevel;
using vandra::uibridge::AssetArray;
using vandra::uibridge::ResourceManager;

// Pattern for each template asset in these tests. The script test reads its shape back: two
// component kinds in this order, one child, and two objects counting the root. AutoDestroy gets
// 100 seconds because a full Settle of 300 frames at 1/60 s passes just 5, so an instance outlives
// the test.
const char* kHero = R"({"name": "Hero", "components": [{"kind": "Rotator", "fields": {"speed": [0, 30, 0]}},
                                                       {"kind": "AutoDestroy", "fields": {"seconds": 100}}],
                        "children": [{"name": "Hat"}]})";

// Makes the entries of one bundle: a JSON file per name, plus bundle.json with a row of name, type
// and file for each. The index is written after the loop because it needs the complete list of
// rows.
testsupport::BundleEntries Templates(const std::vector<std::string>& names) {
    std::vector<std::array<std::string, 3>> index;
    testsupport::BundleEntries entries;
    for (const auto& n : names) {
        index.push_back({n, "template", n + ".json"});
        // The first "Hero" in the pattern is the root's name, so replacing four characters there
        // renames the template. For "Base" the root becomes Base while the child stays Hat. Both
        // temporaries hold the same text, so the offset found in one fits the other.
        entries[n + ".json"] = std::string(kHero).replace(std::string(kHero).find("Hero"), 4, n);
    }
    entries["bundle.json"] = BundleIndex(index);
    return entries;
}

// ui/hero depends on common/base and common/extra.
std::vector<testsupport::BundleSpec> Set() {
    // Each row is a path, its entries and the paths it depends on. The file parts (base, extra,
    // hero, login) differ, so a bare name such as "Hero" matches one path. A test below expects
    // exactly these four in the manifest, so a new row changes that count.
    return {
        {"common/base.varnik3d", Templates({"Base"}), {}},
        {"common/extra.varnik3d", Templates({"Extra"}), {}},
        {"ui/hero.varnik3d",
         Templates({"Hero", "Sidekick", "Villain"}),
         {"common/base.varnik3d", "common/extra.varnik3d"}},
        {"ui/login.varnik3d", Templates({"Login"}), {}},
    };
}

// Sets up a resource manager over a bundle folder and gives the tests short ways to drive frames
// and read counts. It keeps a reference to the runtime and a plain pointer to the component that
// lives in it, so it must not outlive the runtime.
class Resources {
public:
    explicit Resources(vandra::engine::Runtime& rt, const testsupport::TempDir& dir, bool write = true) : rt_(rt) {
        vandra::engine::ComponentKinds::RegisterEngine();
        // Tests that prepare their own bundle folder pass write = false; otherwise this set would
        // be written over the same folder.
        if (write) testsupport::WriteBundleSet(dir / "bundles", Set());
        rt.GetSettings().Set("resources.bundle_url", dir / "bundles");
        rt.GetSettings().Set("bundles.cache_folder", dir / "cache");
        // Added after both settings, because the manager starts on its manifest as soon as it is
        // added: the cycle test finds the manifest error in the log right after this constructor.
        rm = &rt.CreateObject("GameManager").AddComponent<ResourceManager>();
    }
    // Ticks until the manager has no request left (or gives up).
    void Settle() {
        // The bound turns a request that never finishes into a test failure instead of a hang. The
        // ASSERT below returns from Settle alone, so the calling test still runs on after it
        // fails.
        for (int i = 0; i < 300 && !rm->m_LoadRequests.empty(); ++i) Frame();
        ASSERT_TRUE(rm->m_LoadRequests.empty());
    }
    // Waits on the http side before the tick, so that the limited number of frames in Settle is
    // not used up while a transfer has had no time to move.
    void Frame() {
        vandra::engine::http::Http::Of(rt_).WaitForActivity(5);
        rt_.Tick(1.0 / 60);
    }
    // The answer for a path that is not loaded is -99, since 0 is a real count for a dependency
    // loaded on demand and -1 is what a count can fall to during an unload.
    int Count(const std::string& path) {
        auto it = rm->m_LoadedAssetBundles.find(path);
        return it == rm->m_LoadedAssetBundles.end() ? -99 : it->second.m_ReferencedCount;
    }
    // Looks in the map itself. GetLoadedAssetBundle is stricter: it also answers null for a bundle
    // that is in the map but has lost a dependency.
    bool Loaded(const std::string& path) { return rm->m_LoadedAssetBundles.count(path) > 0; }
    int64_t Downloads() { return vandra::engine::archive::Bundles::Of(rt_).downloads(); }

    ResourceManager* rm;

private:
    vandra::engine::Runtime& rt_;
};

class ResourceManagerTest : public ::testing::Test {
protected:
    // Declared before the runtime, so it is destroyed after it: the bundle and cache folders still
    // exist while the runtime shuts down.
    testsupport::TempDir dir;
    vandra::engine::Runtime runtime;
};

// A bare name is lowered, given the extension and compared with the file part of the manifest's
// paths; a name with a slash is only normalised. "StreamingAssets" is accepted in that exact
// spelling, so "streamingassets" is treated as an ordinary bare name and finds nothing.
TEST_F(ResourceManagerTest, NamesNormaliseAndResolveByFilePart) {
    Resources res(runtime, dir);
    ResourceManager& rm = *res.rm;
    EXPECT_EQ(ResourceManager::LowerAbNameAndAddExtName("UI/Login"), "ui/login.varnik3d");
    EXPECT_EQ(ResourceManager::LowerAbNameAndAddExtName("ui/login.varnik3d"), "ui/login.varnik3d");
    LogCapture log;
    struct Case {
        const char* name;
        std::optional<std::string> path;
    } cases[] = {
        {"StreamingAssets", "StreamingAssets"},  {"Login", "ui/login.varnik3d"},
        {"LOGIN.varnik3d", "ui/login.varnik3d"}, {"UI/Login", "ui/login.varnik3d"},
        {"ui/absent", "ui/absent.varnik3d"},  // a path is taken as it stands
        {"streamingassets", std::nullopt},       {"Nothing", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(rm.GetRealAssetPath(c.name), c.path) << c.name;
    EXPECT_TRUE(log.Contains(LogLevel::Error, "GetRealAssetPath Error:>>nothing.varnik3d"));
    EXPECT_EQ(rm.m_AllManifest.size(), 4u);

    // An unresolved name fails to its caller and queues nothing.
    EXPECT_THROW(rm.LoadPrefab("Nothing", "X", nullptr), std::runtime_error);
    EXPECT_TRUE(rm.m_LoadRequests.empty());
    log.Clear();
    // The first count line is logged before the name is resolved, so a failed unload leaves the
    // "before" line without its "after" partner.
    EXPECT_THROW(rm.UnloadAssetBundle("Nothing", false), std::runtime_error);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "0 assetbundle(s) in memory before unloading "));
    EXPECT_FALSE(log.Contains("after unloading"));
}

TEST_F(ResourceManagerTest, TwoLoadsOfOnePathInAFrameShareOneFetch) {
    Resources res(runtime, dir);
    std::vector<std::string> calls;
    res.rm->LoadPrefab("Login", "Login", [&](const AssetArray& a) { calls.push_back("first:" + a.at(0)->name()); });
    res.rm->LoadPrefabArray("ui/login", {"Login", "Missing"}, [&](const AssetArray& a) {
        // An asset the bundle does not have leaves a null at its own position, so the array still
        // lines up with the names that were asked for.
        calls.push_back("second:" + a.at(0)->name() + (a.at(1) ? "+?" : "+null"));
    });
    // Both spellings, "Login" and "ui/login", resolve to the same key, which is what lets the
    // second request join the first.
    EXPECT_EQ(res.rm->m_LoadRequests.at("ui/login.varnik3d").size(), 2u);
    res.Settle();
    EXPECT_EQ(calls, (std::vector<std::string>{"first:Login", "second:Login+null"}));
    EXPECT_EQ(res.Downloads(), 1);
    // The count follows served requests, not fetches: one download, two requests, count 2.
    EXPECT_EQ(res.Count("ui/login.varnik3d"), 2);
}

TEST_F(ResourceManagerTest, ARequestJoiningWhileAssetsLoadIsServedByTheSameTask) {
    Resources res(runtime, dir);
    std::vector<std::string> calls;
    // Three assets give the task work to do after the bundle itself has arrived; the test needs
    // that gap to slip in a late request.
    res.rm->LoadPrefabArray("Hero", {"Hero", "Sidekick", "Villain"},
                            [&](const AssetArray& a) { calls.push_back("array"); });
    // Stops at the first frame where the bundle is in the map. Settle would run on until the
    // requests were gone, and there would be nothing left to join.
    for (int i = 0; i < 300 && !res.Loaded("ui/hero.varnik3d"); ++i) res.Frame();
    ASSERT_TRUE(res.Loaded("ui/hero.varnik3d"));
    ASSERT_EQ(res.rm->m_LoadRequests.count("ui/hero.varnik3d"), 1u);  // assets still loading
    size_t tasks = runtime.TaskCount();
    res.rm->LoadPrefab("Hero", "Villain", [&](const AssetArray& a) { calls.push_back("late:" + a.at(0)->name()); });
    EXPECT_EQ(runtime.TaskCount(), tasks);  // joined, no second task
    res.Settle();
    EXPECT_EQ(calls, (std::vector<std::string>{"array", "late:Villain"}));
    EXPECT_EQ(res.Count("ui/hero.varnik3d"), 2);
    EXPECT_EQ(res.Downloads(), 3);  // hero and its two dependencies, once each
}

TEST_F(ResourceManagerTest, DependenciesAlreadyLoadedGainACountOthersLoadFirstAtZero) {
    Resources res(runtime, dir);
    res.rm->LoadPrefab("Base", "Base", nullptr);
    res.Settle();
    ASSERT_EQ(res.Count("common/base.varnik3d"), 1);

    LogCapture log;
    bool served = false;
    res.rm->LoadPrefab("Hero", "Hero", [&](const AssetArray& a) {
        served = true;
        // By the time the request is served, the dependencies are in memory.
        EXPECT_TRUE(res.Loaded("common/extra.varnik3d"));
    });
    res.Settle();
    EXPECT_TRUE(served);
    EXPECT_EQ(res.Count("common/base.varnik3d"), 2);   // was loaded: one more
    EXPECT_EQ(res.Count("common/extra.varnik3d"), 0);  // loaded on demand: starts at 0
    EXPECT_EQ(res.Count("ui/hero.varnik3d"), 1);
    EXPECT_EQ(res.rm->m_Dependencies.at("ui/hero.varnik3d"),
              (std::vector<std::string>{"common/base.varnik3d", "common/extra.varnik3d"}));
    // Base from the first load, then extra and hero. Base was in memory when hero asked for it, so
    // it is not fetched again.
    EXPECT_EQ(res.Downloads(), 3);
    EXPECT_FALSE(log.Contains(LogLevel::Error, ""));
}

TEST_F(ResourceManagerTest, UnloadReleasesOneLevelOfDependencies) {
    Resources res(runtime, dir);
    res.rm->LoadPrefab("Base", "Base", nullptr);
    res.Settle();
    res.rm->LoadPrefab("Hero", "Hero", nullptr);
    res.Settle();
    // Hero is in memory with its dependencies, so this request raises hero alone, from 1 to 2.
    // Dependencies are counted when the bundle that needs them is loaded, not at each request for
    // it: base stays at 2 and extra at 0.
    res.rm->LoadPrefab("Hero", "Hero", nullptr);
    res.Settle();
    // base: 1 (own request) + 1 (found loaded as hero's dependency); extra 0; hero 2.
    ASSERT_EQ(res.Count("common/base.varnik3d"), 2);
    ASSERT_EQ(res.Count("ui/hero.varnik3d"), 2);

    LogCapture log;
    res.rm->UnloadAssetBundle("Hero", true);  // count 2: hero stays at 1, dependencies lose one
    EXPECT_EQ(res.Count("ui/hero.varnik3d"), 1);
    EXPECT_EQ(res.Count("common/base.varnik3d"), 1);
    EXPECT_FALSE(res.Loaded("common/extra.varnik3d"));  // fell to -1: unloaded
    // The dependency record goes with the first unload although hero itself stays loaded. The next
    // unload of hero therefore has no dependencies to release, and base keeps its 1.
    EXPECT_EQ(res.rm->m_Dependencies.count("ui/hero.varnik3d"), 0u);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "3 assetbundle(s) in memory before unloading ui/hero.varnik3d"));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "common/extra.varnik3d has been unloaded successfully"));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "2 assetbundle(s) in memory after unloading ui/hero.varnik3d"));

    res.rm->UnloadAssetBundle("Hero", true);  // count 1: unloaded, dependencies untouched this time
    EXPECT_FALSE(res.Loaded("ui/hero.varnik3d"));
    EXPECT_EQ(res.Count("common/base.varnik3d"), 1);

    // The last count goes from 1 to 0, and that is enough to unload: a bundle leaves memory at 0
    // or below, not just when it drops under 0.
    res.rm->UnloadAssetBundle("Base", false);
    EXPECT_TRUE(res.rm->m_LoadedAssetBundles.empty());
    log.Clear();
    res.rm->UnloadAssetBundle("Base", false);  // not loaded: only the two count lines
    EXPECT_EQ(log.Lines().size(), 2u);
}

// With a single request served, one unload clears the whole set. The asset is then marked unloaded
// even though the test still holds a pointer to it, while an instance made from it earlier lives
// on.
TEST_F(ResourceManagerTest, UnloadingAtCountOneUnloadsTheDependenciesThatFallToZero) {
    Resources res(runtime, dir);
    std::shared_ptr<vandra::engine::archive::Asset> hero;
    res.rm->LoadPrefab("Hero", "Hero", [&](const AssetArray& a) { hero = a.at(0); });
    res.Settle();
    ASSERT_TRUE(hero);
    // Has to come before the unload: a template whose bundle is gone can no longer be
    // instantiated, as the script test below shows.
    vandra::engine::SceneObject& instance = runtime.Instantiate(*hero->GetTemplate());
    res.rm->UnloadAssetBundle("Hero", true);
    EXPECT_TRUE(res.rm->m_LoadedAssetBundles.empty());  // hero 1 -> 0, base and extra 0 -> -1
    EXPECT_TRUE(hero->unloaded());
    EXPECT_FALSE(instance.destroyed());
}

TEST_F(ResourceManagerTest, ABundleWhoseDependencyWentIsNotFetchedTwice) {
    Resources res(runtime, dir);
    res.rm->LoadPrefab("Hero", "Hero", nullptr);
    res.Settle();
    // Kept to compare identity later: the reload must find this same bundle object, not an equal
    // one opened a second time.
    auto held = res.rm->m_LoadedAssetBundles.at("ui/hero.varnik3d").m_AssetBundle;
    res.rm->UnloadAssetBundle("Base", false);  // 0 -> -1: gone, so hero no longer counts as loaded
    ASSERT_EQ(res.rm->GetLoadedAssetBundle("ui/hero.varnik3d"), nullptr);
    // Hero no longer counts as loaded, so its dependencies are gone through again: extra is found
    // in memory and goes from 0 to 1, base is loaded and starts at 0. Hero's own entry was never
    // removed, so serving the request takes it from 1 to 2.
    res.rm->LoadPrefab("Hero", "Hero", nullptr);
    res.Settle();
    EXPECT_EQ(res.rm->m_LoadedAssetBundles.at("ui/hero.varnik3d").m_AssetBundle, held);  // the same bundle
    EXPECT_EQ(res.Count("ui/hero.varnik3d"), 2);
    EXPECT_EQ(res.Count("common/base.varnik3d"), 0);  // loaded again on demand
    EXPECT_EQ(res.Count("common/extra.varnik3d"), 1);
    EXPECT_EQ(res.Downloads(), 3);  // base came back out of the bundle cache
}

// The unload takes the count from 1 to 0, which would normally remove the bundle, but a waiting
// request for the same path keeps it in the map. Serving that request then brings the count back
// to 1.
TEST_F(ResourceManagerTest, UnloadWhileALoadIsPendingKeepsTheBundle) {
    Resources res(runtime, dir);
    res.rm->LoadPrefab("Login", "Login", nullptr);
    res.Settle();
    res.rm->LoadPrefabArray("Login", {"Login", "Login"}, nullptr);  // pending again
    ASSERT_EQ(res.rm->m_LoadRequests.count("ui/login.varnik3d"), 1u);
    res.rm->UnloadAssetBundle("Login", false);
    EXPECT_TRUE(res.Loaded("ui/login.varnik3d"));
    EXPECT_EQ(res.Count("ui/login.varnik3d"), 0);
    res.Settle();
    EXPECT_EQ(res.Count("ui/login.varnik3d"), 1);
}

TEST_F(ResourceManagerTest, FailedBundlesDropTheirRequestsWithAnErrorLine) {
    Resources res(runtime, dir);
    int calls = 0;
    // Shared by the requests below that are meant to fail. A dropped request does not get its
    // callback, not even with an empty array, so the number must stay 0.
    auto count = [&](const AssetArray&) { ++calls; };

    // Listed in the manifest, but the file is gone.
    std::filesystem::remove(dir / "bundles/ui/login.varnik3d");
    LogCapture log;
    res.rm->LoadPrefab("Login", "Login", count);
    res.rm->LoadPrefab("Login", "Login", count);
    res.Settle();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "OnLoadAsset--->>>ui/login.varnik3d"));
    EXPECT_FALSE(res.Loaded("ui/login.varnik3d"));

    // Tampered after the manifest was written: refused, not cached, requests dropped.
    std::string file = dir / "bundles/common/base.varnik3d";
    std::string bytes = *vandra::engine::Files::ReadAll(file);
    // Flips one bit near the end and leaves the length as it was, so the size cannot give the
    // change away.
    bytes[bytes.size() - 2] ^= 0x20;
    vandra::engine::Files::WriteAtomic(file, bytes);
    log.Clear();
    res.rm->LoadPrefab("Hero", "Hero", count);
    res.Settle();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "differs from the manifest's"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "OnLoadAsset--->>>ui/hero.varnik3d"));
    EXPECT_FALSE(res.Loaded("common/base.varnik3d"));
    EXPECT_TRUE(res.Loaded("common/extra.varnik3d"));  // loaded, and stays at 0
    EXPECT_TRUE(res.Loaded("ui/hero.varnik3d"));
    // Hero's own file is good and enters the map, but with base refused it does not count as
    // loaded, so its request is dropped. Only a served request raises the count, hence 0.
    EXPECT_EQ(res.Count("ui/hero.varnik3d"), 0);
    for (auto& e : std::filesystem::recursive_directory_iterator(dir / "cache"))
        EXPECT_EQ(e.path().string().find("base"), std::string::npos) << e.path();

    // A path the manifest does not list.
    log.Clear();
    // Names with a slash are not checked against the manifest when the request is made. Unlike an
    // unknown bare name this does not throw; it is queued and fails later with a log line.
    res.rm->LoadPrefab("ui/absent", "X", count);
    res.Settle();
    EXPECT_TRUE(log.Contains(LogLevel::Error, "ui/absent.varnik3d is not in the bundle manifest"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "OnLoadAsset--->>>ui/absent.varnik3d"));
}

TEST_F(ResourceManagerTest, ABadOrMissingManifestLeavesLoadsFailingCleanly) {
    // A manifest with a dependency cycle is refused as a whole.
    std::string h(64, 'a');
    std::string cyclic = R"({"bundles":[{"name":"a.varnik3d","hash":")" + h +
                         R"(","dependencies":["b.varnik3d"],"direct":["b.varnik3d"]},{"name":"b.varnik3d","hash":")" +
                         h + R"(","dependencies":["a.varnik3d"],"direct":["a.varnik3d"]}]})";
    // Written before the manager exists, and Resources is told not to write its own set, so this
    // manifest is the one that gets read.
    testsupport::WriteBundleFile(dir / "bundles/StreamingAssets",
                                 {{"bundle.json", BundleIndex({{"AssetBundleManifest", "manifest", "manifest.json"}})},
                                  {"manifest.json", cyclic}});
    // Opened before Resources, because the manifest is refused during construction and the line
    // would otherwise be missed.
    LogCapture log;
    Resources res(runtime, dir, false);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "dependency cycle a.varnik3d -> b.varnik3d -> a.varnik3d"));
    EXPECT_FALSE(res.rm->m_AssetBundleManifest);
    bool called = false;
    // With no manifest a bare name could not be resolved and would throw at once. The path form
    // gets as far as the queue, so the test can see the request being dropped.
    res.rm->LoadPrefab("x/a", "A", [&](const AssetArray&) { called = true; });
    res.Settle();
    EXPECT_FALSE(called);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "OnLoadAsset--->>>x/a.varnik3d"));
}

TEST_F(ResourceManagerTest, BeforeTheManifestArrivesBareNamesFailAndPathsWait) {
    // An http base whose server refuses: the manifest is fetched as a task and never comes.
    runtime.GetSettings().Set("resources.bundle_url", "http://127.0.0.1:9/bundles/");
    runtime.GetSettings().Set("bundles.cache_folder", dir / "cache");
    // The manager is added by hand because Resources would point the bundle address at a local
    // folder, and the manifest would then not be loaded over http.
    auto& rm = runtime.CreateObject("GameManager").AddComponent<ResourceManager>();
    EXPECT_TRUE(rm.manifestLoading());
    LogCapture log;
    // A bare name needs the manifest's list to become a path, so it fails now. The path in the
    // next request needs no lookup and can wait for the manifest.
    EXPECT_THROW(rm.LoadPrefab("Login", "Login", nullptr), std::runtime_error);
    bool called = false;
    rm.LoadPrefab("ui/login", "Login", [&](const AssetArray&) { called = true; });
    for (int i = 0; i < 600 && !rm.m_LoadRequests.empty(); ++i) {
        vandra::engine::http::Http::Of(runtime).WaitForActivity(5);
        runtime.Tick(1.0 / 60);
    }
    EXPECT_TRUE(rm.m_LoadRequests.empty());
    EXPECT_FALSE(called);
    EXPECT_FALSE(rm.manifestLoading());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "no bundle manifest"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "OnLoadAsset--->>>ui/login.varnik3d"));
}

TEST_F(ResourceManagerTest, TheTexturesOfALoadedBundleReachTheRenderers) {
    auto png = vandra::render::Image::Create(3, 2)->EncodePng();
    testsupport::BundleEntries fx = Templates({"Flame"});
    // Replaces the index made by Templates, which lists the template alone, with one that also
    // names the texture.
    fx["bundle.json"] = BundleIndex({{"Flame", "template", "Flame.json"}, {"spark", "texture", "spark.png"}});
    fx["spark.png"] = std::string(png.begin(), png.end());
    testsupport::WriteBundleSet(dir / "bundles", {{"fx/flame.varnik3d", fx, {}}});
    Resources res(runtime, dir, false);
    // Checked before the load so that finding the texture afterwards proves it came with the
    // bundle. The request below names only the template, never the texture.
    EXPECT_FALSE(vandra::render::Textures::Of(runtime).Find("spark"));
    res.rm->LoadPrefab("Flame", "Flame", nullptr);
    res.Settle();
    auto image = vandra::render::Textures::Of(runtime).Find("spark");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 3);
}

// ---------------------------------------------------------------- through Lua

class ResourceScriptTest : public testsupport::ScriptFixture {
protected:
    // The bindings must be on the host before a script can name Vandra.ResourceManager.
    void SetUp() override { vandra::uibridge::registerUibridgeBindings(host); }
    testsupport::TempDir dir;
};

TEST_F(ResourceScriptTest, ScriptsLoadInstantiateAndUnload) {
    Resources res(runtime, dir);
    // Resources has to exist by now, since the script reaches the manager through mInst. hero, go,
    // order and names are globals on purpose: the callbacks set them and a later chunk reads them.
    Run(R"(
        local rm = Vandra.ResourceManager.mInst
        order = {}
        rm:Initialize("StreamingAssets", function() order[#order + 1] = "init" end)
        rm:LoadPrefab("Hero", "Hero", function(objs)
            order[#order + 1] = "prefab"
            hero = objs[1]
            go = GameObject.Instantiate(hero)
        end)
        rm:LoadPrefabArray_Lua("Hero", {"Sidekick", "Nope", "Villain"}, function(objs)
            order[#order + 1] = "array"
            names = objs[1].name .. "," .. tostring(objs[2]) .. "," .. objs[3].name
        end)
    )");
    res.Settle();
    // Two requests were served, so hero stands at 2 and needs two unloads: 2 to 1, then 1 to 0.
    // The pcalls turn the expected failures into values the test can read, including the exception
    // for an unresolved name, which reaches Lua as an error.
    Run(R"(
        result = table.concat(order, " ")
        kinds = table.concat(go.componentKinds, ",")
        goName, children, objects = go.name, go.childCount, hero.objectCount
        Vandra.ResourceManager.mInst:UnloadAssetBundle("Hero", false)
        Vandra.ResourceManager.mInst:UnloadAssetBundle("Hero", true)
        unloaded = hero.unloaded
        stillThere = go.name
        ok, err = pcall(GameObject.Instantiate, hero)
        ok2, err2 = pcall(function() Vandra.ResourceManager.mInst:LoadPrefab("Nothing", "X", function() end) end)
    )");
    EXPECT_EQ(String("result"), "init prefab array");
    // Lua arrays start at 1 and the missing "Nope" is nil in the middle, so Villain is still
    // third.
    EXPECT_EQ(String("names"), "Sidekick,nil,Villain");
    EXPECT_EQ(String("kinds"), "Rotator,AutoDestroy");
    EXPECT_EQ(String("goName"), "Hero(Clone)");
    EXPECT_EQ(Number("children"), 1);
    EXPECT_EQ(Number("objects"), 2);
    EXPECT_TRUE(Bool("unloaded"));
    EXPECT_EQ(String("stillThere"), "Hero(Clone)");
    EXPECT_FALSE(Bool("ok"));
    EXPECT_NE(String("err").find("was unloaded with its bundle"), std::string::npos) << String("err");
    EXPECT_FALSE(Bool("ok2"));
    EXPECT_NE(String("err2").find("no bundle named nothing.varnik3d"), std::string::npos) << String("err2");
    EXPECT_TRUE(res.rm->m_LoadedAssetBundles.empty());
}

TEST_F(ResourceScriptTest, ScriptsLoadAssetsOfAShippedBundleByNameAndType) {
    Resources res(runtime, dir);
    // LoadFromFile resolves its relative path against this folder, so it must be set before the
    // script runs.
    runtime.GetPlatform().streamingAssetsPath = dir / "bundles";
    // Opens a bundle directly, without the manager's requests and counts. Names match in any case
    // ("villain" finds Villain). An absent name, or a known type the asset does not have, gives
    // nil, while an unknown type such as "movie" is an error, as is loading from the bundle after
    // Unload.
    Run(R"(
        local b = AssetBundle.LoadFromFile("ui/hero.varnik3d")
        local hero = b:LoadAsset("Hero")
        go = GameObject.Instantiate(hero)
        heroType = b:LoadAsset("villain", "template").type
        none = b:LoadAsset("Hero", "text") == nil and b:LoadAsset("Nobody") == nil
        all = #b:LoadAllAssets("template") .. "," .. #b:LoadAllAssets("text")
        okType, errType = pcall(function() return b:LoadAsset("Hero", "movie") end)
        b:Unload(true)
        gone, unloaded = hero.unloaded, b.unloaded
        okAfter, errAfter = pcall(function() return b:LoadAsset("Hero") end)
    )");
    EXPECT_EQ(String("heroType"), "template");
    EXPECT_TRUE(Bool("none"));
    // The three templates of ui/hero, and an empty array, not nil, for a type the bundle has none
    // of.
    EXPECT_EQ(String("all"), "3,0");
    EXPECT_FALSE(Bool("okType"));
    EXPECT_NE(String("errType").find("unknown asset type \"movie\" (types: template, texture"), std::string::npos)
        << String("errType");
    EXPECT_TRUE(Bool("gone"));
    EXPECT_TRUE(Bool("unloaded"));
    EXPECT_FALSE(Bool("okAfter"));
    EXPECT_NE(String("errAfter").find("was unloaded"), std::string::npos) << String("errAfter");
    Run("name = go.name");
    EXPECT_EQ(String("name"), "Hero(Clone)");
}

TEST_F(ResourceScriptTest, AFailingScriptCallbackDoesNotStallTheBundle) {
    Resources res(runtime, dir);
    LogCapture log;
    Run(R"(
        local rm = Vandra.ResourceManager.mInst
        rm:LoadPrefab("Login", "Login", function() error("boom") end)
        rm:LoadPrefab("Login", "Login", function(objs) second = objs[1].name end)
    )");
    res.Settle();
    EXPECT_EQ(String("second"), "Login");
    EXPECT_TRUE(log.Contains(LogLevel::Error, "boom"));
    // The request whose callback raised an error counts as served like the other one, so the path
    // ends at 2.
    EXPECT_EQ(res.Count("ui/login.varnik3d"), 2);
}

TEST_F(ResourceScriptTest, TheManifestsOwnBundleAnswersWithAnEmptyEntry) {
    Resources res(runtime, dir);
    LogCapture log;
    // The manifest's own bundle is loaded by its exact name and has no asset called "Hero". That
    // is not a failed load: the callback runs once with nil in the first place, and the request is
    // counted.
    Run(R"(
        Vandra.ResourceManager.mInst:LoadPrefab("StreamingAssets", "Hero", function(objs)
            calls = (calls or 0) + 1
            empty = objs[1] == nil
        end)
    )");
    res.Settle();
    EXPECT_EQ(Number("calls"), 1);
    EXPECT_TRUE(Bool("empty"));
    EXPECT_EQ(res.Count("StreamingAssets"), 1);
    EXPECT_FALSE(log.Contains(LogLevel::Error, "OnLoadAsset--->>>"));
}

}  // namespace
