#pragma once
// The loading screen (UI package "Loading", component "Main"): the consent dialog on first
// runs, then one status line and one progress bar for the resource check, the unpacker and
// the downloads, the update prompt before any download, and the hand-over to the scripts.
//
// Pages of its controller "c1": 0 loading progress, 1 consent dialog, 2 quit confirmation.
// For unattended runs the settings "loading.accept_consent" and "loading.confirm_update"
// answer the consent dialog and the update prompt as a click would.
#include <any>
#include <functional>
#include <memory>
#include <string>

#include "engine/Instance.h"
#include "ui/Controller.h"
#include "loading/BaseFairyView.h"

namespace vandra::update {
class UpdateProgressBar;
}

namespace vandra::loading {

class LoadingTipsView;

class LoadingView : public BaseFairyView {
public:
    static inline engine::Instance<LoadingView> mInst;

    int curLoadPackNum = 0;
    int totalLoadPackNum = 0;
    ui::GObject* progress = nullptr;  // "n19", 0 to 100
    ui::Controller* c1 = nullptr;
    const std::string _Key = "QUANXIANKEY_HW";
    const std::string _value = "value9999_HW";
    std::unique_ptr<LoadingTipsView> loadTips;

    // The channel SDK's steps the screen takes on consent; the shell sets them (the SDK
    // bridge sits above this layer). Unset: nothing is called.
    static std::function<void()> sdkServiceCheck;
    static std::function<void()> sdkServiceQuickInit;

    LoadingView();
    ~LoadingView() override;

    void Awake() override;
    void Start() override;
    void OnDisable() override;
    void OnDestroy() override;

    // Click on "n4"."n8": download the versions and hide the prompt.
    void Confirm();
    // Consent given: SDK check and start, the check of the resources, the consent stored.
    void Accept();
    // The status line "n3" (also written to the log, so headless runs show it).
    void SetStatus(const std::string& text);
    engine::Task EnterGame();

    // Texts of the screen.
    static std::string SizeText(double bytes);
    static long long Round(double v);  // halves to the even neighbour

private:
    void SetProgress(double percent);
    void OnUnpackSize(const std::any&);
    void OnUnpackProgress(const std::any& p);
    void OnUnpackCompletion(const std::any&);
    void OnDownloadNumber(const std::any& counts);
    void OnDownloadSize(const std::any& bytes);
    void OnDownloadUpdate(const std::any& p);
    void OnDownloadCompletion(const std::any&);

    bool entering_ = false;
    std::unique_ptr<update::UpdateProgressBar> progressBar_;
    std::string lastStatus_;
};

}  // namespace vandra::loading
