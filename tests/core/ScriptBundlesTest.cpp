// Phones run the game's scripts from script bundles: from the package's streaming-assets
// folder, or from the data folder once hot update is on.
#include <gtest/gtest.h>

#include "BundlePacker.h"
#include "app/Subsystems.h"
#include "core/AppFacade.h"
#include "core/BundleScriptSource.h"
#include "core/Game.h"
#include "core/GameManager.h"
#include "core/VersionFacts.h"
#include "engine/archive/BundleManifest.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "framework/LuaManager.h"
#include "support/TempDir.h"
#include "update/SignedFiles.h"
#include "update/bindings.h"

using namespace vandra::core;
using namespace vandra::framework;
using namespace vandra::update;

namespace {

// Answers the version questions for as long as it lives. The destructor sets the pointer to null
// and not back to an earlier object, so two of these must not overlap.
struct HotUpdate : VersionFacts {
    bool on;
    explicit HotUpdate(bool o) : on(o) { live = this; }
    ~HotUpdate() override { live = nullptr; }
    bool HasSDK() const override { return false; }
    bool IsUpdate() const override { return on; }
};

// Packs a small script tree into folder. The word in from ends up in the greeting, so the result
// tells which folder was used. The modules cover a dotted name and a folder loaded through its
// init.lua.
void WriteScripts(const testsupport::TempDir& dir, const std::string& folder, const std::string& from) {
    std::string src = dir / ("src-" + from);
    dir.Write("src-" + from + "/logic/game.lua", R"(
        local helper = require "logic.helper"
        local ui = require "ui"
        Game = {}
        function Game.OnInitOK(hasSDK) result = helper.greet() .. "/" .. ui.name .. "/" .. tostring(hasSDK) end
    )");
    dir.Write("src-" + from + "/logic/helper.lua", "return { greet = function() return 'from " + from + "' end }");
    dir.Write("src-" + from + "/ui/init.lua", "return { name = 'ui' }");
    bundletool::PackScripts(src, folder);
}

TEST(ScriptBundlesTest, AndroidRunsTheScriptsFromBundlesOfTheRightFolder) {
    for (bool update : {false, true}) {
        SCOPED_TRACE(update ? "hot update on" : "hot update off");
        testsupport::TempDir dir;
        vandra::engine::Runtime rt;
        vandra::engine::LogCapture log;
        vandra::app::InstallSubsystems();
        rt.GetPlatform().kind = vandra::engine::PlatformKind::Android;
        rt.GetPlatform().persistentDataPath = dir / "persistent";
        rt.GetPlatform().streamingAssetsPath = dir / "streaming";
        WriteScripts(dir, dir / "streaming/Vandra/lua", "package");
        WriteScripts(dir, dir / "persistent/Vandra/lua", "update");
        dir.Write("persistent/Vandra/lua/lua_logic.asset.meta", "not a bundle");
        dir.Write("persistent/Vandra/lua/lua_broken.asset", "not a bundle either");
        rt.CreateObject("GameManager").AddComponent<Game>();
        HotUpdate facts(update);  // in place of the version check's answer
        AppFacade::Instance().StartUp();
        ASSERT_TRUE(vandra::framework::LuaManager::mInst && vandra::framework::LuaManager::mInst->host());
        EXPECT_EQ(vandra::framework::LuaManager::mInst->host()->GetGlobal("result").AsString(),
                  update ? "from update/ui/false" : "from package/ui/false");
        EXPECT_TRUE(GameManager::initialize);
        EXPECT_EQ(log.Contains(vandra::engine::LogLevel::Error, "script bundles: bundle lua_broken.lua"), update);
        rt.DestroyImmediate(*rt.Find("GameManager"));
    }
}

TEST(ScriptBundlesTest, ModulesMapToBundlesAndAssetsAndStayInside) {
    testsupport::TempDir dir;
    dir.Write("src/main.lua", "return 1");
    dir.Write("src/a/b/c.lua", "return 2");
    bundletool::PackScripts(dir / "src", dir / "out");
    BundleScriptSource source(dir / "out");
    EXPECT_EQ(source.bundles().size(), 2u);
    std::string chunk;
    EXPECT_EQ(source.Load("main", chunk), "return 1");
    EXPECT_EQ(chunk, "@main.lua");
    EXPECT_EQ(source.Load("a.b.c", chunk), "return 2");
    EXPECT_EQ(source.Load("a/b/c.lua", chunk), "return 2");
    EXPECT_EQ(chunk, "@a/b/c.lua");
    for (const char* bad : {"", "/main", "a//b/c", "a..b", "nothing", "a/b/"})
        EXPECT_FALSE(source.Load(bad, chunk)) << bad;
    EXPECT_EQ(BundleScriptSource::Locate("a/b", "c"), (std::pair<std::string, std::string>{"lua_a_b.lua", "c.lua"}));
}

// On phones downloaded scripts come in bundles: a bytecode module in one runs only when a
// verified archive wrote that bundle file, unchanged since.
TEST(ScriptBundlesTest, DownloadedBytecodeRunsOnlyFromABundleAVerifiedArchiveWrote) {
    testsupport::TempDir dir;
    vandra::engine::Runtime rt;
    rt.GetPlatform().kind = vandra::engine::PlatformKind::Android;
    rt.GetPlatform().persistentDataPath = dir / "persistent";
    rt.GetSettings().Set("update.public_key", "c2lnbmVk");
    vandra::script::Host host;
    registerUpdateBindings(host);
    host.DoString("bc = string.dump(function() return 'compiled' end)");
    dir.Write("src/logic/mod.lua", host.GetGlobal("bc").AsString());
    const std::string folder = dir / "persistent/Vandra/lua";
    bundletool::PackScripts(dir / "src", folder);
    host.SetSource(std::make_unique<BundleScriptSource>(folder));
    const std::string bundle = host.source()->FileOf("logic.mod");
    ASSERT_FALSE(bundle.empty());
    auto require = [&] {
        try {
            host.DoString("out = require('logic.mod')");
        } catch (const vandra::script::Error& e) {
            return e.message();
        }
        return host.GetGlobal("out").AsString();
    };
    EXPECT_NE(require().find("no verified archive wrote " + bundle), std::string::npos);
    SignedFiles::Record({{SignedFiles::InResourceFolder(bundle), vandra::engine::archive::Sha256HexOfFile(bundle)}});
    EXPECT_EQ(require(), "compiled");
}

}  // namespace
