// Downloaded bytecode runs only from a file a verified archive wrote, unchanged since; and
// sandboxed scripts change nothing the hot update owns, through any file function.
#include <gtest/gtest.h>

#include "UpdateWorld.h"
#include "script/Host.h"
#include "update/SignedFiles.h"
#include "update/UtilityUnpack.h"
#include "paths/VersionConst.h"
#include "update/bindings.h"

using namespace updatetest;

namespace {

// Unpacks archives and runs scripts on one persistent folder, with no server: Apply plays the part
// of the download, and Require and Eval run Lua in the host and hand back its result or its error
// as text.
struct SignedModules : ::testing::Test {
    TempDir dir;
    vandra::engine::Runtime runtime;
    vandra::script::Host host;
    vandra::update::UtilityUnpack unpack;
    vandra::engine::Component* owner = nullptr;
    std::string bytecode;

    fs::path P() const { return dir / "persistent"; }

    void SetUp() override {
        owner = &runtime.CreateObject("GameManager").AddComponent<vandra::core::Events>();
        runtime.GetPlatform().kind = vandra::engine::PlatformKind::Android;  // the data folder inside P
        runtime.GetPlatform().persistentDataPath = P().string();
        runtime.GetSettings().Set("update.public_key", "c2lnbmVk");
        fs::create_directories(P() / "Vandra/lua");
        vandra::update::registerUpdateBindings(host);
        host.SetSource(std::make_unique<vandra::script::FileScriptSource>((P() / "Vandra/lua").string()));
        // Lua compiles the function and dumps it as bytecode. Written to a module file, it makes
        // require return 'compiled', which tells a module that ran from an error text.
        host.DoString("bc = string.dump(function() return 'compiled' end)");
        bytecode = host.GetGlobal("bc").AsString();
    }

    // archive is taken by value, so the coroutine's frame holds its own copy. A reference to the
    // caller's temporary would dangle once the coroutine is suspended.
    vandra::engine::Task Run(std::string archive) {
        co_await unpack.UnpackFolder(archive, vandra::paths::VersionConst::InUnpackDirectory() + "/", true);
    }
    void Apply(const std::vector<std::pair<std::string, std::string>>& files, bool isSigned) {
        const fs::path archive = P() / "101_0_res.upk";
        PackFiles(archive, files);
        // Apply checks no signature itself: isSigned tells the unpacker the outcome, and has to be
        // set before the coroutine starts.
        unpack.SetSigned(isSigned);
        owner->StartCoroutine(Run(archive.string()));
        // Ticks until the coroutine has ended. The bound makes a stuck unpack fail at the check
        // below and not hang the test.
        for (int i = 0; i < 100000 && runtime.TaskCount() > 0; ++i) runtime.Tick(0.02);
        ASSERT_FALSE(fs::exists(archive));
    }
    std::string Require(const std::string& module) {
        try {
            host.DoString("out = require('" + module + "')");
        } catch (const vandra::script::Error& e) {
            return e.message();
        }
        return host.GetGlobal("out").AsString();
    }
    // pcall turns a raised error into v, so a refusal comes back as text like a normal result.
    // Just the first returned value is kept, so a caller after io.open's message, its second
    // value, picks it with select.
    std::string Eval(const std::string& code) {
        host.DoString("local ok, v = pcall(function() " + code + " end) out = tostring(v)");
        return host.GetGlobal("out").AsString();
    }
};

TEST_F(SignedModules, OnlyWhatAVerifiedArchiveWroteRunsAsBytecode) {
    Apply({{"lua/logic/mod.lua", bytecode}, {"lua/logic/twin.lua", bytecode}, {"VersionNumber.txt", "101"}}, true);
    // The space before the path and the newline after it pin the whole path, so a longer path with
    // the same ending would not match.
    EXPECT_NE(ReadFile(vandra::paths::VersionConst::SignedFilesPath()).find(" lua/logic/mod.lua\n"), std::string::npos);
    EXPECT_EQ(Require("logic.mod"), "compiled");

    // A script cannot put its own module there...
    host.DoString("bc2 = string.dump(function() return 'own' end)");
    EXPECT_NE(Eval("return select(2, io.open('Vandra/lua/logic/own.lua', 'wb'))").find("may not change"),
              std::string::npos);
    EXPECT_NE(Eval("Utility.WriteFile('Vandra/lua/logic/own.lua', bc2)").find("may not change"), std::string::npos);
    EXPECT_FALSE(fs::exists(P() / "Vandra/lua/logic/own.lua"));
    // ...and one that got there by other means does not run, nor does a signed one changed since.
    WriteFile(P() / "Vandra/lua/logic/own.lua", bytecode);
    // The bytes are the same as those of logic.mod, which ran. What counts is that this path was
    // not written by a verified archive.
    EXPECT_NE(Require("logic.own").find("no verified archive wrote"), std::string::npos);
    // twin has not been required until now. Lua's require keeps a loaded module, so changing mod
    // would give back 'compiled' without reading the file again.
    WriteFile(P() / "Vandra/lua/logic/twin.lua", bytecode + " ");
    EXPECT_NE(Require("logic.twin").find("no verified archive wrote"), std::string::npos);

    // An archive applied without a signature check adds nothing to trust.
    Apply({{"lua/logic/late.lua", bytecode}}, false);
    EXPECT_NE(Require("logic.late").find("no verified archive wrote"), std::string::npos);
}

TEST_F(SignedModules, UtilityFilesStayInThePersistentFolderAndOffTheUpdatesFiles) {
    WriteFile(dir / "outside/secret.txt", "secret");
    // The link lies inside the persistent folder and its target outside, so the path looks
    // harmless until the link is followed.
    fs::create_directory_symlink(dir / "outside", P() / "link");
    WriteFile(vandra::paths::VersionConst::UnpackMarkPath(), "2000");
    for (const char* code : {"return Utility.ReadFile('link/secret.txt')", "Utility.WriteFile('link/new.txt', 'x')"})
        EXPECT_NE(Eval(code).find("a link leads out"), std::string::npos) << code << " -> " << Eval(code);
    EXPECT_FALSE(fs::exists(dir / "outside/new.txt"));
    // Apart from UnpackMark.txt these files do not exist in this test, so the refusal goes by the
    // name and not by what is on the disk.
    for (const char* name : {"UnpackMark.txt", "PackageNumber.txt", "GameAssets.upk", "SignedFiles.txt", "Vandra/x.txt",
                             "bundlecache/a/b.upk"}) {
        std::string out = Eval(std::string("Utility.WriteFile('") + name + "', 'x')");
        EXPECT_NE(out.find("may not change"), std::string::npos) << name << " -> " << out;
    }
    EXPECT_EQ(ReadFile(vandra::paths::VersionConst::UnpackMarkPath()), "2000");
    // The counterpart of the refusals: an ordinary save is written and read back, though its
    // folder did not exist before.
    EXPECT_EQ(Eval("Utility.WriteFile('saves/one.txt', 'kept') return Utility.ReadFile('saves/one.txt')"), "kept");
}

}  // namespace
