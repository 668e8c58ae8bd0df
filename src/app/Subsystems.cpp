// The one place that knows every subsystem: their manager kinds (by class name, for the
// start-up tables) and their script bindings.
#include "app/Subsystems.h"

#include "app/bindings.h"
#include "config/bindings.h"
#include "core/ComponentKinds.h"
#include "core/bindings.h"
#include "fx/FxKinds.h"
#include "fx/bindings.h"
#include "media/AudioManager.h"
#include "media/SoundManager.h"
#include "timing/TimeManager.h"
#include "timing/TimerManager.h"
#include "media/bindings.h"
#include "timing/bindings.h"
#include "net/NetManager.h"
#include "net/bindings.h"
#include "script/Host.h"
#include "sdk/QuickSDKCallback.h"
#include "sdk/QuickSDKManager.h"
#include "sdk/bindings.h"
#include "uibridge/IconManager.h"
#include "uibridge/MyLoaderExtension.h"
#include "uibridge/ObjectPoolManager.h"
#include "uibridge/PackageManager.h"
#include "uibridge/PanelManager.h"
#include "uibridge/ResourceManager.h"
#include "uibridge/bindings.h"
#include "loading/AppView.h"
#include "update/DownloadController.h"
#include "loading/LoadingView.h"
#include "update/VersionController.h"
#include "update/bindings.h"

namespace vandra::app {

// Works through two tables: a kind pairs a C++ type, given as the template argument, with a class
// name string, and a binder is passed as a function's address. A new subsystem needs its entries
// here in the same form, plus its headers above.
void InstallSubsystems() {
    using script::Host;
    Host::AddBinder(&core::registerCoreBindings);
    Host::AddBinder(&update::registerUpdateBindings);
    // The string is the key the start-up tables use. Nothing ties it to the type at compile time,
    // so renaming the C++ class leaves the string as it was, and changing the string breaks the
    // tables that name it.
    core::ComponentKinds::Register<update::VersionController>("VersionController");
    core::ComponentKinds::Register<update::DownloadController>("DownloadController");
    core::ComponentKinds::Register<loading::AppView>("AppView");
    core::ComponentKinds::Register<loading::LoadingView>("LoadingView");
    // The loading screen starts the channel SDK on consent; the bridge sits above it.
    loading::LoadingView::sdkServiceCheck = [] {
        // The instance is looked up when the hook runs, not when it is installed, so the manager
        // may be made later than this call. While there is none, the hook does nothing.
        if (auto* sdk = sdk::QuickSDKManager::mInst.get()) sdk->SDKServiceCheck();
    };
    // Same rule as the hook above. Neither lambda captures anything, so installing them again just
    // replaces each with an equal one.
    loading::LoadingView::sdkServiceQuickInit = [] {
        if (auto* sdk = sdk::QuickSDKManager::mInst.get()) sdk->SDKServiceQuickInit();
    };
    Host::AddBinder(&config::registerConfigBindings);
    Host::AddBinder(&app::registerAppBindings);
    core::ComponentKinds::Register<net::NetManager>("NetManager");
    Host::AddBinder(&net::registerNetBindings);
    core::ComponentKinds::Register<timing::TimeManager>("TimeManager");
    core::ComponentKinds::Register<timing::TimerManager>("TimerManager");
    core::ComponentKinds::Register<media::AudioManager>("AudioManager");
    core::ComponentKinds::Register<media::SoundManager>("SoundManager");
    core::ComponentKinds::Register<uibridge::ObjectPoolManager>("ObjectPoolManager");
    core::ComponentKinds::Register<uibridge::PanelManager>("PanelManager");
    core::ComponentKinds::Register<uibridge::PackageManager>("PackageManager");
    core::ComponentKinds::Register<uibridge::ResourceManager>("ResourceManager");
    core::ComponentKinds::Register<uibridge::IconManager>("IconManager");
    core::ComponentKinds::Register<uibridge::MyLoaderExtension>("MyLoaderExtension");
    Host::AddBinder(&timing::registerTimingBindings);
    Host::AddBinder(&media::registerMediaBindings);
    Host::AddBinder(&uibridge::registerUibridgeBindings);
    // The fx kinds are registered by their own function instead of being listed here by name; the
    // fx script binder is still added separately on the next line.
    fx::RegisterFxKinds();
    Host::AddBinder(&fx::registerFxBindings);
    core::ComponentKinds::Register<sdk::QuickSDKManager>("QuickSDKManager");
    core::ComponentKinds::Register<sdk::QuickSDKCallback>("QuickSDKCallback");
    Host::AddBinder(&sdk::registerSdkBindings);
}

}  // namespace vandra::app
