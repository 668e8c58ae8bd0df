#pragma once
// The start-up overlay: a percentage in the lower part of the screen, drawn with the engine's
// immediate-mode GUI while the framework starts the scripts. The "StartUp" command adds it
// and "START_UP_LOADING_COMPLETE" removes it in the same call, so it is only seen when the
// script start fails (showing 0%, or the last percentage it was sent).
#include <any>
#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "framework/Command.h"

namespace vandra::loading {

class AppView : public engine::Component, public framework::View {
public:
    // The messages it registers for.
    static const std::vector<std::string> MessageList;

    void Awake() override;
    void Start() override;
    void OnGUI() override;
    void OnDestroy() override;

    void OnMessage(const framework::Message& message) override;
    void UpdateProgress(const std::any& data);
    void UpdateMessage(const std::any&) {}
    void UpdateExtract(const std::any&) {}
    void UpdateDownload(const std::any&) {}
    // Outlined text: black copies moved by `outlineWidth` on four sides, then white on top.
    void MakeStroke(const engine::Rect& position, const std::string& txt, float outlineWidth);
    // Unregisters from every message of MessageList.
    void Destroy();

    int process() const { return _process; }

    std::string message = "0";
    std::optional<std::string> _noticeType;

private:
    float _posY = 0;
    float _sizeH = 0;
    int _fontSize = 0;
    engine::Rect _textRect;
    int _process = 0;
    float _rate = 0;
    bool registered_ = false;
};

}  // namespace vandra::loading
