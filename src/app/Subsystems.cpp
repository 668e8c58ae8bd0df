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
#include "media/TimeManager.h"
#include "media/TimerManager.h"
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
#include "update/AppView.h"
#include "update/DownloadController.h"
#include "update/LoadingView.h"
#include "update/VersionController.h"
#include "update/bindings.h"

namespace app {

void InstallSubsystems() {
    using script::Host;
    Host::AddBinder(&shell::registerCoreBindings);
    Host::AddBinder(&shell::registerUpdateBindings);
    shell::ComponentKinds::Register<shell::VersionController>("VersionController");
    shell::ComponentKinds::Register<shell::DownloadController>("DownloadController");
    shell::ComponentKinds::Register<shell::AppView>("AppView");
    shell::ComponentKinds::Register<shell::LoadingView>("LoadingView");
    // The loading screen starts the channel SDK on consent; the bridge sits above it.
    shell::LoadingView::sdkServiceCheck = [] {
        if (auto* sdk = shell::QuickSDKManager::mInst) sdk->SDKServiceCheck();
    };
    shell::LoadingView::sdkServiceQuickInit = [] {
        if (auto* sdk = shell::QuickSDKManager::mInst) sdk->SDKServiceQuickInit();
    };
    Host::AddBinder(&shell::registerConfigBindings);
    Host::AddBinder(&app::registerAppBindings);
    shell::ComponentKinds::Register<GameFramework::NetManager>("NetManager");
    Host::AddBinder(&GameFramework::registerNetBindings);
    shell::ComponentKinds::Register<shell::TimeManager>("TimeManager");
    shell::ComponentKinds::Register<Vandra::TimerManager>("TimerManager");
    shell::ComponentKinds::Register<shell::AudioManager>("AudioManager");
    shell::ComponentKinds::Register<Vandra::SoundManager>("SoundManager");
    shell::ComponentKinds::Register<Vandra::ObjectPoolManager>("ObjectPoolManager");
    shell::ComponentKinds::Register<Vandra::PanelManager>("PanelManager");
    shell::ComponentKinds::Register<shell::PackageManager>("PackageManager");
    shell::ComponentKinds::Register<Vandra::ResourceManager>("ResourceManager");
    shell::ComponentKinds::Register<shell::IconManager>("IconManager");
    shell::ComponentKinds::Register<shell::MyLoaderExtension>("MyLoaderExtension");
    Host::AddBinder(&shell::registerTimingBindings);
    Host::AddBinder(&shell::registerMediaBindings);
    Host::AddBinder(&shell::registerUibridgeBindings);
    shell::RegisterFxKinds();
    Host::AddBinder(&shell::registerFxBindings);
    shell::ComponentKinds::Register<shell::QuickSDKManager>("QuickSDKManager");
    shell::ComponentKinds::Register<shell::QuickSDKCallback>("QuickSDKCallback");
    Host::AddBinder(&shell::registerSdkBindings);
}

}  // namespace app
