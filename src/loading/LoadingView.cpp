/*
 * Runs the start-up screen from consent to the start of the game. Start subscribes to the version
 * events, opens the view, and then either begins the resource check at once, when consent is
 * stored, or waits for Accept. From there the events drive the status line and the progress bar,
 * the size event raises the prompt that Confirm answers, and the completion event starts
 * EnterGame. Access to the view is guarded by mainView, so the same sequence runs on the log and
 * the settings when the package cannot be opened.
 */
#include "loading/LoadingView.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "core/AppFacade.h"
#include "core/Events.h"
#include "core/GameEventCallBack.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "ui/GComponent.h"
#include "ui/GRoot.h"
#include "update/DownloadController.h"
#include "loading/LoadingTipsView.h"
#include "update/UpdateProgressBar.h"
#include "update/VersionController.h"
#include "update/VersionEvent.h"

namespace vandra::loading {

std::function<void()> LoadingView::sdkServiceCheck;
std::function<void()> LoadingView::sdkServiceQuickInit;

namespace {

// any_cast matches the exact type only, so an int is not found by the float test and each type
// needs its own. An empty value or another type counts as 0.
double Number(const std::any& a) {
    if (auto* f = std::any_cast<float>(&a)) return *f;
    if (auto* d = std::any_cast<double>(&a)) return *d;
    if (auto* i = std::any_cast<int>(&a)) return *i;
    if (auto* l = std::any_cast<int64_t>(&a)) return static_cast<double>(*l);
    return 0;
}

// Percent of a fraction, as the screen rounds it.
long long Percent(const std::any& p) { return LoadingView::Round(static_cast<float>(Number(p)) * 100.0f); }

}  // namespace

// Defined here and not in the header, because the unique_ptr members hold types the header only
// forward-declares, and destroying them needs the full types.
LoadingView::LoadingView() = default;
LoadingView::~LoadingView() = default;

long long LoadingView::Round(double v) { return static_cast<long long>(std::nearbyint(v)); }

std::string LoadingView::SizeText(double bytes) {
    // The factor is 1/1024, so 1536 bytes read "1.50 KB". There is no larger unit: 5242880 bytes
    // read "5120.00 KB".
    double kb = bytes == 0 ? 0 : bytes * 0.0009765625;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f KB", kb);
    return buf;
}

void LoadingView::Awake() { mInst = this; }

void LoadingView::OnDestroy() {
    if (progressBar_) progressBar_->Detach();
}

// Start passes this as the last argument of each registration; the same pointer identifies the
// listeners to remove here.
void LoadingView::OnDisable() {
    if (core::Events::msInst) core::Events::msInst->RemoveEventListener(this);
}

void LoadingView::Start() {
    // The listeners go in before the resource check can start further down, so its events find
    // them in place.
    if (core::Events* events = core::Events::msInst) {
        events->AddEventListener(update::VersionEvent::UNPACC_SIZE,
                                 core::GameEventCallBack(this, &LoadingView::OnUnpackSize), this);
        events->AddEventListener(update::VersionEvent::UNPACC_PROGRESS,
                                 core::GameEventCallBack(this, &LoadingView::OnUnpackProgress), this);
        events->AddEventListener(update::VersionEvent::UNPACC_COMPLETION,
                                 core::GameEventCallBack(this, &LoadingView::OnUnpackCompletion), this);
        events->AddEventListener(update::VersionEvent::DOWNLOAD_NUMBER,
                                 core::GameEventCallBack(this, &LoadingView::OnDownloadNumber), this);
        events->AddEventListener(update::VersionEvent::DOWNLOAD_SIZE,
                                 core::GameEventCallBack(this, &LoadingView::OnDownloadSize), this);
        events->AddEventListener(update::VersionEvent::DOWNLOAD_UPDATE,
                                 core::GameEventCallBack(this, &LoadingView::OnDownloadUpdate), this);
        events->AddEventListener(update::VersionEvent::DOWNLOAD_COMPLETION,
                                 core::GameEventCallBack(this, &LoadingView::OnDownloadCompletion), this);
        // The update's progress on the terminal too, when asked for.
        if (runtime().GetSettings().GetBool("update.progress_bar", false)) {
            // isatty tells the bar whether stdout is a terminal or is redirected, for example to a
            // file.
            progressBar_ = std::make_unique<update::UpdateProgressBar>(stdout, ::isatty(STDOUT_FILENO) != 0);
            progressBar_->Attach(*events);
        }
    }

    try {
        EnterView("Loading", "Main");
    } catch (const std::exception& e) {
        // Without its package the start-up still goes on: the status goes to the log, and
        // only the settings can answer the consent dialog and the update prompt.
        engine::Log::Error(std::string("loading screen: ") + e.what() + "; going on without it");
    }
    if (!mainView) {
        const auto& settings = runtime().GetSettings();
        engine::Log::Warning(
            "loading screen: without its package the consent dialog and the update prompt cannot be shown; the "
            "settings loading.accept_consent = true and loading.confirm_update = true answer them (now " +
            std::string(settings.GetBool("loading.accept_consent", false) ? "true" : "false") + " and " +
            (settings.GetBool("loading.confirm_update", false) ? "true" : "false") + ")");
    }
    if (mainView) {
        SetStatus("");
        SetFairyClick(GetFairyChild(GetFairyChild(mainView.get(), "n4"), "n8"), [this] { Confirm(); });
        // c1 stays null when the main view is no component, which is why its uses test it first.
        if (auto* com = dynamic_cast<ui::GComponent*>(mainView.get())) c1 = com->GetController("c1");
        progress = GetFairyChild(mainView.get(), "n19");

        // A screen noticeably taller than the design moves the view down by half the extra height.
        const engine::Screen& screen = runtime().GetScreen();
        // The casts matter: 1125 / 2436 in integers would be 0, as floats it is about 0.462. That
        // is more than 0.01 below 0.5622, so with a root height of 1624 the view moves down by
        // (1624 - 1334) * 0.5 = 145. A 750 by 1334 screen stays at 0.
        float ratio = static_cast<float>(screen.width) / static_cast<float>(screen.height);
        float height = ui::GRoot::Of(runtime()).height();
        mainView->SetY(0.5622f - ratio >= 0.01f ? (height - 1334) * 0.5f : 0.f);
    }

    // Consent from an earlier run skips the dialog: the SDK is started without sdkServiceCheck,
    // and the resource check begins right away.
    if (runtime().GetPrefs().GetString(_Key) == _value) {
        if (sdkServiceQuickInit) sdkServiceQuickInit();
        if (c1) c1->SetSelectedIndex(0);
        if (update::VersionController::mInst) update::VersionController::mInst->CheckUpdateResource();
        return;
    }
    if (c1) c1->SetSelectedIndex(1);
    if (mainView) {
        if (!loadTips) loadTips = std::make_unique<LoadingTipsView>(mainView.get(), this);
        loadTips->Start();
    }
    // Outside the mainView test on purpose, so the setting also works when there is no dialog to
    // click.
    if (runtime().GetSettings().GetBool("loading.accept_consent", false)) {
        engine::Log::Info("[loading] consent given by the setting loading.accept_consent");
        Accept();
    }
}

// Storing the consent comes last, so an exception in a step before it leaves nothing stored and
// the next run asks again. Key and value must stay the pair that Start compares.
void LoadingView::Accept() {
    if (sdkServiceCheck) sdkServiceCheck();
    if (sdkServiceQuickInit) sdkServiceQuickInit();
    if (c1) c1->SetSelectedIndex(0);
    if (update::VersionController::mInst) update::VersionController::mInst->CheckUpdateResource();
    runtime().GetPrefs().SetString(_Key, _value);
}

// Reached from the click and from the setting loading.confirm_update, so it must also work without
// a view.
void LoadingView::Confirm() {
    if (update::DownloadController::mInst) update::DownloadController::mInst->DownloadAssets();
    if (mainView) SetFairyVisible(GetFairyChild(mainView.get(), "n4"), false);
}

// A repeated text is logged once, which keeps frequent progress events from flooding the log. An
// empty text clears the line unlogged but is remembered, so the same text after it is logged
// again.
void LoadingView::SetStatus(const std::string& text) {
    if (mainView) SetFairyText(GetFairyChild(mainView.get(), "n3"), text);
    if (text != lastStatus_ && !text.empty()) engine::Log::Info("[loading] " + text);
    lastStatus_ = text;
}

void LoadingView::SetProgress(double percent) {
    if (mainView) SetFairyProgressValue(progress, percent);
}

void LoadingView::OnUnpackSize(const std::any&) {
    SetProgress(100);
    SetStatus("资源解压中...");
}

// The event carries a fraction: 0.456 sets the bar to about 45.6 and the text to 46.
void LoadingView::OnUnpackProgress(const std::any& p) {
    SetProgress(static_cast<float>(Number(p)) * 100.0f);
    SetStatus("资源已加载" + std::to_string(Percent(p)) + "%（不消耗流量）");
}

void LoadingView::OnUnpackCompletion(const std::any&) {
    SetProgress(100);
    SetStatus("资源解压完毕...");
}

// Expects a vector of remaining and total: {3, 10} shows "7/10". Another type or a shorter vector
// is ignored. The counts are kept because OnDownloadUpdate repeats them in its own text.
void LoadingView::OnDownloadNumber(const std::any& counts) {
    const auto* n = std::any_cast<std::vector<int>>(&counts);
    if (!n || n->size() < 2) return;
    int remaining = (*n)[0], total = (*n)[1];
    curLoadPackNum = total - remaining;
    totalLoadPackNum = total;
    SetStatus("资源正在下载中(" + std::to_string(curLoadPackNum) + "/" + std::to_string(total) + ")");
}

// This handler downloads nothing itself; that waits for Confirm, by click or by setting. The text
// is logged as well because the prompt may not exist.
void LoadingView::OnDownloadSize(const std::any& bytes) {
    std::string text = "需要下载" + SizeText(Number(bytes)) + "更新资源，是否确定更新？";
    if (mainView) {
        ui::GObject* prompt = GetFairyChild(mainView.get(), "n4");
        SetFairyVisible(prompt, true);
        SetFairyChildText(prompt, "n9", text);
    }
    engine::Log::Info("[loading] " + text);
    if (runtime().GetSettings().GetBool("loading.confirm_update", false)) {
        engine::Log::Info("[loading] update confirmed by the setting loading.confirm_update");
        Confirm();
    }
}

void LoadingView::OnDownloadUpdate(const std::any& p) {
    SetProgress(static_cast<float>(Number(p)) * 100.0f);
    SetStatus("资源已加载" + std::to_string(Percent(p)) + "%(" + std::to_string(curLoadPackNum) + "/" +
              std::to_string(totalLoadPackNum) + ")");
}

void LoadingView::OnDownloadCompletion(const std::any&) {
    SetProgress(100);
    if (mainView) SetFairyVisible(GetFairyChild(mainView.get(), "n14"), false);
    SetStatus("资源准备完成，即将进入游戏...");
    // A second completion event would otherwise start the game twice; the flag is not reset.
    if (entering_) return;
    entering_ = true;
    StartCoroutine(EnterGame());
}

engine::Task LoadingView::EnterGame() {
    co_await engine::WaitSeconds{0.1};
    // Both raw pointers refer to elements of the view, so they are cleared before it is left;
    // StartUp follows once the screen has been exited.
    progress = nullptr;
    c1 = nullptr;
    if (progressBar_) progressBar_->Detach();
    ExitView();
    core::AppFacade::Instance().StartUp();
}

}  // namespace vandra::loading
