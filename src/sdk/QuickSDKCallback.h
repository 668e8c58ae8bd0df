#pragma once
// Turns the channel bridge's events into script calls; on a login it first posts the login
// verification form to the maker's login endpoint and hands the endpoint's answer on.
#include <any>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Component.h"
#include "engine/Task.h"
#include "engine/http/WWWForm.h"

namespace vandra::sdk {

class QuickSDKCallback : public engine::Component {
public:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void OnInit(const std::any& payload);
    void OnLogin(const std::any& payload);
    void OnLogout(const std::any& payload);
    void OnExitGame(const std::any& payload);
    void OnCallFunSucces(const std::any& payload);
    void OnCallFunSuccess(const std::string& infos);

    double initTime = -1;  // running time of the step after init

    // Posts `form` to `url` (no fields when it is null) and, when the request ends without an
    // error, calls `done` with the answer text. Shared with the maker's bridge.
    static engine::Task PostLogin(engine::Runtime& runtime, std::string url,
                                  std::shared_ptr<engine::http::WWWForm> form,
                                  std::function<void(const std::string&)> done,
                                  std::function<void(const std::string&)> failed = {});
};

// The payload of an SDK event as text ("" for none).
std::string PayloadText(const std::any& payload);

}  // namespace vandra::sdk
