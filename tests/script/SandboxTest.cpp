// What downloaded scripts may do: the sandbox the host applies by default.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/Beneath.h"
#include "engine/Files.h"
#include "engine/Log.h"
#include "support/ScriptFixture.h"
#include "support/TempDir.h"

namespace {

// Runs small Lua snippets in the sandboxed host and checks what comes back, both the refusals and
// what must keep working. The fixture builds a temporary tree with a script folder, a persistent
// folder and a folder outside both, then points the runtime and the host's script source at the
// first two. Snippets hand results back through Lua globals, which the C++ side reads after a run.
// Some tests move the persistent folder or the script source first, so that one lies inside the
// other.
class SandboxTest : public testsupport::ScriptFixture {
protected:
    testsupport::TempDir dir;
    void SetUp() override {
        dir.Write("lua/logic/game.lua", "return 'game'");
        dir.Write("lua/logic/data.lua", "return 42");
        dir.Write("persistent/save.lua", "return 'saved'");
        dir.Write("outside/secret.txt", "secret");
        // A folder link that leads out of the persistent folder. It comes after the writes because
        // the folder holding a link has to exist first.
        std::filesystem::create_symlink(dir / "outside", dir / "persistent/link");
        runtime.GetPlatform().persistentDataPath = dir / "persistent";
        host.SetSource(std::make_unique<vandra::script::FileScriptSource>(dir / "lua"));
    }
    std::string Text(const std::string& name) {
        return vandra::engine::Files::ReadAll(dir / name).value_or("(missing)");
    }
    // Runs `code` returning one value; gives it (or the error) as text.
    std::string Eval(const std::string& code) {
        // Only the first returned value is kept, as text: 42 becomes "42", and code that returns
        // nothing gives "nil". A raised error lands in the same variable, because pcall then
        // returns false and the message. The snippet is joined onto one line, so a Lua comment at
        // its end would swallow the closing part.
        Run("local ok, v = pcall(function() " + code + " end) out = tostring(v)");
        return String("out");
    }
};

TEST_F(SandboxTest, DangerousFunctionsRaiseNamingTheSandbox) {
    // A call that got through would really act here: os.exit(1) would end the test process. The
    // refusal has to be a raised error, whose text ErrorOf gives.
    for (const char* call :
         {"os.execute('true')", "os.exit(1)", "io.popen('ls')", "package.loadlib('x', 'y')", "require('ffi')"}) {
        std::string err = ErrorOf(call);
        EXPECT_NE(err.find("(sandbox)"), std::string::npos) << call << ": " << err;
    }
    // The shell's own settings, secrets among them, are not readable through the environment.
    setenv("VANDRA_XML_KEY", "0123456789abcdef0123456789abcdef", 1);
    // The name is asked for in lower case as well and must give nil too. PATH shows that ordinary
    // variables still come through; only its type is checked, since its value differs between
    // machines.
    Run("k1 = tostring(os.getenv('VANDRA_XML_KEY')) k2 = tostring(os.getenv('vandra_xml_key')) home = "
        "type(os.getenv('PATH'))");
    unsetenv("VANDRA_XML_KEY");
    EXPECT_EQ(String("k1"), "nil");
    EXPECT_EQ(String("k2"), "nil");
    EXPECT_EQ(String("home"), "string");
#if defined(VANDRA_LUAJIT)
    EXPECT_NE(ErrorOf("require('jit.util')").find("(sandbox)"), std::string::npos);
#endif
    // pairs has no fixed order, but a second key would add a comma and a name, and the exact
    // comparison would fail.
    Run("keys = {} for k in pairs(debug) do keys[#keys + 1] = k end names = table.concat(keys, ',')");
    EXPECT_EQ(String("names"), "traceback");
    Run("tb = debug.traceback('x')");
    EXPECT_NE(String("tb").find("stack traceback"), std::string::npos);
    // What scripts normally use keeps working.
    Run("t = os.time(); c = os.clock(); d = os.date('%Y'); s = string.format('%d', 3); j = "
        "require('cjson').encode({1})");
    EXPECT_GT(Number("t"), 0);
    EXPECT_EQ(String("j"), "[1]");
}

struct PathCase {
    const char* code;
    const char* expect;  // a prefix of the result, or of the refusal
};

// Each case runs twice: with openat2, and with the walk taken where the kernel lacks it.
class SandboxPathTest : public SandboxTest, public ::testing::WithParamInterface<std::tuple<bool, PathCase>> {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        vandra::engine::Beneath::ForceWalk(std::get<0>(GetParam()));
        // A dangling link to a file outside, and a link inside that stays inside.
        std::filesystem::create_symlink(dir / "outside/made.txt", dir / "persistent/dangling");
        std::filesystem::create_directories(dir / "persistent/sub");
        // The target "sub" is relative and is resolved from the folder that holds the link, so
        // persistent/inner leads to persistent/sub.
        std::filesystem::create_directory_symlink("sub", dir / "persistent/inner");
        dir.Write("persistent/sub/in.txt", "inside");
    }
    // The forced walk is not tied to this fixture object. Without the reset, tests that run later
    // in the process would take the walk as well.
    void TearDown() override { vandra::engine::Beneath::ForceWalk(false); }
};

TEST_P(SandboxPathTest, FilesOnlyInTheScriptAndPersistentFolders) {
    const PathCase& c = std::get<1>(GetParam());
    std::string code = c.code;
    size_t at;
    while ((at = code.find("$D")) != std::string::npos) code.replace(at, 2, dir.path());
    std::string out = Eval(code);
    // Comparing a prefix lets a case stop before the temporary path, as in "io.open: '". A result
    // shorter than the prefix is compared whole and fails.
    EXPECT_EQ(out.substr(0, std::string(c.expect).size()), c.expect) << code << " -> " << out;
    // Opening a dangling link for writing would normally create its target, so this file would
    // appear if a write had followed the link out.
    EXPECT_FALSE(std::filesystem::exists(dir / "outside/made.txt")) << code;
    // A link that stays inside is followed where the kernel checks it; the walk takes none.
    out = Eval("return io.open('inner/in.txt'):read('*a')");
    // True means the forced walk: it refuses the link, io.open returns nil, and calling read on
    // that nil raises the error expected here.
    EXPECT_EQ(out, std::get<0>(GetParam()) ? "test:1: attempt to index a nil value" : "inside");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SandboxPathTest,
    ::testing::Combine(
        ::testing::Bool(),
        ::testing::Values(
            // reads: relative names are taken from the persistent folder
            PathCase{"return io.open('save.lua'):read('*a')", "return 'saved'"},
            PathCase{"return io.open('$D/persistent/save.lua'):read('*a')", "return 'saved'"},
            PathCase{"return io.open('$D/lua/logic/data.lua'):read('*a')", "return 42"},
            PathCase{"return dofile('$D/lua/logic/data.lua')", "42"},
            PathCase{"return loadfile('save.lua')()", "saved"},
            PathCase{"return select(2, io.open('../outside/secret.txt'))",
                     "io.open: '../outside/secret.txt' has a '..'"},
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
            PathCase{"io.output('$D/outside/x')", "test:1: io.output: '"},
            // links: none leads out, whether the name or a folder on the way is the link
            PathCase{"return select(2, io.open('dangling', 'w'))", "io.open: 'dangling' is a link"},
            PathCase{"return select(2, io.open('$D/persistent/dangling', 'a+'))", "io.open: '"},
            PathCase{"io.output('dangling')", "test:1: io.output: 'dangling' is a link"},
            PathCase{"return select(2, os.rename('save.lua', 'link/x'))", "os.rename: 'link/x' is outside"},
            PathCase{"return select(2, loadfile('link/secret.txt'))", "loadfile: 'link/secret.txt' is outside"},
            PathCase{"return select(2, io.open(12))", "test:1: io.open: file name expected"},
            PathCase{"for l in io.lines(12) do end", "test:1: io.lines: file name expected"})));

TEST_F(SandboxTest, PrecompiledBytecodeIsNeverLoadedFromText) {
    // bc is a global because each snippet runs as its own chunk and could not see a local of this
    // one.
    Run("bc = string.dump(function() return 1 end)");
    // The last form hands the bytecode over through a reader function that returns it once and
    // then nil, so input that load receives in pieces is covered too.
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
    // downloads are signature-checked and a verified archive wrote exactly these bytes.
    Run("bc = string.dump(function() return 'compiled' end)");
    std::string bc = String("bc");
    dir.Write("lua/logic/packaged.lua", bc);
    Run("packaged = require('logic.packaged')");
    EXPECT_EQ(String("packaged"), "compiled");

    host.SetSource(std::make_unique<vandra::script::FileScriptSource>(dir / "persistent/Vandra/lua"));
    dir.Write("persistent/Vandra/lua/logic/fetched.lua", bc);
    dir.Write("persistent/Vandra/lua/logic/other.lua", bc);
    vandra::engine::LogCapture log;
    std::string err = ErrorOf("require('logic.fetched')");
    EXPECT_NE(err.find("bytecode module 'logic.fetched' refused"), std::string::npos) << err;
    EXPECT_TRUE(log.Contains(vandra::engine::LogLevel::Error, "update.public_key is not set"));
    runtime.GetSettings().Set("update.public_key", "c2lnbmVk");
    const std::string signedFile = dir / "persistent/Vandra/lua/logic/fetched.lua";
    // The second guard answers whether a verified archive wrote this file with these bytes. It
    // tests the bytes pointer for null before reading it. The lambda holds signedFile and bc by
    // reference, so it may be called only while this test body runs.
    host.SetSandboxGuards({nullptr, [&](const std::string& file, const std::string* bytes) {
                               return file == signedFile && bytes && *bytes == bc;
                           }});
    // The refused require left nothing in package.loaded, so asking for the same name again loads
    // the file anew.
    Run("fetched = require('logic.fetched')");
    EXPECT_EQ(String("fetched"), "compiled");
    // These are the same bytes as in fetched.lua, but the guard says no to this path: matching
    // content alone is not enough.
    err = ErrorOf("require('logic.other')");
    EXPECT_NE(err.find("no verified archive wrote"), std::string::npos) << err;
}

// The guards use nothing a script can replace: swapping the string functions (and the
// string metatable's __index) that a guard written in Lua would call changes nothing.
TEST_F(SandboxTest, GuardsIgnoreWhatScriptsReplace) {
    setenv("VANDRA_XML_KEY", "0123456789abcdef0123456789abcdef", 1);
    runtime.GetPlatform().persistentDataPath = dir.path();  // the script folder inside it
    // Both routes to the string functions are replaced: string.byte(s) looks in the string table,
    // s:byte() goes through the metatable. The fakes would mislead a check made in Lua: byte
    // returning 0, for one, would hide the escape byte (27) that starts a bytecode chunk.
    Run("bc = string.dump(function() return 1 end)\n"
        "local fake = {sub = function() return 'X' end, byte = function() return 0 end,\n"
        "  find = function() return nil end, upper = function() return 'x' end,\n"
        "  lower = function() return 'x' end, match = function() return nil end}\n"
        "for k, f in pairs(fake) do string[k] = f end\n"
        "getmetatable('').__index = fake");
    Run("key = tostring(os.getenv('VANDRA_XML_KEY'))");
    unsetenv("VANDRA_XML_KEY");
    EXPECT_EQ(String("key"), "nil");
    for (const char* load : {"return select(2, loadstring(bc))", "return select(2, load(bc))"})
        EXPECT_NE(Eval(load).find("precompiled bytecode is not accepted"), std::string::npos) << load;
    std::string path = dir / "lua/logic/game.lua";
    EXPECT_NE(Eval("return select(2, io.open('" + path + "', 'w'))").find("the script folder"), std::string::npos);
    EXPECT_NE(Eval("return select(2, io.open('lua/logic/x.lua', 'w'))").find("the script folder"), std::string::npos);
    // Mode 'w' empties a file on opening, so unchanged text shows that the file was not opened
    // that way.
    EXPECT_EQ(Text("lua/logic/game.lua"), "return 'game'");
}

// The phone layout: the script folder inside the persistent folder, beside the hot update's
// own files. Scripts write around them, never into them, by any of the file functions.
TEST_F(SandboxTest, NoWritesUnderTheScriptFolderNorWhatTheHotUpdateOwns) {
    const std::string p = dir / "persistent";
    dir.Write("persistent/Vandra/lua/logic/game.lua", "return 'game'");
    dir.Write("persistent/Vandra/VersionNumber.txt", "101");
    dir.Write("persistent/UnpackMark.txt", "2000");
    host.SetSource(std::make_unique<vandra::script::FileScriptSource>(p + "/Vandra/lua"));
    // The first guard lists what the hot update owns, a whole folder and a single file. It
    // captures p by value and so keeps its own copy.
    host.SetSandboxGuards({[p] { return std::vector<std::string>{p + "/Vandra", p + "/UnpackMark.txt"}; }, nullptr});
    // A refused open would return nil and the call to close would raise, so this shows that
    // writing beside the owned files works. A rename below needs the file as its source.
    Run("io.open('note.txt', 'w'):close()");
    // Renames are tried in both directions, since moving a protected file away changes the folder
    // as much as overwriting one. Mode 'r+' does not empty the file but still allows writing, so
    // it must be refused as well.
    for (const char* code : {
             "return select(2, io.open('Vandra/lua/logic/game.lua', 'w'))",
             "return select(2, io.open('Vandra/lua/logic/new.lua', 'a'))",
             "return select(2, io.open('$P/Vandra/lua/logic/game.lua', 'r+'))",
             "return select(2, io.open('Vandra/VersionNumber.txt', 'w'))",
             "return select(2, io.open('UnpackMark.txt', 'w'))",
             "return select(2, os.remove('Vandra/lua/logic/game.lua'))",
             "return select(2, os.rename('note.txt', 'Vandra/lua/logic/game.lua'))",
             "return select(2, os.rename('Vandra', 'moved'))",  // the folder that holds them
             "return select(2, os.rename('Vandra/lua/logic/game.lua', 'taken.lua'))",
             "return select(2, os.remove('UnpackMark.txt'))",
             "io.output('Vandra/lua/logic/game.lua')",
         }) {
        std::string c = code;
        if (size_t at = c.find("$P"); at != std::string::npos) c.replace(at, 2, p);
        std::string out = Eval(c);
        EXPECT_NE(out.find("which scripts may not change (sandbox)"), std::string::npos) << c << " -> " << out;
    }
    EXPECT_EQ(Text("persistent/Vandra/lua/logic/game.lua"), "return 'game'");
    EXPECT_EQ(Text("persistent/Vandra/VersionNumber.txt"), "101");
    EXPECT_FALSE(std::filesystem::exists(dir / "persistent/Vandra/lua/logic/new.lua"));
    // Reading them is fine.
    EXPECT_EQ(Eval("return io.open('Vandra/VersionNumber.txt'):read('*a')"), "101");
}

TEST(SandboxOffTest, TheDevelopmentStateHasEveryLibrary) {
    vandra::engine::Runtime runtime;
    // The false turns the sandbox off. The test builds its own runtime and host because the
    // fixture's host runs with the sandbox on.
    vandra::script::Host host(vandra::script::HostOptions{false});
    host.DoString("has = type(debug.getinfo) == 'function' and type(os.execute) == 'function'");
    EXPECT_TRUE(host.GetGlobal("has").AsBool());
}

}  // namespace
