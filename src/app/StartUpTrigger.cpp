/*
 * Leads from the first frame to the framework's StartUp, through events when a version check is
 * possible and directly otherwise. One flag keeps the check from starting twice, the other keeps
 * StartUp from being sent twice.
 */
#include "app/StartUpTrigger.h"

#include <unistd.h>

#include <cstdio>

#include "core/AppFacade.h"
#include "core/Events.h"
#include "core/GameEventCallBack.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "update/DownloadController.h"
#include "update/UpdateProgressBar.h"
#include "update/VersionController.h"
#include "update/VersionEvent.h"

namespace app {

using shell::Events;
using shell::GameEventCallBack;
using shell::VersionEvent;

StartUpTrigger::~StartUpTrigger() = default;

void StartUpTrigger::Awake() {
    // Without the event hub nothing is registered, and Update takes the direct path.
    if (!Events::msInst) return;
    // The last argument marks this object as the owner, which lets OnDestroy remove both listeners
    // in one call.
    Events::msInst->AddEventListener(VersionEvent::DOWNLOAD_SIZE,
                                     GameEventCallBack(this, &StartUpTrigger::OnDownloadSize), this);
    Events::msInst->AddEventListener(VersionEvent::DOWNLOAD_COMPLETION,
                                     GameEventCallBack(this, &StartUpTrigger::OnDownloadCompletion), this);
    if (runtime().GetSettings().GetBool("update.progress_bar", false)) {
        progress_ = std::make_unique<shell::UpdateProgressBar>(stdout, ::isatty(STDOUT_FILENO) != 0);
        progress_->Attach(*Events::msInst);
    }
}

void StartUpTrigger::Update() {
    if (started_) return;
    started_ = true;
    if (shell::VersionController::mInst && Events::msInst) {
        shell::VersionController::mInst->CheckUpdateResource();
    } else {
        sent_ = true;
        shell::AppFacade::Instance().StartUp();
    }
}

void StartUpTrigger::OnDestroy() {
    // Both removals keep the hub from calling into objects that are about to be destroyed.
    if (progress_) progress_->Detach();
    if (Events::msInst) Events::msInst->RemoveEventListener(this);
}

// The loading screen asks the player before downloading; until it exists, the answer is yes.
void StartUpTrigger::OnDownloadSize(const std::any&) {
    if (shell::DownloadController::mInst) shell::DownloadController::mInst->DownloadAssets();
}

void StartUpTrigger::OnDownloadCompletion(const std::any&) {
    if (sent_) return;
    // Set before the wait, so a second completion event during the 0.1 s does not start another
    // coroutine.
    sent_ = true;
    engine::Log::Info("DOWNLOAD_COMPLETION: the resources are ready, starting the game");
    StartCoroutine(EnterGame());
}

engine::Task StartUpTrigger::EnterGame() {
    co_await engine::WaitSeconds{0.1};
    if (progress_) progress_->Detach();
    shell::AppFacade::Instance().StartUp();
}

}  // namespace app
