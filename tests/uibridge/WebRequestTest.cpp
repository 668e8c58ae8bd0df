// The facade's web requests against a real server on loopback: text and picture answers,
// form posts, errors and time-outs reaching the script's error function.
#include <gtest/gtest.h>

#include "DevServer.h"
#include "engine/http/Http.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "ui/NTexture.h"
#include "ui/UIPackage.h"
#if __has_include("render/Image.h")
#include "render/Image.h"
// Set only where the image header can be found. It gates the decoder set up below and the two
// picture tests, so the text tests still build without it.
#define HAVE_PICTURES 1
#endif
#include "script/Host.h"
#include "support/TempDir.h"
#include "uibridge/PackageManager.h"
#include "uibridge/bindings.h"

namespace {

class WebRequestTest : public ::testing::Test {
protected:
    // Declared first and so destroyed last: the server's root folder lies inside it.
    testsupport::TempDir dir;
    std::unique_ptr<devserver::DevServer> server;  // outlives the runtime and its connections
    vandra::engine::Runtime rt;
    vandra::script::Host host;

    void SetUp() override {
        rt.CreateObject("GameManager").AddComponent<vandra::uibridge::PackageManager>();
        vandra::uibridge::registerUibridgeBindings(host);
        // Stored with a .txt ending although the scripts ask for "info/UserAgreement" without one.
        dir.Write("web/info/UserAgreement.txt", "agree to everything");
#ifdef HAVE_PICTURES
        // Width and height differ so that a swap of the two would show in "tex:3x2".
        auto png = vandra::render::Image::Create(3, 2)->EncodePng();
        dir.Write("web/versions/pic.png", std::string(png.begin(), png.end()));
        // This hook is static and outlives the test, which is why TearDown puts the saved one
        // back. A failed decode gives a null texture, with the reason left in `error`.
        vandra::ui::UIPackage::decodeImage = [](const std::vector<uint8_t>& bytes, const std::string&,
                                                std::string* error) -> vandra::ui::NTexturePtr {
            auto image = vandra::render::Image::Decode(bytes, error);
            return image ? std::make_shared<vandra::ui::NTexture>(image, image->width(), image->height()) : nullptr;
        };
#endif
        dir.Write("web/versions/not-a-picture.png", "plain text");
        devserver::Settings settings;
        settings.root = dir / "web";
        server = std::make_unique<devserver::DevServer>(settings);
        server->SetLog(nullptr);
        server->Start();
        // The globals `pm`, `base` and `log` are what the scripts in the tests build on.
        // PackageManager.mInst is read here, after the component and the bindings are in place.
        host.DoString("pm = PackageManager.mInst  base = '" + server->BaseUrl() + "'  log = {}");
        host.DoString("function note(s) log[#log + 1] = s end");
    }

    void TearDown() override { vandra::ui::UIPackage::decodeImage = savedDecoder; }
    // The initializer runs when the fixture is constructed, before SetUp replaces the hook, so it
    // holds the earlier decoder.
    decltype(vandra::ui::UIPackage::decodeImage) savedDecoder = vandra::ui::UIPackage::decodeImage;

    // Runs frames until the script has noted `count` answers, waiting on the sockets between them.
    void Await(int count) {
        // `count` is the total in `log`, not the number of new notes: a second answer needs
        // Await(2) unless the log was emptied. With up to 10 ms a round, it gives up after about
        // 30 seconds of waiting.
        for (int i = 0; i < 3000; ++i) {
            host.DoString("__n = #log");
            if (host.GetGlobal("__n").AsNumber() >= count) return;
            rt.Tick(1.0 / 60);
            vandra::engine::http::Http::Of(rt).WaitForActivity(10);
        }
        // FAIL() returns from Await only; the calling test goes on to its own checks.
        FAIL() << "no answer";
    }
    std::string Log() {
        host.DoString("__s = table.concat(log, '|')");
        return host.GetGlobal("__s").AsString();
    }
};

TEST_F(WebRequestTest, GetWithoutFormAndPostWithForm) {
    // Both requests are under way together and may finish in either order, so the log is searched
    // for each answer rather than compared whole.
    host.DoString(R"(
        pm:GetWebRequest_Text(base .. "info/UserAgreement", nil, function(t) note("text:" .. t) end,
                              function() note("error") end, 5)
        local form = WWWForm.New()
        form:AddField("platformNum", 7)
        pm:GetWebRequest_Text(base .. "update.php", form, function(t) note("post:" .. t) end, nil, 5)
    )");
    Await(2);
    std::string log = Log();
    EXPECT_NE(log.find("text:agree to everything"), std::string::npos) << log;
    EXPECT_NE(log.find("post:1"), std::string::npos) << log;
    auto requests = server->Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (auto& r : requests) {
        if (r.path == "/info/UserAgreement") {
            EXPECT_EQ(r.method, "GET");
        }
        if (r.path == "/update.php") {
            EXPECT_EQ(r.method, "POST");
            // The script added the number 7; a form carries text, so it arrives as "7".
            EXPECT_EQ(r.form["platformNum"], "7");
        }
    }
}

#ifdef HAVE_PICTURES
TEST_F(WebRequestTest, PicturesArriveAsTexturesAndNonPicturesAsErrors) {
    host.DoString(R"(
        pm:GetWebRequest_Image(base .. "versions/pic.png", nil,
            function(tex) note("tex:" .. tex.width .. "x" .. tex.height) end, function() note("error") end, 5)
    )");
    // The second request starts only after this answer, which fixes the order of the log compared
    // at the end.
    Await(1);
    host.DoString(R"(
        pm:GetWebRequest_Image(base .. "versions/not-a-picture.png", nil,
            function(tex) note("tex") end, function() note("bad picture") end, 5)
    )");
    Await(2);
    EXPECT_EQ(Log(), "tex:3x2|bad picture");
}

// A valid 16-bit binary PPM of 3000x3000 once crashed the decoder (a heap over-read in its
// 16-to-8-bit conversion). Only PNG and JPEG are decoded: it is a failed request with a reason.
TEST_F(WebRequestTest, APictureOfAnotherFormatIsRefusedByItsFirstBytes) {
    std::string ppm = "P6\n3000 3000\n65535\n";
    // 3000 x 3000 pixels of three two-byte samples make 54000000 bytes after the header.
    ppm.resize(ppm.size() + size_t(3000) * 3000 * 6, '\x80');
    dir.Write("web/versions/big.ppm", ppm);
    vandra::engine::LogCapture log;
    host.DoString(R"(
        pm:GetWebRequest_Image(base .. "versions/big.ppm?session=abc", nil,
            function(tex) note("tex") end, function() note("refused") end, 30)
    )");
    Await(1);
    EXPECT_EQ(Log(), "refused");
    // 50 36 are the hexadecimal codes of "P6", the file's first two bytes. The address is expected
    // without its query, which the last check confirms.
    EXPECT_TRUE(log.Contains(
        vandra::engine::LogLevel::Error,
        "web image " + server->BaseUrl() + "versions/big.ppm: not a PNG or JPEG picture (it starts with 50 36"))
        << (log.Lines().empty() ? "" : log.Lines().back().text);
    EXPECT_FALSE(log.Contains("session=abc"));
}
#endif

TEST_F(WebRequestTest, ErrorsAndTimeOutsReachTheErrorFunction) {
    // select("#", ...) counts the arguments, so "missing:0" shows that the error function is
    // called with none.
    host.DoString(R"(
        pm:GetWebRequest_Text(base .. "info/Missing", nil, function(t) note("text") end,
                              function(...) note("missing:" .. select("#", ...)) end, 5)
        -- Scripts reach the web only: a file address is refused like a failed request.
        pm:GetWebRequest_Text("file:///etc/passwd", nil, function(t) note("file") end,
                              function() note("no file") end, 5)
    )");
    Await(2);
    EXPECT_TRUE(Log() == "missing:0|no file" || Log() == "no file|missing:0") << Log();
    // Emptied so that Await(1) below waits for a new note instead of counting the two old ones.
    host.DoString("log = {}");
    // The answer is held back 1.5 seconds against the request's limit of 1 second.
    server->GetFaults().delayMs = 1500;
    host.DoString(R"(
        pm:GetWebRequest_Text(base .. "info/UserAgreement", nil, function(t) note("late") end,
                              function() note("timed out") end, 1)
    )");
    Await(1);
    EXPECT_EQ(Log(), "timed out");
    // A nil success function drops the answer quietly.
    server->GetFaults().delayMs = 0;
    host.DoString(R"(pm:GetWebRequest_Text(base .. "info/UserAgreement", nil, nil, nil, 5))");
    // Nothing will be noted, so Await can't be used; a fixed 50 rounds give the answer time to
    // arrive. The unchanged log also shows that the timed-out request never noted "late".
    for (int i = 0; i < 50; ++i) {
        rt.Tick(1.0 / 60);
        vandra::engine::http::Http::Of(rt).WaitForActivity(10);
    }
    EXPECT_EQ(Log(), "timed out");
}

}  // namespace
