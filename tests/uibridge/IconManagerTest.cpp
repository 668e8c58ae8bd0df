// Icons from icon bundles: the queue, the pool and its use counts, the lookup order, the
// idle release, and loaders that show them.
#include <gtest/gtest.h>

#include <string>

#include "engine/Files.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "render/FrameBuffer.h"
#include "render/Image.h"
#include "support/BundleFiles.h"
#include "support/TempDir.h"
#include "ui/GRoot.h"
#include "ui/UIObjectFactory.h"
#include "ui/UIPackage.h"
#include "uibridge/PackageManager.h"
#include "uibridge/IconManager.h"
#include "uibridge/MyLoaderExtension.h"
#include "uibridge/MyNewGLoader.h"
#include "uibridge/bindings.h"
#include "script/Host.h"

namespace {

using vandra::uibridge::IconManager;

// Makes a one-colour picture and returns its PNG bytes as a string, ready to be a bundle entry.
// The default colour is fully transparent, which is enough for tests that tell icons apart by
// width.
std::string Png(int w, int h, vandra::render::Rgba8 color = {0, 0, 0, 0}) {
    auto image = vandra::render::Image::Create(w, h);
    image->Fill(color);
    auto bytes = image->EncodePng();
    return std::string(bytes.begin(), bytes.end());
}

// Gives the runtime a temporary folder for each of its paths, so a test decides which bundles
// exist and where, and puts the icon manager and the loader extension on one object named Game.
// The runtime owns that object; icons only points into it. The folder is declared before the
// runtime and is therefore destroyed after it.
class IconTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    vandra::engine::Runtime rt;
    IconManager* icons = nullptr;

    void SetUp() override {
        rt.GetPlatform().persistentDataPath = dir / "persistent";
        rt.GetPlatform().streamingAssetsPath = dir / "streaming";
        rt.GetPlatform().dataPath = dir / "data";
        auto& game = rt.CreateObject("Game");
        icons = &game.AddComponent<IconManager>();
        game.AddComponent<vandra::uibridge::MyLoaderExtension>();
        rt.Tick(1.0 / 60);
    }
    // A local icon bundle (the hot update's bundle folder) holding one picture.
    void LocalIcon(const std::string& url, int w = 4, int h = 2, vandra::render::Rgba8 color = {0, 0, 0, 0}) {
        // The address is placed between the folder and the suffix, so "hero" becomes
        // data/StreamingGameAssets/assetbundles/hero.assetbundles.
        Icon(dir / "data/StreamingGameAssets/assetbundles/" + url + ".assetbundles", w, h, color);
    }
    // The texture inside is named "pic" whatever the file is called, so an icon is found by its
    // bundle's address and not by the name of the asset.
    void Icon(const std::string& file, int w = 4, int h = 2, vandra::render::Rgba8 color = {0, 0, 0, 0}) {
        testsupport::WriteBundleFile(
            file, {{"bundle.json", R"({"assets":[{"name":"pic","type":"texture","path":"pic.png"}]})"},
                   {"pic.png", Png(w, h, color)}});
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) rt.Tick(1.0 / 60);
    }
};

// Each request gets its own callback and its own count on one shared texture: three deliveries,
// one pool entry, refCount 3. Once the queue has drained, started is false again.
TEST_F(IconTest, ThreeRequestsInOneFrameShareOneLoadAndCountThree) {
    LocalIcon("hero");
    std::vector<vandra::ui::NTexturePtr> got;
    for (int i = 0; i < 3; ++i)
        icons->LoadIcon(
            "hero", [&](const vandra::ui::NTexturePtr& t) { got.push_back(t); }, nullptr);
    Frames(10);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], got[1]);
    EXPECT_EQ(got[1], got[2]);
    EXPECT_EQ(got[0]->refCount, 3);
    EXPECT_EQ(got[0]->width(), 4);
    EXPECT_EQ(icons->pool.size(), 1u);
    EXPECT_FALSE(icons->started);
}

TEST_F(IconTest, TwoLoadersOneBundleAndAddressChanges) {
    LocalIcon("gem");
    LocalIcon("coin");
    auto a = vandra::ui::UIObjectFactory::NewLoader();
    auto b = vandra::ui::UIObjectFactory::NewLoader();
    // The plain factory call has to yield a MyNewGLoader, or the addresses set below would not
    // exercise the icon loading this test is about.
    ASSERT_NE(dynamic_cast<vandra::uibridge::MyNewGLoader*>(a.get()), nullptr);
    a->SetURL("gem");
    b->SetURL("gem");
    Frames(10);
    ASSERT_NE(a->texture(), nullptr);
    EXPECT_EQ(a->texture(), b->texture());
    auto gem = a->texture();
    EXPECT_EQ(gem->refCount, 2);
    b->SetURL("coin");
    // No frame has run since the address changed. The loader gives up its use of the old icon at
    // once, from 2 to 1, and does not wait for the new one to arrive.
    EXPECT_EQ(gem->refCount, 1);
    Frames(10);
    EXPECT_NE(b->texture(), gem);

    // An address cleared while its icon loads: the picture is not shown, its count stays up.
    LocalIcon("star");
    auto c = vandra::ui::UIObjectFactory::NewLoader();
    c->SetURL("star");
    c->SetURL("");
    Frames(10);
    EXPECT_EQ(c->texture(), nullptr);
    ASSERT_TRUE(icons->pool.count("star"));
    EXPECT_EQ(icons->pool["star"]->refCount, 1);
}

// A texture reaches its callback with that use already counted. Releasing it there takes b and c
// back to 0, while a stays at 1. UnloadIcon drops the entries at 0; UnloadSingleIcon drops the
// named one even at 1.
TEST_F(IconTest, UnloadingOneAndTheIdle) {
    for (const char* u : {"a", "b", "c"}) LocalIcon(u);
    vandra::ui::NTexturePtr a;
    icons->LoadIcon(
        "a", [&](const vandra::ui::NTexturePtr& t) { a = t; }, nullptr);
    icons->LoadIcon(
        "b", [](const vandra::ui::NTexturePtr& t) { t->ReleaseRef(); }, nullptr);
    icons->LoadIcon(
        "c", [](const vandra::ui::NTexturePtr& t) { t->ReleaseRef(); }, nullptr);
    Frames(10);
    ASSERT_EQ(icons->pool.size(), 3u);
    icons->UnloadIcon();  // a is in use; b and c are idle
    EXPECT_EQ(icons->pool.size(), 1u);
    EXPECT_TRUE(icons->pool.count("a"));
    icons->UnloadSingleIcon("a");  // whatever its use count
    // The handle the test kept is still readable after the pool has let go of the icon, which is
    // how its disposal can be seen.
    EXPECT_TRUE(a->disposed());
    EXPECT_TRUE(icons->pool.empty());
    EXPECT_TRUE(icons->assetBundleList.empty());
}

// Each copy has a width of its own, so the width delivered tells which file was used: 8 is the
// local "both", 2 its shipped copy, 3 "shipped" and 5 "unlisted".
TEST_F(IconTest, LookupOrderPerPlatformAndTheNameList) {
    vandra::engine::Files::CreateDirectories(dir / "persistent/Vandra");
    // Names are separated by "#". The file is written after the frame that SetUp runs and still
    // takes effect, so the manager reads it later than that.
    vandra::engine::Files::WriteAtomic(dir / "persistent/Vandra/AssestBundleNameFile.txt", "shipped#both#");
    LocalIcon("both", 8, 8);
    Icon(dir / "streaming/assetbundles/both.assetbundles", 2, 2);
    Icon(dir / "streaming/assetbundles/shipped.assetbundles", 3, 3);
    Icon(dir / "streaming/assetbundles/unlisted.assetbundles", 5, 5);
    std::map<std::string, int> widths;
    vandra::engine::LogCapture log;
    // The callbacks run during Frames, after this loop has ended, so u is captured by value; a
    // reference to it would dangle.
    for (const char* u : {"both", "shipped", "unlisted"})
        icons->LoadIcon(
            u, [&widths, u](const vandra::ui::NTexturePtr& t) { widths[u] = t->width(); }, nullptr);
    Frames(15);
    EXPECT_EQ(widths["both"], 8);     // the local file wins
    EXPECT_EQ(widths["shipped"], 3);  // listed: the package's copy
    // The bundle does exist in the streaming folder. It is not loaded because its name is not on
    // the list.
    EXPECT_FALSE(widths.count("unlisted"));
    EXPECT_TRUE(log.Contains(vandra::engine::LogLevel::Error, "<color=#FF0000>加载资源失败 --> unlisted</color>"));
    ASSERT_EQ(icons->streamAssestABNameList.size(), 3u);  // the trailing "#" gives an empty name
    EXPECT_EQ(icons->streamAssestABNameList[2], "");

    // From here only the computed locations are checked and nothing is loaded. On Android the
    // local folder lies under the persistent path, and the shipped copy is addressed inside the
    // package file with a jar URL.
    rt.GetPlatform().kind = vandra::engine::PlatformKind::Android;
    rt.GetPlatform().dataPath = "/apk/base.apk";
    auto where = icons->BundleLocations("shipped");
    ASSERT_EQ(where.size(), 2u);
    EXPECT_EQ(where[0], dir / "persistent/Vandra/assetbundles/shipped.assetbundles");
    EXPECT_EQ(where[1], "jar:file:///apk/base.apk!/assets/assetbundles/shipped.assetbundles");
    // A name that is not on the list gets the local location alone, so its shipped copy is not
    // even tried.
    EXPECT_EQ(icons->BundleLocations("unlisted").size(), 1u);
}

// The bundle is there and has a valid listing, but its only asset is a text. The failure therefore
// comes after the file was found, and it must mark the loader as failed, log the reason and leave
// nothing in the pool.
TEST_F(IconTest, FailuresReachTheLoaderWithAReason) {
    testsupport::WriteBundleFile(
        dir / "data/StreamingGameAssets/assetbundles/empty.assetbundles",
        {{"bundle.json", R"({"assets":[{"name":"t","type":"text","path":"t.txt"}]})"}, {"t.txt", "x"}});
    vandra::engine::LogCapture log;
    auto loader = vandra::ui::UIObjectFactory::NewLoader();
    loader->SetURL("empty");
    Frames(10);
    EXPECT_TRUE(loader->loadFailed());
    EXPECT_TRUE(log.Contains(
        vandra::engine::LogLevel::Error,
        "<color=#FF0000>加载资源失败 --> empty  错误信息 --> icon bundle empty.assetbundles holds no texture</color>"));
    EXPECT_TRUE(icons->pool.empty());
}

// Thirteen icons are loaded. The seven even ones keep their use, and the six odd ones are released
// in their callback and sit idle. The check removes idle entries only until MAX_POOL_SIZE are
// left, so some idle icons may stay beside the seven in use.
TEST_F(IconTest, IdleReleaseKeepsThePoolSmall) {
    for (int i = 0; i < 13; ++i) {
        LocalIcon("i" + std::to_string(i));
        icons->LoadIcon(
            "i" + std::to_string(i),
            [i](const vandra::ui::NTexturePtr& t) {
                if (i % 2) t->ReleaseRef();
            },
            nullptr);
    }
    Frames(40);
    ASSERT_EQ(icons->pool.size(), 13u);
    // Each tick is one second long, and there is one more of them than POOL_CHECK_TIME, so the
    // check falls within the loop.
    for (int s = 0; s < IconManager::POOL_CHECK_TIME + 1; ++s) rt.Tick(1.0);
    EXPECT_EQ(icons->pool.size(), static_cast<size_t>(IconManager::MAX_POOL_SIZE));
    for (int i = 0; i < 13; i += 2) EXPECT_TRUE(icons->pool.count("i" + std::to_string(i))) << "in use, kept: i" << i;
    EXPECT_EQ(icons->assetBundleList.size(), icons->pool.size());  // released with their bundles
}

// The script's own request counts one use and the loader's a second. The callback of the first
// sees 1, because its use is counted before it runs, and the loader's texture shows 2 at the end.
// The request for "nowhere" passes nil for success and still gets its failure callback.
TEST_F(IconTest, ScriptsLoadIconsAndMakeLoaders) {
    LocalIcon("badge", 6, 6);
    vandra::script::Host host;
    vandra::uibridge::registerUibridgeBindings(host);
    host.DoString(R"(
      IconManager.mInst:LoadIcon("badge", function(t) width = t.width; count = t.refCount end,
                                 function(e) failed = e end)
      IconManager.mInst:LoadIcon("nowhere", nil, function(e) failed = e end)
      loader = MyNewGLoader.New()
      loader.url = "badge"
    )");
    Frames(10);
    EXPECT_EQ(host.GetGlobal("width").AsNumber(), 6);
    EXPECT_EQ(host.GetGlobal("count").AsNumber(), 1);
    EXPECT_EQ(host.GetGlobal("failed").AsString(), "no icon bundle nowhere.assetbundles");
    host.DoString("shown = loader.texture ~= nil and loader.texture.refCount");
    EXPECT_EQ(host.GetGlobal("shown").AsNumber(), 2);
}

// ---------------------------------------------------------------- scripts that misbehave

// Scripts that call the icon manager, with the UI facade and a package whose card shows the
// icon "gem" in a loader.
class IconScriptTest : public IconTest {
protected:
    // These members belong to the derived class, so the script host and the log capture are
    // destroyed before the runtime and the folder in the base class.
    vandra::script::Host host;
    vandra::engine::LogCapture log;

    // The base SetUp has to come first, since it creates the Game object looked up here, and the
    // bindings must be registered before Run uses their names. The package is given as text with a
    // reader that finds no files, so nothing is read from disk for it.
    void SetUp() override {
        IconTest::SetUp();
        rt.Find("Game")->AddComponent<vandra::uibridge::PackageManager>();
        vandra::uibridge::registerUibridgeBindings(host);
        vandra::ui::UIPackage::AddPackage(R"({"name": "Shop", "components": [
            {"name": "Card", "kind": "component", "width": 100, "height": 100,
             "children": [{"name": "icon", "kind": "loader", "url": "gem", "width": 50, "height": 50}]}]})",
                                          [](const std::string&) { return std::nullopt; }, "test");
        Run("icons = IconManager.mInst  pm = PackageManager.mInst");
    }
    // Packages are registered by name through static calls and not in the fixture, so Shop would
    // otherwise still be there for the next test.
    void TearDown() override { vandra::ui::UIPackage::RemoveAllPackages(); }
    void Run(const std::string& code) { host.DoString(code, "=test"); }
    // Running code returns no value here, so the expression is assigned to the global __v and read
    // back from it. Each call overwrites the last one's value.
    double Num(const std::string& expr) {
        Run("__v = " + expr);
        return host.GetGlobal("__v").AsNumber();
    }
    std::string Str(const std::string& expr) {
        Run("__v = " + expr);
        return host.GetGlobal("__v").AsString();
    }
};

// The first load puts "a" into the pool, so the second request for it is served from there. That
// way one script error is raised in a pooled delivery and the other in a failure callback, and "b"
// must still load after both.
TEST_F(IconScriptTest, ScriptErrorsInCallbacksLeaveLaterLoadsRunning) {
    LocalIcon("a", 3, 3);
    LocalIcon("b", 7, 7);
    Run("icons:LoadIcon('a', function() end, nil)");
    Frames(5);
    Run(R"(
        icons:LoadIcon('a', function() error('pooled boom') end, nil)
        icons:LoadIcon('nowhere', nil, function() error('failed boom') end)
    )");
    Frames(5);
    Run("icons:LoadIcon('b', function(t) width = t.width end, nil)");
    Frames(5);
    EXPECT_EQ(Num("width"), 7);
    EXPECT_TRUE(log.Contains(vandra::engine::LogLevel::Error, "pooled boom"));
    EXPECT_TRUE(log.Contains(vandra::engine::LogLevel::Error, "failed boom"));
    EXPECT_FALSE(icons->started);
    // One use comes from the first load and one from the delivery whose callback raised the error,
    // which makes 2.
    EXPECT_EQ(icons->pool["a"]->refCount, 2);  // the failing delivery still counted its use
}

TEST_F(IconScriptTest, ViewsRemovedBeforeTheirIconArrivesHoldNothing) {
    LocalIcon("gem");
    // One card's load is under way when it and 49 more are removed in one frame.
    Run("first = pm:CreateObject('Shop', 'Card')");
    Frames(1);
    Run(R"(
        ids = { first }
        for i = 2, 50 do ids[i] = pm:CreateObject('Shop', 'Card') end
        for i = 1, 50 do pm:RemovePackageObject(ids[i]) end
    )");
    // Checked before any frame runs: removing the cards must take their waiting requests out of
    // the queue at once.
    EXPECT_TRUE(icons->items.empty());
    Frames(10);
    ASSERT_TRUE(icons->pool.count("gem"));
    // The load that was under way still completes and is pooled, but with no use counted. That
    // lets the UnloadIcon below remove it.
    EXPECT_EQ(icons->pool["gem"]->refCount, 0);
    Run("icons:UnloadIcon()");
    EXPECT_TRUE(icons->pool.empty());

    // Many frames of cards made and removed: nothing queued, nothing counted.
    for (int frame = 0; frame < 100; ++frame) {
        Run(R"(
            local made = {}
            for i = 1, 5 do made[i] = pm:CreateObject('Shop', 'Card') end
            for i = 1, 5 do pm:RemovePackageObject(made[i]) end
        )");
        Frames(1);
    }
    EXPECT_TRUE(icons->items.empty());
    Frames(5);
    // Whether the last load got as far as the pool is left open. The empty check has to come
    // first, because indexing an empty pool would insert a null entry and then read through it.
    EXPECT_TRUE(icons->pool.empty() || icons->pool["gem"]->refCount == 0);
    Run("icons:UnloadIcon()");
    EXPECT_TRUE(icons->pool.empty());
    EXPECT_TRUE(icons->assetBundleList.empty());
}

// The unload runs while "a" is still being delivered. It must not sweep away the request for "b"
// that the same callback makes right after it, nor leave the queue marked as started.
TEST_F(IconScriptTest, UnloadingAllInsideACallbackKeepsTheRequestMadeAfterIt) {
    LocalIcon("a", 3, 3);
    LocalIcon("b", 5, 5);
    Run(R"(
        icons:LoadIcon('a', function()
            icons:UnloadIcon()
            icons:LoadIcon('b', function(t) width = t.width end, function(e) failed = e end)
        end, nil)
    )");
    Frames(10);
    EXPECT_EQ(Num("width"), 5);
    EXPECT_FALSE(icons->started);
    EXPECT_TRUE(icons->items.empty());
}

// The loader covers 40 by 40 from the root's corner, so pixel (20, 20) lies in its middle.
// Unloading goes ahead although the loader still counts a use, and after one frame the loader must
// have dropped the texture and the red must be gone.
TEST_F(IconScriptTest, UnloadingAShownIconTakesItOffTheScreen) {
    rt.GetScreen().width = 100;
    rt.GetScreen().height = 100;
    vandra::ui::GRoot::inst().SetSize(100, 100);
    vandra::render::FrameBuffer& fb = vandra::render::FrameBuffer::Of(rt);
    LocalIcon("red", 10, 10, {255, 0, 0, 255});
    auto loader = vandra::ui::UIObjectFactory::NewLoader();
    loader->SetSize(40, 40);
    loader->SetURL("red");
    vandra::ui::GRoot::inst().AddChild(loader);
    Frames(5);
    ASSERT_NE(loader->texture(), nullptr);
    EXPECT_EQ(fb.image().GetPixel(20, 20).r, 255);
    Run("icons:UnloadSingleIcon('red')");
    Frames(1);
    EXPECT_EQ(loader->texture(), nullptr);
    EXPECT_NE(fb.image().GetPixel(20, 20), (vandra::render::Rgba8{255, 0, 0, 255}));
    EXPECT_TRUE(icons->pool.empty());
    // The root is shared by the whole process, so the loader has to be taken off it or later tests
    // would find it there.
    vandra::ui::GRoot::inst().RemoveChild(loader.get());
}

TEST_F(IconScriptTest, AddressesThatLeaveTheBundleFoldersAreRefused) {
    // ../../evil from the local bundle folder names this file.
    Icon(dir / "data/evil.assetbundles");
    Icon(dir / "evil.assetbundles");
    Run("reasons = {}");
    // All three addresses lead to bundles that exist, so a refusal cannot be mistaken for a
    // missing file. The second goes into sub and back out, ending at the same data/evil as the
    // first; the third is an absolute path. Lua's long brackets pass the paths through without
    // treating any character as an escape.
    for (const std::string& address : {std::string("../../evil"), std::string("sub/../../../evil"), dir / "evil"})
        Run("icons:LoadIcon([[" + address +
            "]], function() loaded = true end, function(e) reasons[#reasons + 1] = e end)");
    Frames(10);
    // The global is set only by the success callback, so nil shows that none of the three requests
    // delivered an icon.
    EXPECT_EQ(host.GetGlobal("loaded").type(), vandra::script::Value::Type::Nil);
    ASSERT_EQ(Num("#reasons"), 3);
    for (int i = 1; i <= 3; ++i)
        EXPECT_NE(Str("reasons[" + std::to_string(i) + "]").find("icon address leaves the bundle folders"),
                  std::string::npos);
    EXPECT_TRUE(log.Contains(vandra::engine::LogLevel::Error, "<color=#FF0000>加载资源失败 --> ../../evil</color>"));
    EXPECT_TRUE(icons->pool.empty());
}

}  // namespace
