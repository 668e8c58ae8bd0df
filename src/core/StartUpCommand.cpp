/*
 * Brings the framework up in two messages. The first access to the facade registers this command
 * for START_UP; handling that adds the overlay, registers the command again for the loading
 * message, and then creates the managers from the table. The loading message later removes its own
 * registration and the overlay.
 */
#include "core/StartUpCommand.h"

#include "core/AppFacade.h"
#include "core/ComponentKinds.h"
#include "core/ManagerName.h"
#include "core/NotiConst.h"
#include "engine/Runtime.h"

namespace vandra::core {

// The name and the kind need not agree: the timer is registered as "TimeManager", but its
// component kind is "TimerManager".
const StartUpCommand::Manager StartUpCommand::kManagers[8] = {
    {ManagerName::Lua, "LuaManager"},
    {ManagerName::Panel, "PanelManager"},
    {ManagerName::Sound, "SoundManager"},
    {ManagerName::Timer, "TimerManager"},
    {ManagerName::Thread, "ThreadManager"},
    {ManagerName::Resource, "ResourceManager"},
    {ManagerName::ObjectPool, "ObjectPoolManager"},
    {ManagerName::Game, "GameManager"},
};

framework::Facade& AppFacade::Instance() {
    bool created = false;
    framework::Facade& f = framework::Facade::Instance(&created);
    if (created) f.RegisterCommand<StartUpCommand>(NotiConst::START_UP);
    return f;
}

void StartUpCommand::Execute(const framework::Message& message) {
    if (message.name == NotiConst::START_UP) StartUp();
    if (message.name == NotiConst::START_UP_LOADING_COMPLETE) LoadingComplete();
}

void StartUpCommand::StartUp() {
    framework::Facade& facade = AppFacade::Instance();
    ComponentKinds::RegisterCore();
    // This comes before the managers, because the last of them starts the scripts whose loading
    // message ends the overlay.
    if (engine::SceneObject* host = engine::Runtime::Current()->Find("GameManager")) {
        ComponentKinds::Add(kOverlayKind, *host);
        facade.RegisterCommand<StartUpCommand>(NotiConst::START_UP_LOADING_COMPLETE);
    }
    for (const Manager& m : kManagers) {
        std::string kind = m.kind;
        // The lambda refers to the local kind, so it can be used only within this pass of the
        // loop.
        facade.AddManager(m.name, [&kind](engine::SceneObject& o) { return ComponentKinds::Add(kind, o); });
    }
}

void StartUpCommand::LoadingComplete() {
    framework::Facade& facade = AppFacade::Instance();
    facade.RemoveCommand(NotiConst::START_UP_LOADING_COMPLETE);
    engine::SceneObject* host = engine::Runtime::Current()->Find("GameManager");
    const ComponentKinds::Kind* overlay = ComponentKinds::Find(kOverlayKind);
    if (!host || !overlay) return;
    if (engine::Component* view = overlay->get(*host)) engine::Runtime::Current()->DestroyImmediate(*view);
}

}  // namespace vandra::core
