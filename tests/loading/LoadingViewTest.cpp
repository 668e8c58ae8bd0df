// The loading screen on the demo's "Loading" package: every event's text, the consent flow,
// the agreement pages from a real server on loopback, and the hand-over to the scripts.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "DevServer.h"
#include "core/AppFacade.h"
#include "core/Events.h"
#include "engine/Files.h"
#include "engine/http/Http.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/archive/UpkWriter.h"
#include "support/TempDir.h"
#include "ui/GComponent.h"
#include "ui/GProgressBar.h"
#include "ui/GRoot.h"
#include "ui/UIPackage.h"
#include "loading/LoadingView.h"
#include "update/VersionEvent.h"

using vandra::loading::LoadingView;
using vandra::update::VersionEvent;

namespace {

// Runs LoadingView on the demo's resources with a Runtime, a log capture and counters in place of
// the SDK calls. Tests prepare settings and consent first, then open the view, and from there act
// through version events and touches on the screen. Elements are found by their path of child
// names below mainView.
class LoadingViewTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    // Members are destroyed in reverse order, so the runtime goes before the server and the server
    // before the folder it serves. Only the agreement test creates it.
    std::unique_ptr<devserver::DevServer> server;
    vandra::engine::Runtime rt;
    vandra::engine::LogCapture log;
    vandra::engine::SceneObject* game = nullptr;
    LoadingView* view = nullptr;
    int checks = 0, inits = 0;

    // The view is not added here, because stored consent, settings and screen size have to be in
    // place before its first frame.
    void SetUp() override {
        rt.GetPlatform().persistentDataPath = dir / "persistent";
        rt.GetSettings().Set("device.resources_folder", std::string(VANDRA_SOURCE_DIR) + "/examples/demo/Resources");
        rt.GetScreen().width = 1080;
        rt.GetScreen().height = 1920;
        vandra::ui::GRoot::inst().SetSize(750, 1334);
        // The hooks are static and capture this fixture, so they must be cleared in TearDown.
        LoadingView::sdkServiceCheck = [this] { ++checks; };
        LoadingView::sdkServiceQuickInit = [this] { ++inits; };
        game = &rt.CreateObject("GameManager");
        // The view's listeners are kept by Events, which is therefore added first.
        game->AddComponent<vandra::core::Events>();
    }
    // The hooks and the package list outlive the fixture. Left alone, the hooks would point to a
    // destroyed object and the next test would find packages already loaded.
    void TearDown() override {
        LoadingView::sdkServiceCheck = nullptr;
        LoadingView::sdkServiceQuickInit = nullptr;
        vandra::ui::UIPackage::RemoveAllPackages();
    }
    // A failed assert here returns from this helper only, not from the calling test.
    void Open() {
        view = &game->AddComponent<LoadingView>();
        rt.Tick(1.0 / 60);  // the first frame builds the screen
        ASSERT_TRUE(view->mainView);
    }
    // Follows names separated by slashes down from mainView: "n4/n9" is child n9 of child n4. The
    // result is null when a name is not found or when a step on the way is not a component.
    vandra::ui::GObject* At(const std::string& path) {
        vandra::ui::GObject* o = view->mainView.get();
        size_t from = 0;
        while (o && from <= path.size()) {
            size_t slash = path.find('/', from);
            auto* com = dynamic_cast<vandra::ui::GComponent*>(o);
            // For the last name slash is npos, and the huge count this gives makes substr take the
            // rest of the path.
            o = com ? com->GetChild(path.substr(from, slash - from)) : nullptr;
            if (slash == std::string::npos) break;
            from = slash + 1;
        }
        return o;
    }
    std::string Text(const std::string& path) { return At(path) ? At(path)->text() : "<none>"; }
    // Presses and releases at the element's centre, converted from its own coordinates to the
    // root's and then to the screen's. The root gets only a point, so the click must find its
    // target the way a real touch does.
    void Click(const std::string& path) {
        vandra::ui::GObject* o = At(path);
        ASSERT_NE(o, nullptr) << path;
        vandra::ui::GRoot& root = vandra::ui::GRoot::inst();
        vandra::engine::Vector2 p = root.RootToScreen(o->LocalToRoot({o->width() / 2, o->height() / 2}));
        root.TouchBegin(p);
        root.TouchEnd(p);
    }
    // The -9 stands for a view without its page controller and matches none of the expected pages.
    int Page() { return view->c1 ? view->c1->selectedIndex() : -9; }
    void Send(const char* evt, const std::any& payload = {}) { VersionEvent::Send(evt, payload); }
    // Stores the same key and value that accepting writes. It must be called before Open, whose
    // first frame decides between asking and starting.
    void Consented() { rt.GetPrefs().SetString("QUANXIANKEY_HW", "value9999_HW"); }
};

TEST_F(LoadingViewTest, EveryEventSetsItsText) {
    Consented();
    Open();
    struct Case {
        const char* event;
        std::any payload;
        const char* status;
        double progress;
    };
    // The order matters, as each event works on what the earlier ones left. DOWNLOAD_NUMBER
    // carries the packs remaining and the total, so {1, 3} shows 3 - 1 = 2 done, and later updates
    // repeat that count. It leaves the bar alone, which is why 40 still stands there. Halves round
    // to the even number: 37.5 shows 38 and 62.5 shows 62, while the bar keeps the fraction.
    const Case cases[] = {
        {VersionEvent::UNPACC_SIZE, 3.0f, "资源解压中...", 100},
        {VersionEvent::UNPACC_PROGRESS, 0.125f, "资源已加载12%（不消耗流量）", 12.5},  // 12.5 goes to the even 12
        {VersionEvent::UNPACC_PROGRESS, 0.375f, "资源已加载38%（不消耗流量）", 37.5},
        {VersionEvent::UNPACC_COMPLETION, {}, "资源解压完毕...", 100},
        {VersionEvent::DOWNLOAD_NUMBER, std::vector<int>{3, 3}, "资源正在下载中(0/3)", 100},
        {VersionEvent::DOWNLOAD_UPDATE, 0.4f, "资源已加载40%(0/3)", 40},
        {VersionEvent::DOWNLOAD_NUMBER, std::vector<int>{1, 3}, "资源正在下载中(2/3)", 40},
        {VersionEvent::DOWNLOAD_UPDATE, 0.625f, "资源已加载62%(2/3)", 62.5},
    };
    auto* bar = static_cast<vandra::ui::GProgressBar*>(At("n19"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        Send(c.event, c.payload);
        EXPECT_EQ(Text("n3"), c.status);
        EXPECT_NEAR(bar->value(), c.progress, 1e-4);
    }
    EXPECT_EQ(view->curLoadPackNum, 2);
    EXPECT_EQ(view->totalLoadPackNum, 3);

    EXPECT_FALSE(At("n4")->visible());
    // The size arrives in bytes and is shown in KB with two decimals, however large: 512 / 1024 =
    // 0.50, and 3 << 20 bytes are 3072.00 KB. Zero still opens the prompt.
    for (auto [bytes, text] :
         std::vector<std::pair<int, const char*>>{{512, "需要下载0.50 KB更新资源，是否确定更新？"},
                                                  {0, "需要下载0.00 KB更新资源，是否确定更新？"},
                                                  {3 << 20, "需要下载3072.00 KB更新资源，是否确定更新？"}}) {
        Send(VersionEvent::DOWNLOAD_SIZE, bytes);
        EXPECT_TRUE(At("n4")->visible());
        EXPECT_EQ(Text("n4/n9"), text);
    }
    // Confirming hides the prompt.
    Click("n4/n8");
    EXPECT_FALSE(At("n4")->visible());
}

TEST_F(LoadingViewTest, FirstRunAsksConsentAndAcceptingStoresIt) {
    Open();
    EXPECT_EQ(Page(), 1);
    EXPECT_TRUE(At("n21")->IsShown());
    EXPECT_FALSE(At("n20")->visible());
    // Neither SDK call may happen before the user has agreed.
    EXPECT_EQ(checks + inits, 0);
    Click("n21/n81");
    EXPECT_EQ(Page(), 0);
    // Accepting runs the check and the quick init once each and stores the answer for later runs.
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(inits, 1);
    EXPECT_EQ(rt.GetPrefs().GetString("QUANXIANKEY_HW"), "value9999_HW");
}

TEST_F(LoadingViewTest, LaterRunsStartAtOnceWithoutTheCheck) {
    Consented();
    Open();
    EXPECT_EQ(Page(), 0);
    // With consent stored only the quick init runs; the check belongs to the moment of accepting.
    EXPECT_EQ(inits, 1);
    EXPECT_EQ(checks, 0);
    EXPECT_FALSE(view->loadTips);
}

TEST_F(LoadingViewTest, DecliningLeadsToTheQuitConfirmationAndBack) {
    Open();
    // Page 1 asks for consent and page 2 confirms quitting. Both the decline button and the close
    // button in the title lead from 1 to 2, and their counterparts on page 2 lead back.
    Click("n21/n75");
    EXPECT_EQ(Page(), 2);
    Click("n22/n75");
    EXPECT_EQ(Page(), 1);
    Click("n21/n73/n6");
    EXPECT_EQ(Page(), 2);
    Click("n22/n73/n6");
    EXPECT_EQ(Page(), 1);
    Click("n21/n75");
    // Reaching the confirmation must not quit by itself; only its own button does.
    EXPECT_FALSE(rt.QuitRequested());
    Click("n22/n83");
    EXPECT_TRUE(rt.QuitRequested());
    EXPECT_TRUE(log.Contains("退出游戏"));
    // Declining stores nothing, so the next start asks again.
    EXPECT_FALSE(rt.GetPrefs().HasKey("QUANXIANKEY_HW"));
}

TEST_F(LoadingViewTest, AgreementPagesComeFromTheWebServerAsText) {
    dir.Write("web/info/UserAgreement.txt", "<b>user terms</b>");
    dir.Write("web/info/PrivacyAgreement.txt", "privacy terms");
    devserver::Settings settings;
    settings.root = dir / "web";
    server = std::make_unique<devserver::DevServer>(settings);
    server->SetLog(nullptr);
    server->Start();
    // The server's address is known only once it runs, and it has to be set before the view opens.
    rt.GetSettings().Set("build.web_server", server->BaseUrl());
    Open();
    // Alternates a frame with a short wait for network activity, for up to 500 rounds. Running out
    // of rounds is no failure here; the checks after each call find what is absent.
    auto wait = [&](const std::function<bool()>& until) {
        for (int i = 0; i < 500 && !until(); ++i) {
            rt.Tick(1.0 / 60);
            vandra::engine::http::Http::Of(rt).WaitForActivity(10);
        }
    };
    Click("n21/n86");
    wait([&] { return At("n20")->visible(); });
    // The tags come through as plain characters, so the page text is not read as markup.
    EXPECT_EQ(Text("n20/yonghu/n1"), "<b>user terms</b>");
    EXPECT_EQ(Text("n20/n73/title"), "用户协议");
    // Both agreements share the n20 window, so showing one must hide the other's text.
    EXPECT_TRUE(At("n20/yonghu")->visible());
    EXPECT_FALSE(At("n20/yinsi")->visible());
    Click("n20/n75");
    EXPECT_FALSE(At("n20")->visible());
    Click("n21/n87");
    wait([&] { return At("n20")->visible(); });
    EXPECT_EQ(Text("n20/yinsi/n1"), "privacy terms");
    EXPECT_EQ(Text("n20/n73/title"), "隐私政策");
    Click("n20/n73/n6");
    EXPECT_FALSE(At("n20")->visible());

    // A page that cannot be fetched opens nothing and says so.
    server->GetFaults().failNext = 1;
    Click("n21/n86");
    wait([&] { return log.Contains("Post 信息请求失败： "); });
    // The base address ends in a slash, which is cut off here because the path that follows brings
    // its own.
    EXPECT_TRUE(log.Contains("Post 信息请求失败： " + server->BaseUrl().substr(0, server->BaseUrl().size() - 1) +
                             "/info/UserAgreement"));
    EXPECT_FALSE(At("n20")->visible());
}

TEST_F(LoadingViewTest, TallScreensMoveTheViewDown) {
    rt.GetScreen().width = 1080;
    rt.GetScreen().height = 2340;
    // 750 * 2340 / 1080 = 1625, the root height that fits this screen at a width of 750.
    vandra::ui::GRoot::inst().SetSize(750, 1625);
    Consented();
    Open();
    // Half the height beyond 1334 goes above the view: (1625 - 1334) / 2 = 145.5.
    EXPECT_FLOAT_EQ(view->mainView->y(), (1625 - 1334) * 0.5f);
}

TEST_F(LoadingViewTest, DisablingRemovesEveryListenerAndCompletionEntersTheGame) {
    Consented();
    Open();
    // Counts listeners over all events, leaving out entries whose hashcode is 0, so such leftovers
    // in the lists do not count as registered.
    auto listeners = [] {
        size_t n = 0;
        for (auto& [name, list] : vandra::core::Events::msInst->GameEvent2Listeners())
            for (auto* u : *list) n += u->hashcode != 0;
        return n;
    };
    // Seven equals the number of VersionEvent kinds sent in these tests.
    EXPECT_EQ(listeners(), 7u);
    Send(VersionEvent::DOWNLOAD_COMPLETION);
    EXPECT_EQ(Text("n3"), "资源准备完成，即将进入游戏...");
    EXPECT_FALSE(At("n14")->visible());
    // The command is registered when the completion arrives and is gone again after the hand-over,
    // so it has to be checked before the ticks.
    EXPECT_TRUE(vandra::core::AppFacade::Instance().HasCommand("StartUp"));
    for (int i = 0; i < 10; ++i) rt.Tick(1.0 / 60);
    // The screen and its package are gone, and the scripts were started.
    EXPECT_FALSE(view->mainView);
    EXPECT_EQ(vandra::ui::UIPackage::GetByName("Loading"), nullptr);
    EXPECT_FALSE(vandra::core::AppFacade::Instance().HasCommand("StartUp"));
    // The component outlives its screen, and disabling it is what must leave no listener behind.
    view->SetEnabled(false);
    EXPECT_EQ(listeners(), 0u);
}

}  // namespace

namespace {

// A damaged updated package (a file that is no bundle, or a bundle without the package)
// gives way to the built-in one: the screen is there, the consent page shown.
TEST_F(LoadingViewTest, ADamagedUpdatedPackageFallsBackToTheBuiltInOne) {
    rt.GetPlatform().dataPath = dir / "data";
    // The first text is written as it stands in place of the package. The word "bundle" only
    // selects the other case, a readable archive whose asset list is empty.
    for (const char* damage : {"not a bundle at all", "bundle"}) {
        std::string path =
            vandra::loading::BaseFairyView::GetUpdateLoadingPath("fairy_assets/fairy_loading.assetbundles");
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        if (std::string(damage) == "bundle") {
            testsupport::TempDir src;
            vandra::engine::Files::WriteAtomic(src / "bundle.json",
                                               R"({"name": "fairy_loading.assetbundles", "assets": []})");
            vandra::engine::archive::UpkWriter::Pack(src.path(), path);
        } else {
            vandra::engine::Files::WriteAtomic(path, damage);
        }
        view = &game->AddComponent<LoadingView>();
        rt.Tick(1.0 / 60);
        ASSERT_TRUE(view->mainView) << damage;
        EXPECT_EQ(Page(), 1);
        EXPECT_TRUE(log.Contains(vandra::engine::LogLevel::Error, "the built-in package is used instead")) << damage;
        // This message belongs to the case with no package at all and would mean that the built-in
        // one was not tried.
        EXPECT_FALSE(log.Contains("going on without it"));
        // The screen is closed and the component destroyed so that the next round builds its own,
        // and the log is emptied so that its checks see only that round's lines.
        view->ExitView();
        rt.DestroyImmediate(*view);
        log.Clear();
    }
}

// With no package at all, nothing can ask for consent: one line says so and names the
// settings that answer in its place; the start does not wait in silence.
TEST_F(LoadingViewTest, WithoutAnyPackageOneLineNamesTheSettingsThatAnswer) {
    // The folder does not exist, so the built-in package cannot be found either.
    rt.GetSettings().Set("device.resources_folder", dir / "nothing-here");
    view = &game->AddComponent<LoadingView>();
    for (int i = 0; i < 10; ++i) rt.Tick(1.0 / 60);
    EXPECT_FALSE(view->mainView);
    // Ten frames and still one line: the message must not repeat with every tick.
    EXPECT_EQ(log.Count("the consent dialog and the update prompt cannot be shown"), 1u);
    EXPECT_TRUE(log.Contains("loading.accept_consent = true and loading.confirm_update = true"));
    // Without an answer consent is not assumed, so the check is not run.
    EXPECT_EQ(checks, 0);
}

TEST_F(LoadingViewTest, UnattendedRunsAnswerBySettingsEvenWithoutThePackage) {
    rt.GetSettings().Set("device.resources_folder", dir / "nothing-here");
    // This setting takes the place of the click on the accept button, with the same results: both
    // SDK calls run once and the answer is stored.
    rt.GetSettings().Set("loading.accept_consent", "true");
    view = &game->AddComponent<LoadingView>();
    rt.Tick(1.0 / 60);
    EXPECT_FALSE(view->mainView);
    EXPECT_TRUE(log.Contains("going on without it"));
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(inits, 1);
    EXPECT_EQ(rt.GetPrefs().GetString("QUANXIANKEY_HW"), "value9999_HW");
    // The status still reaches the log.
    Send(VersionEvent::UNPACC_PROGRESS, 0.5f);
    // With no label to write to, the text goes to the log: 0.5 becomes 50%.
    EXPECT_TRUE(log.Contains("[loading] 资源已加载50%（不消耗流量）"));
}

}  // namespace
