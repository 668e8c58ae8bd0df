// What downloaded scripts may do: the sandbox the host applies by default.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/Log.h"
#include "support/ScriptFixture.h"
#include "support/TempDir.h"

namespace {

class SandboxTest : public testsupport::ScriptFixture {
protected:
    testsupport::TempDir dir;
    void SetUp() override {
        dir.Write("lua/logic/game.lua", "return 'game'");
        dir.Write("lua/logic/data.lua", "return 42");
        dir.Write("persistent/save.lua", "return 'saved'");
        dir.Write("outside/secret.txt", "secret");
        std::filesystem::create_symlink(dir / "outside", dir / "persistent/link");
        runtime.GetPlatform().persistentDataPath = dir / "persistent";
        host.SetSource(std::make_unique<vandra::script::FileScriptSource>(dir / "lua"));
    }
    // Runs `code` returning one value; gives it (or the error) as text.
    std::string Eval(const std::string& code) {
        Run("local ok, v = pcall(function() " + code + " end) out = tostring(v)");
        return String("out");
    }
};

TEST_F(SandboxTest, DangerousFunctionsRaiseNamingTheSandbox) {
    for (const char* call : {"os.execute('true')", "os.exit(1)", "io.popen('ls')", "package.loadlib('x', 'y')",
                             "require('ffi')"}) {
        std::string err = ErrorOf(call);
        EXPECT_NE(err.find("(sandbox)"), std::string::npos) << call << ": " << err;
    }
    // The shell's own settings, secrets among them, are not readable through the environment.
    setenv("VANDRA_XML_KEY", "0123456789abcdef0123456789abcdef", 1);
    Run("k1 = tostring(os.getenv('VANDRA_XML_KEY')) k2 = tostring(os.getenv('vandra_xml_key')) home = type(os.getenv('PATH'))");
    unsetenv("VANDRA_XML_KEY");
    EXPECT_EQ(String("k1"), "nil");
    EXPECT_EQ(String("k2"), "nil");
    EXPECT_EQ(String("home"), "string");
#if defined(VANDRA_LUAJIT)
    EXPECT_NE(ErrorOf("require('jit.util')").find("(sandbox)"), std::string::npos);
#endif
    Run("keys = {} for k in pairs(debug) do keys[#keys + 1] = k end names = table.concat(keys, ',')");
    EXPECT_EQ(String("names"), "traceback");
    Run("tb = debug.traceback('x')");
    EXPECT_NE(String("tb").find("stack traceback"), std::string::npos);
    // What scripts normally use keeps working.
    Run("t = os.time(); c = os.clock(); d = os.date('%Y'); s = string.format('%d', 3); j = require('cjson').encode({1})");
    EXPECT_GT(Number("t"), 0);
    EXPECT_EQ(String("j"), "[1]");
}

struct PathCase {
    const char* code;
    const char* expect;  // a prefix of the result, or of the refusal
};

class SandboxPathTest : public SandboxTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(SandboxPathTest, FilesOnlyInTheScriptAndPersistentFolders) {
    std::string code = GetParam().code;
    size_t at;
    while ((at = code.find("$D")) != std::string::npos) code.replace(at, 2, dir.path());
    std::string out = Eval(code);
    EXPECT_EQ(out.substr(0, std::string(GetParam().expect).size()), GetParam().expect) << code << " -> " << out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SandboxPathTest,
    ::testing::Values(
        // reads: relative names are taken from the persistent folder
        PathCase{"return io.open('save.lua'):read('*a')", "return 'saved'"},
        PathCase{"return io.open('$D/persistent/save.lua'):read('*a')", "return 'saved'"},
        PathCase{"return io.open('$D/lua/logic/data.lua'):read('*a')", "return 42"},
        PathCase{"return dofile('$D/lua/logic/data.lua')", "42"},
        PathCase{"return loadfile('save.lua')()", "saved"},
        PathCase{"return select(2, io.open('../outside/secret.txt'))", "io.open: '../outside/secret.txt' has a '..'"},
        PathCase{"return select(2, io.open('$D/lua/../outside/secret.txt'))", "io.open: '"},
        PathCase{"return select(2, io.open('$D/outside/secret.txt'))", "io.open: '"},
        PathCase{"return select(2, io.open('/etc/passwd'))", "io.open: '/etc/passwd' is outside"},
        PathCase{"return select(2, io.open('link/secret.txt'))", "io.open: 'link/secret.txt' is outside"},
        PathCase{"return select(2, loadfile('/etc/passwd'))", "loadfile: '/etc/passwd' is outside"},
        PathCase{"dofile('../outside/secret.txt')", "test:1: loadfile: '../outside/secret.txt' has a '..'"},
        PathCase{"for l in io.lines('/etc/passwd') do end", "test:1: io.lines: '/etc/passwd' is outside"},
        // writes: the persistent folder only
        PathCase{"local f = io.open('new.txt', 'w'); f:write('x'); f:close(); return io.open('new.txt'):read('*a')",
                 "x"},
        PathCase{"return select(2, io.open('$D/lua/logic/data.lua', 'w'))", "io.open: '"},
        PathCase{"return select(2, io.open('link/new.txt', 'a'))", "io.open: 'link/new.txt' is outside"},
        PathCase{"return select(2, os.remove('$D/outside/secret.txt'))", "os.remove: '"},
        PathCase{"return select(2, os.rename('save.lua', '$D/outside/x'))", "os.rename: '"},
        PathCase{"io.open('a.txt', 'w'):close(); return os.rename('a.txt', 'b.txt')", "true"},
        PathCase{"io.output('$D/outside/x')", "test:1: io.output: '"}));

TEST_F(SandboxTest, PrecompiledBytecodeIsNeverLoadedFromText) {
    Run("bc = string.dump(function() return 1 end)");
    for (const char* load : {"return select(2, loadstring(bc))", "return select(2, load(bc))",
                             "local done; return select(2, load(function() if done then return nil end done = true "
                             "return bc end))"}) {
        EXPECT_NE(Eval(load).find("precompiled bytecode is not accepted (sandbox)"), std::string::npos) << load;
    }
    EXPECT_EQ(Eval("return loadstring('return 5')()"), "5");
    Run("local f = io.open('bc.lua', 'wb'); f:write(bc); f:close()");
    EXPECT_NE(Eval("return select(2, loadfile('bc.lua'))").find("bytecode"), std::string::npos);
    EXPECT_NE(ErrorOf("dofile('bc.lua')").find("bytecode"), std::string::npos);
}

TEST_F(SandboxTest, BytecodeModulesOnlyFromThePackageOrSignedDownloads) {
    // The package's own precompiled module loads; the same bytes downloaded do not, unless
    // downloads are signature-checked.
    Run("bc = string.dump(function() return 'compiled' end)");
    std::string bc = String("bc");
    dir.Write("lua/logic/packaged.lua", bc);
    Run("packaged = require('logic.packaged')");
    EXPECT_EQ(String("packaged"), "compiled");

    host.SetSource(std::make_unique<vandra::script::FileScriptSource>(dir / "persistent/Vandra/lua"));
    dir.Write("persistent/Vandra/lua/logic/fetched.lua", bc);
    vandra::engine::LogCapture log;
    std::string err = ErrorOf("require('logic.fetched')");
    EXPECT_NE(err.find("bytecode module 'logic.fetched' refused"), std::string::npos) << err;
    EXPECT_TRUE(log.Contains(vandra::engine::LogLevel::Error, "update.public_key is not set"));
    runtime.GetSettings().Set("update.public_key", "c2lnbmVk");
    Run("fetched = require('logic.fetched')");
    EXPECT_EQ(String("fetched"), "compiled");
}

TEST(SandboxOffTest, TheDevelopmentStateHasEveryLibrary) {
    vandra::engine::Runtime runtime;
    vandra::script::Host host(vandra::script::HostOptions{false});
    host.DoString("has = type(debug.getinfo) == 'function' and type(os.execute) == 'function'");
    EXPECT_TRUE(host.GetGlobal("has").AsBool());
}

}  // namespace
