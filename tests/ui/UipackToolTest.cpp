/*
 * Runs the built uipack program as a child process and judges it by its exit code, its printed
 * text and the bundle file it leaves. Packages come from the source tree's fixtures or are written
 * into the test's temporary folder. Bundles that pack successfully from the fixtures are then
 * opened and added as UI packages in this process, so the tool is held to what the runtime can
 * read. The exit codes expected are 0 for success, 1 for a package that is refused or not there,
 * and 2 for missing arguments.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "UiFixture.h"
#include "engine/archive/Bundle.h"
#include "render/BitmapFont.h"
#include "render/Image.h"

namespace {

struct Result {
    int code;
    std::string output;
};

// Starts the tool through the shell. The redirection folds its error stream into the one pipe, so
// output holds both streams and can be searched for error text.
Result Uipack(const std::string& args) {
    std::string cmd = VANDRA_BINARY_DIR "/tools/uipack/uipack " + args + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    // pclose gives a wait status, not the exit code, so WEXITSTATUS has to unpack it. The pipe is
    // read to its end first, so the child cannot stall on a full pipe.
    int status = ::pclose(p);
    return {WEXITSTATUS(status), out};
}

const std::string kSample = std::string(VANDRA_SOURCE_DIR) + "/tests/fixtures/ui/Sample";

TEST_F(UiTest, UipackPacksACheckedPackageIntoABundleTheShellAdds) {
    std::string out = dir / "out/sample.assetbundles";
    Result r = Uipack("pack " + kSample + " " + out);
    ASSERT_EQ(r.code, 0) << r.output;
    auto bundle = vandra::engine::archive::Bundle::Open(out, "sample.assetbundles");
    vandra::ui::UIPackage* pkg = vandra::ui::UIPackage::AddPackage(bundle);
    ASSERT_NE(pkg, nullptr);
    auto view = vandra::ui::UIPackage::CreateObject("Sample", "Main");
    ASSERT_NE(view, nullptr);
    EXPECT_NE(pkg->GetTexture("icon"), nullptr);  // the picture came along and decodes
}

TEST_F(UiTest, UipackCarriesAPackagesFontFilesAndBitmapFontPages) {
    std::string out = dir / "out/fonts.assetbundles";
    Result r = Uipack("pack " + std::string(VANDRA_SOURCE_DIR) + "/tests/fixtures/ui/Fonts " + out);
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find("3 files"), std::string::npos) << r.output;  // two fonts and a page
    vandra::ui::UIPackage* pkg =
        vandra::ui::UIPackage::AddPackage(vandra::engine::archive::Bundle::Open(out, "fonts.assetbundles"));
    ASSERT_NE(pkg, nullptr);
    EXPECT_EQ(pkg->GetItem("Clock")->fontFamily, "DSEG7 Classic");
    auto digits = vandra::ui::UIPackage::GetBitmapFont("ui://Fonts/Digits");
    ASSERT_NE(digits, nullptr);
    ASSERT_EQ(digits->pages.size(), 1u);
    EXPECT_NE(digits->pages[0], nullptr);
}

TEST_F(UiTest, UipackRefusesBadPackagesNamingPackageAndItemAndWritesNothing) {
    struct Case {
        const char* description;
        const char* error;
    };
    // Each row is a whole package description with the text its refusal must contain: an unknown
    // kind, a file that is not there, a name used twice, and a component that contains itself.
    const Case cases[] = {
        {R"({"name": "P", "components": [ { "name": "V", "children": [ { "name": "n1", "kind": "buton" } ] } ]})",
         "UI package \"P\": component \"V\": child \"n1\": unknown kind \"buton\""},
        {R"({"name": "P", "images": [ { "name": "bg", "file": "bg.png" } ]})",
         "UI package \"P\": image \"bg\": missing image file \"bg.png\""},
        {R"({"name": "P", "components": [ { "name": "V" }, { "name": "V" } ]})",
         "UI package \"P\": component \"V\": duplicate item name \"V\""},
        {R"({"name": "P", "components": [ { "name": "A", "children": [ { "name": "a", "src": "A" } ] } ]})",
         "UI package \"P\": component \"A\": child \"a\": components contain each other: A > A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        dir.Write("P/P.json", c.description);
        std::string out = dir / "p.bundle";
        Result r = Uipack("pack " + dir.path() + "/P " + out);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.output.find(c.error), std::string::npos) << r.output;
        // All rows use the same output path and nothing deletes it in between, so a bundle left
        // behind by one row would fail the later ones too.
        EXPECT_FALSE(std::filesystem::exists(out));
        EXPECT_EQ(Uipack("check " + dir.path() + "/P").code, 1);
    }
    // Packages that would nest too deep or make too many objects are refused by the check, not
    // found out by the shell.
    std::string chain = R"({"name": "Chain", "components": [)";
    // Builds a chain in which c100000 holds c100001 and so on; the last, c119999, has no children.
    // Starting at 100000 keeps the names equally long.
    for (int i = 0; i < 20000; ++i)
        chain += (i ? "," : "") + std::string(R"({"name": "c)") + std::to_string(100000 + i) + R"(", "children": [)" +
                 (i + 1 < 20000 ? R"({"name": "n", "src": "c)" + std::to_string(100001 + i) + "\"}" : "") + "]}";
    dir.Write("Chain/Chain.json", chain + "]}");
    Result deep = Uipack("check " + dir.path() + "/Chain");
    EXPECT_EQ(deep.code, 1);
    // Counted from the end of the chain, c119936 to c119999 are 64 levels. c119935 makes it 65, so
    // it is the component the message names.
    EXPECT_NE(deep.output.find("UI package \"Chain\": component \"c119935\": child \"n\": objects nest more than 64"),
              std::string::npos)
        << deep.output;
    dir.Write("P/P.json", R"({"name": "P", "components": [ { "name": "I" }, { "name": "V", "children": [
        { "name": "list", "kind": "list", "defaultItem": "I", "numItems": 50000000 } ] } ]})");
    Result many = Uipack("check " + dir.path() + "/P");
    EXPECT_EQ(many.code, 1);
    EXPECT_NE(many.output.find("UI package \"P\": component \"V\": child \"list\": the view makes more than"),
              std::string::npos)
        << many.output;

    // Missing arguments give 2, which keeps a wrong command line apart from a folder that does not
    // exist, which gives 1.
    EXPECT_EQ(Uipack("check").code, 2);
    EXPECT_EQ(Uipack("pack " + kSample).code, 2);
    EXPECT_EQ(Uipack("check " + dir.path() + "/none").code, 1);
    EXPECT_EQ(Uipack("check " + kSample).code, 0);
}

TEST_F(UiTest, UipackRefusesFilesThatAreNoPictures) {
    std::vector<uint8_t> encoded = vandra::render::Image::Create(8, 8)->EncodePng();
    std::string png(encoded.begin(), encoded.end());
    struct Case {
        std::string bytes;
        const char* error;  // empty: fine
    };
    // The half file still begins like a real PNG, so only decoding it, not a look at its first
    // bytes, can tell that it is broken.
    const Case cases[] = {
        {png, ""},
        {"just text in a .png", "image \"star\": file \"star.png\" is not a picture that can be decoded"},
        {png.substr(0, png.size() / 2), "image \"star\": file \"star.png\" is not a picture that can be decoded"},
    };
    dir.Write("P/P.json", R"({"name": "P", "images": [ { "name": "star", "file": "star.png" } ]})");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        dir.Write("P/star.png", c.bytes);
        std::string out = dir / "p.bundle";
        // The first case leaves a good bundle at this path. Without the removal, the later cases
        // would find it and fail their check that nothing was written.
        std::filesystem::remove(out);
        Result check = Uipack("check " + dir.path() + "/P"), pack = Uipack("pack " + dir.path() + "/P " + out);
        if (!*c.error) {
            EXPECT_EQ(check.code, 0) << check.output;
            EXPECT_TRUE(std::filesystem::exists(out));
            continue;
        }
        EXPECT_EQ(check.code, 1);
        EXPECT_EQ(pack.code, 1);
        EXPECT_NE(check.output.find(c.error), std::string::npos) << check.output;
        EXPECT_NE(pack.output.find(c.error), std::string::npos) << pack.output;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

}  // namespace
