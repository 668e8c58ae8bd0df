#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/ShellSettings.h"
#include "engine/Runtime.h"
#include "support/TempDir.h"

namespace {

struct Result {
    int code;
    std::string output;
};

Result RunShell(const std::string& args) {
    std::string cmd = std::string(VANDRA_BINARY_DIR) + "/src/app/vandra " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    std::array<char, 4096> buf{};
    while (size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
    int status = pclose(p);
    return {WEXITSTATUS(status), out};
}

}  // namespace

TEST(ShellTest, TheDemoRunsFromFirstInstallToItsScriptsAndEndsByItself) {
    testsupport::TempDir dir;
    std::string demo = "DEMO_PERSISTENT_FOLDER=" + dir.path() + " " + VANDRA_SOURCE_DIR + "/examples/demo/run-demo " +
                       VANDRA_BINARY_DIR + " 2>&1";
    for (int run = 0; run < 2; ++run) {
        FILE* p = popen(demo.c_str(), "r");
        std::string out;
        std::array<char, 4096> buf{};
        while (size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
        int status = pclose(p);
        EXPECT_EQ(WEXITSTATUS(status), 0) << out;
        EXPECT_NE(out.find("Game.OnInitOK(true, \"newGame\", \"newName\")"), std::string::npos) << out;
        EXPECT_NE(out.find("~GameManager was destroyed"), std::string::npos) << out;
        // The demo loads a template from its bundles, instantiates it and unloads the bundle.
        EXPECT_NE(out.find("components Rotator, AutoDestroy"), std::string::npos) << out;
        EXPECT_NE(out.find("0 assetbundle(s) in memory after unloading heroes.varnik3d"), std::string::npos) << out;
    }
}

TEST(ShellTest, BadCommandLinesAndSettingsAreRefusedClearly) {
    testsupport::TempDir dir;
    EXPECT_EQ(RunShell("").code, 2);
    EXPECT_EQ(RunShell("run --frames").code, 2);
    dir.Write("bad.toml", "[device]\nplatform = \"amiga\"\n");
    auto r = RunShell("run --settings " + (dir / "bad.toml"));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.output.find("device.platform must be"), std::string::npos);
    dir.Write("broken.toml", "[device\n");
    EXPECT_EQ(RunShell("run --settings " + (dir / "broken.toml")).code, 1);
}

TEST(ShellSettingsTest, DeviceFoldersResolveAgainstTheFileAndSecretsComeFromTheEnvironment) {
    testsupport::TempDir dir;
    dir.Write("s.toml",
              "[device]\nplatform = \"android\"\nscreen_width = 1536\nscreen_height = 2048\n"
              "persistent_folder = \"p\"\n[build]\nxml_key = \"from-file\"\nupdate_server = \"http://x/\"\n");
    setenv("VANDRA_XML_KEY", "from-env", 1);
    engine::Runtime rt;
    app::ShellSettings::Load({dir / "s.toml"}, rt);
    unsetenv("VANDRA_XML_KEY");
    EXPECT_EQ(rt.GetPlatform().kind, engine::PlatformKind::Android);
    EXPECT_EQ(rt.GetPlatform().persistentDataPath, dir / "p");
    EXPECT_EQ(rt.GetScreen().width, 1536);
    EXPECT_EQ(rt.GetSettings().Get("build.xml_key"), "from-env");
    EXPECT_EQ(rt.GetSettings().Get("build.update_server"), "http://x/");
    EXPECT_TRUE(app::ShellSettings::IsSecret("build.xml_key"));
    EXPECT_FALSE(app::ShellSettings::IsSecret("build.update_server"));
}
