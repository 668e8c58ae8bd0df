#pragma once
// Builds the framework managers ("StartUp") and removes the start-up overlay once the scripts
// run ("START_UP_LOADING_COMPLETE").
#include "framework/Command.h"

namespace vandra::core {

class StartUpCommand : public framework::Command {
public:
    struct Manager {
        const char* name;  // registered under
        const char* kind;  // component class
    };
    // The framework managers, in creation order; "GameManager" comes last and starts the scripts.
    static const Manager kManagers[8];
    static constexpr const char* kOverlayKind = "AppView";

    void Execute(const framework::Message& message) override;

private:
    void StartUp();
    void LoadingComplete();
};

}  // namespace vandra::core
