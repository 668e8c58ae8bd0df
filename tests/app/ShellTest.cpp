/*
 * Checks the shell from outside as a child process and its settings loading from inside this one.
 * The command line tests judge exit codes and printed text; the demo test runs twice over one
 * persistent folder and then reads pixels of the picture left in the build tree. The settings
 * tests write TOML into a temporary folder, load it into a new Runtime and look at the stored
 * values, the thrown message or the captured log. Environment variables belong to the whole
 * process, so a test that sets one must unset it before later tests load settings.
 */
#include <gtest/gtest.h>

#include "RunShell.h"
#include "render/Image.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/ShellSettings.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "support/TempDir.h"

namespace {

using apptest::RunShell;

}  // namespace

TEST(ShellTest, TheDemoRunsFromFirstInstallToItsScriptsAndEndsByItself) {
    testsupport::TempDir dir;
    // The assignment in front is shell syntax that sets the variable for this one command; popen
    // hands the line to sh, which makes it work.
    std::string demo = "DEMO_PERSISTENT_FOLDER=" + dir.path() + " " + VANDRA_SOURCE_DIR + "/examples/demo/run-demo " +
                       VANDRA_BINARY_DIR + " 2>&1";
    // The persistent folder is made outside the loop: the first round finds it empty and the
    // second finds what the first left, so a first install and a later start must both end well.
    for (int run = 0; run < 2; ++run) {
        FILE* p = popen(demo.c_str(), "r");
        std::string out;
        std::array<char, 4096> buf{};
        while (size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
        // Comes after the pipe was read to its end: pclose closes the reading side, and closing
        // early would lose output and could end the child with SIGPIPE.
        int status = pclose(p);
        // pclose gives a wait status and not the exit code. On Linux an exit with 3 arrives as
        // 768, and WEXITSTATUS turns it back into 3.
        EXPECT_EQ(WEXITSTATUS(status), 0) << out;
        EXPECT_NE(out.find("Game.OnInitOK(true, \"newGame\", \"newName\")"), std::string::npos) << out;
        EXPECT_NE(out.find("~GameManager was destroyed"), std::string::npos) << out;
        // The demo loads a template from its bundles, instantiates it and unloads the bundle.
        EXPECT_NE(out.find("components Rotator, AutoDestroy"), std::string::npos) << out;
        EXPECT_NE(out.find("0 assetbundle(s) in memory after unloading heroes.varnik3d"), std::string::npos) << out;
        // The login button slides right and back; the chosen server stays highlighted.
        EXPECT_NE(out.find("[demo.ui] server 2 chosen"), std::string::npos) << out;
        EXPECT_NE(out.find("[demo.ui] the button slides back to x=225"), std::string::npos) << out;
        EXPECT_NE(out.find("vandra: run summary: "), std::string::npos) << out;
    }
    // Read once after the loop, so it shows the last run that wrote it.
    auto screen = vandra::render::Image::Load(std::string(VANDRA_BINARY_DIR) + "/demo/demo-screen.png");
    // Stops the test when there is no picture, because the checks below dereference it.
    ASSERT_TRUE(screen);
    // Both probes use column 790 and lie 126 pixels apart, so only the row differs between them.
    // The extra parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(screen->GetPixel(790, 1141), (vandra::render::Rgba8{0x3d, 0x66, 0x88, 255}));  // the second server's row
    EXPECT_EQ(screen->GetPixel(790, 1015), (vandra::render::Rgba8{0x2a, 0x3c, 0x4e, 255}));  // the first one's
    // The button, back home: the middle of its nine-slice picture, stretched.
    EXPECT_EQ(screen->GetPixel(340, 828), (vandra::render::Rgba8{0xc8, 0x88, 0x30, 255}));
}

TEST(ShellTest, BadCommandLinesAndSettingsAreRefusedClearly) {
    testsupport::TempDir dir;
    // An empty argument string leaves the program name alone, which counts as a wrong command line
    // too.
    EXPECT_EQ(RunShell("").code, 2);
    EXPECT_EQ(RunShell("run --frames").code, 2);
    // The text in says is searched for anywhere in the output, so a case may give just the part of
    // the message that matters.
    struct Case {
        const char* args;
        int code;
        const char* says;
    };
    // A wrong command line gives 2 and a request for help 0. The -1 has to be read as the value of
    // --seconds and refused as such, and --frame must not pass as a short form of --frames.
    const Case cases[] = {
        {"run --frames abc", 2, "--frames wants a whole number of frames, got \"abc\""},
        {"run --frames 2.5", 2, "--frames wants a whole number"},
        {"run --seconds -1", 2, "--seconds wants a number of seconds, got \"-1\""},
        {"run --frame 3", 2, "unknown option --frame"},
        {"run --settings", 2, "--settings needs a value"},
        {"walk", 2, "unknown command walk"},
        {"--help", 0, "usage: vandra run"},
        {"run --help", 0, "usage: vandra run"},
    };
    for (const auto& c : cases) {
        auto r = RunShell(c.args);
        EXPECT_EQ(r.code, c.code) << c.args;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << ": " << r.output;
    }
    // The command line is right here and the file is not, so the code is 1 instead of 2.
    dir.Write("bad.toml", "[device]\nplatform = \"amiga\"\n");
    auto r = RunShell("run --settings " + (dir / "bad.toml"));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.output.find("device.platform must be"), std::string::npos);
    // The table header is not closed, so this is not valid TOML at all.
    dir.Write("broken.toml", "[device\n");
    EXPECT_EQ(RunShell("run --settings " + (dir / "broken.toml")).code, 1);
}

TEST(ShellSettingsTest, DeviceFoldersResolveAgainstTheFileAndSecretsComeFromTheEnvironment) {
    testsupport::TempDir dir;
    dir.Write("s.toml",
              "[device]\nplatform = \"android\"\nscreen_width = 1536\nscreen_height = 2048\n"
              "persistent_folder = \"p\"\nresources_folder = \"../res\"\n[bundles]\ncache_folder = \"cache\"\n"
              "[build]\nxml_key = \"from-file\"\nupdate_server = \"http://x/\"\n");
    // The file holds a value for the same key, so the check on build.xml_key below shows which of
    // the two wins.
    setenv("VANDRA_XML_KEY", "from-env", 1);
    vandra::engine::Runtime rt;
    vandra::app::ShellSettings::Load({dir / "s.toml"}, rt);
    // Load has stored its result in rt by now, so the checks below do not need the variable.
    unsetenv("VANDRA_XML_KEY");
    EXPECT_EQ(rt.GetPlatform().kind, vandra::engine::PlatformKind::Android);
    EXPECT_EQ(rt.GetPlatform().persistentDataPath, dir / "p");
    // The ".." is folded away as well: with the file in /tmp/abc, "../res" has to come out as
    // /tmp/res.
    EXPECT_EQ(rt.GetSettings().Get("device.resources_folder"),
              std::filesystem::path(dir.path()).parent_path().string() + "/res");
    EXPECT_EQ(rt.GetSettings().Get("bundles.cache_folder"), dir / "cache");
    EXPECT_EQ(rt.GetScreen().width, 1536);
    // The file gives no safe area, so this is the default.
    EXPECT_EQ(rt.GetScreen().safeTop, 0);
    EXPECT_EQ(rt.GetSettings().Get("build.xml_key"), "from-env");
    EXPECT_EQ(rt.GetSettings().Get("build.update_server"), "http://x/");
    EXPECT_TRUE(vandra::app::ShellSettings::IsSecret("build.xml_key"));
    EXPECT_FALSE(vandra::app::ShellSettings::IsSecret("build.update_server"));
}

TEST(ShellSettingsTest, WrongTypesAndRangesAreErrorsNamingTheKeyAndTheType) {
    testsupport::TempDir dir;
    struct Case {
        const char* toml;
        const char* says;
    };
    // Tables and dotted keys are mixed on purpose of coverage: the message names the full dotted
    // key either way. In the last case 60 + 40 equals the height of 100 and leaves no row free, so
    // the sum is refused although both values are in range alone.
    const Case cases[] = {
        {"[device]\nscreen_width = \"wide\"\n", "device.screen_width must be an integer, got a string"},
        {"[build]\nupdate_server = 5\n", "build.update_server must be a string, got an integer"},
        {"[device]\npersistent_folder = [\"a\"]\n", "device.persistent_folder must be a string, got an array"},
        {"device.screen_height = -3\n", "device.screen_height must be between 1 and 32768, got -3"},
        {"http.poll_wait_ms = 1.5\n", "http.poll_wait_ms must be an integer, got a number"},
        {"update.progress_bar = \"yes\"\n", "update.progress_bar must be true or false, got a string"},
        {"update.stall_timeout = 0\n", "update.stall_timeout must be between 0.001 and infinity, got 0"},
        {"net.game_hosts = [1, 2]\n", "net.game_hosts must be a string, a number or true/false, got an array"},
        // the build's addresses are web addresses
        {"[build]\nupdate_server = \"htp://127.0.0.1:8080/\"\n",
         "build.update_server must be an http:// or https:// address, got \"htp://127.0.0.1:8080/\""},
        {"build.web_server = \"ftp://example.org\"\n", "build.web_server must be an http:// or https:// address"},
        {"build.login_server = \"127.0.0.1:8080\"\n", "build.login_server must be an http:// or https:// address"},
        {"build.update_server = \"http://\"\n", "build.update_server must be an http:// or https:// address"},
        {"device.safe_area_top = -1\n", "device.safe_area_top must be between 0 and 32768, got -1"},
        {"device.safe_area_left = 1.5\n", "device.safe_area_left must be an integer, got a number"},
        {"[device]\nscreen_height = 100\nsafe_area_top = 60\nsafe_area_bottom = 40\n",
         "device.safe_area_top + device.safe_area_bottom must be less than the screen height (100)"},
    };
    for (const auto& c : cases) {
        dir.Write("s.toml", c.toml);
        // A new Runtime for each case, so no value of an earlier case can affect the next.
        vandra::engine::Runtime rt;
        // Written out instead of EXPECT_THROW because the message has to be looked at. ADD_FAILURE
        // is reached only when Load accepts the file; an exception of another type leaves the test
        // body and fails it.
        try {
            vandra::app::ShellSettings::Load({dir / "s.toml"}, rt);
            ADD_FAILURE() << "accepted: " << c.toml;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    // The other side of the address rule: the scheme may be in capitals, and an empty address is
    // allowed.
    dir.Write("s.toml", "build.update_server = \"HTTPS://Example.org/game\"\nbuild.web_server = \"\"\n");
    {
        vandra::engine::Runtime ok;
        EXPECT_NO_THROW(vandra::app::ShellSettings::Load({dir / "s.toml"}, ok));
        // The file has just loaded without an error, so the throw below can only come from the
        // variable: values from the environment pass the same address check.
        setenv("VANDRA_LOGIN_SERVER", "htps://x", 1);
        vandra::engine::Runtime fromEnv;
        EXPECT_THROW(vandra::app::ShellSettings::Load({dir / "s.toml"}, fromEnv), std::runtime_error);
        unsetenv("VANDRA_LOGIN_SERVER");
    }
    vandra::engine::Runtime rt;
    // The path exists but is a folder, which has to be refused as well, both by Load and by the
    // command line.
    EXPECT_THROW(vandra::app::ShellSettings::Load({dir.path()}, rt), std::runtime_error);
    auto r = RunShell("run --settings " + dir.path());
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.output.find("is a folder, not a settings file"), std::string::npos) << r.output;
}

TEST(ShellSettingsTest, UnknownKeysWarnWithTheNearestKnownKey) {
    testsupport::TempDir dir;
    // The mistakes sit in different places: swapped letters in a key, a missing letter in a table
    // name, a missing underscore, and a table with no counterpart.
    dir.Write("s.toml",
              "[device]\nscreen_widht = 800\n[devic]\nplatform = \"ios\"\n"
              "[net]\nmax_bodysize = 10\ngame_host = \"127.0.0.1\"\ngame_port = 4000\n[sound]\nvolume = 3\n");
    // Declared before Load, so that it is in place when the warnings are logged.
    vandra::engine::LogCapture logs;
    vandra::engine::Runtime rt;
    vandra::app::ShellSettings::Load({dir / "s.toml"}, rt);
    EXPECT_TRUE(logs.Contains(vandra::engine::LogLevel::Warning,
                              "unknown key device.screen_widht (did you mean device.screen_width?)"));
    // The key itself is right and the table is wrong, so the suggestion has to come from comparing
    // the whole dotted name.
    EXPECT_TRUE(
        logs.Contains(vandra::engine::LogLevel::Warning, "unknown key devic.platform (did you mean device.platform?)"));
    EXPECT_TRUE(logs.Contains(vandra::engine::LogLevel::Warning,
                              "unknown key net.max_bodysize (did you mean net.max_body_size?)"));
    EXPECT_TRUE(logs.Contains(vandra::engine::LogLevel::Warning, "unknown key sound.volume"));
    // The game's own server settings are not unknown.
    EXPECT_FALSE(logs.Contains("net.game_host"));
    EXPECT_FALSE(logs.Contains("net.game_port"));
    // The file has an integer, but Get hands it back as text.
    EXPECT_EQ(rt.GetSettings().Get("net.game_port"), "4000");
    // Six keys are in the file and two are the game's own, which leaves four. The count also
    // catches a warning given twice.
    EXPECT_EQ(logs.Count("unknown key"), 4u);
}
