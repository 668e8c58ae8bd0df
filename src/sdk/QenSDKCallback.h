#pragma once
// Turns the maker's bridge's events into script calls, with the portal login verification.
#include <any>

#include "engine/Component.h"

namespace vandra::sdk {

class QenSDKCallback : public engine::Component {
public:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void OnInit(const std::any& payload);
    void OnLogin(const std::any& payload);
    void OnLogout(const std::any& payload);
    void OnExitGame(const std::any& payload);

    double loginTime = -1;  // running time of the last step that opened the SDK's login

private:
    void AfterInit();
    void Verify();
};

}  // namespace vandra::sdk
