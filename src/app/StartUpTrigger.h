#pragma once
// Stands in for the loading screen until it exists: on the first frame it starts the version
// check, confirms the download prompt itself, and once the resources are ready
// ("DOWNLOAD_COMPLETION") waits 0.1 s and sends "StartUp" so the framework managers are made
// and the scripts start. Without a version controller it sends "StartUp" on the first frame.
// With the setting "update.progress_bar" it shows the update's progress on the terminal.
#include <any>
#include <memory>

#include "engine/Component.h"
#include "engine/Task.h"
#include "update/UpdateProgressBar.h"

namespace app {

class StartUpTrigger : public engine::Component {
public:
    ~StartUpTrigger() override;
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void OnDownloadSize(const std::any& payload);
    void OnDownloadCompletion(const std::any& payload);
    engine::Task EnterGame();

    bool started_ = false;
    bool sent_ = false;
    std::unique_ptr<shell::UpdateProgressBar> progress_;
};

}  // namespace app
