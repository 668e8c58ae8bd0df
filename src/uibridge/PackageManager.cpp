// The package operations of the UI facade: views made from packages, children found and
// moved, objects and views removed. The ids themselves are UiRegistry's.
#include "uibridge/PackageManager.h"

#include <stdexcept>

#include "engine/Log.h"
#include "engine/archive/Bundle.h"
#include "ui/GRoot.h"
#include "ui/UIPackage.h"
#include "uibridge/UiTarget.h"

namespace vandra::uibridge {

// Publishes this component as the shared instance that static callers reach through mInst.
void PackageManager::Awake() { mInst = this; }

void PackageManager::AddPackage(std::shared_ptr<engine::archive::Bundle> bundle) {
    if (bundle) ui::UIPackage::AddPackage(bundle);
}

std::string PackageManager::AddPackageObject(std::shared_ptr<engine::archive::Bundle> bundle,
                                             const std::string& packageName, const std::string& viewName) {
    // A null bundle is skipped in AddPackage, so the view is then made from a package that was
    // added earlier; if there is none, CreateObject throws.
    AddPackage(bundle);
    return CreateObject(packageName, viewName);
}

std::string PackageManager::CreateObject(const std::string& packageName, const std::string& viewName) {
    ObjectPtr made = ui::UIPackage::CreateObject(packageName, viewName);
    if (!made) throw std::runtime_error("package " + packageName + " has no view " + viewName);
    // The cast result is what gets registered, so an id made here names a component. The error
    // text reads the kind from made, because view is null by then.
    auto view = std::dynamic_pointer_cast<ui::GComponent>(made);
    if (!view)
        throw std::runtime_error(packageName + "/" + viewName + " is a " + KindName(*made) + ", not a component");
    ui::GRoot& root = ui::GRoot::Of(runtime());
    // Sized to the root (its safe area) and following it.
    root.ShowView(made);
    return registry_.Add(UiRegistry::GetPackageViewName(packageName, viewName), view);
}

std::string PackageManager::AddChildObject(const std::string& comName, const std::string& childComName) {
    ObjectPtr parent = GetFairyObject(comName);
    ObjectPtr child = GetFairyObject(childComName);
    auto* com = As<ui::GComponent>(parent);
    if (!com || !child) return "";
    // The toolkit refuses to put an object inside itself or inside its own descendant.
    if (!com->AddChild(child)) {
        engine::Log::Warning("PackageManager.AddChildObject: " + childComName + " cannot be put into " + comName +
                             " (an object cannot hold itself or an object that holds it)");
        return "";
    }
    return childComName;
}

std::string PackageManager::GetFairyChildObject(const std::string& comName, const std::string& childName) {
    auto* com = As<ui::GComponent>(GetFairyObject(comName));
    if (!com) return "";
    ui::GObject* child = com->GetChild(childName);
    if (!child) return "";
    // The child is filed under the view key of comName, which ties its id to the view it was
    // reached through. GetChild gives a raw pointer, so shared_from_this supplies the shared one
    // the registry takes.
    return registry_.AddPackageChildObject(UiRegistry::GetPackageName(comName), child->shared_from_this());
}

void PackageManager::RemovePackageObject(const std::string& comName) {
    if (ObjectPtr obj = GetFairyObject(comName)) {
        // Needs the object itself, so it comes before Dispose. ForgetId below runs even when the
        // lookup found nothing, which clears an id whose object is already gone.
        registry_.ForgetNumber(UiRegistry::GetPackageName(comName), obj);
        obj->Dispose();
    }
    registry_.ForgetId(comName);
}

void PackageManager::RemovePackage(const std::string& comName) {
    ObjectPtr obj = GetFairyObject(comName);
    // An id that names no object leaves the package loaded too.
    if (!obj) return;
    std::string key = UiRegistry::GetPackageName(comName);
    if (key.empty()) return;
    size_t hash = key.find('#');
    // Tested before anything is disposed, so a key that cannot be split leaves view and package as
    // they were.
    if (hash == std::string::npos) {
        UiRegistry::LogError("无法解析包名 --> " + key);
        return;
    }
    obj->Dispose();
    registry_.RemoveView(key);
    // The package name is the part before '#': for the key "Bag#Main", hash is 3 and "Bag" is
    // removed. The view goes first, then the package it was made from.
    ui::UIPackage::RemovePackage(key.substr(0, hash));
}

std::string PackageManager::GetFairyItemURL(const std::string& packageName, const std::string& itemName) {
    return ui::UIPackage::GetItemURL(packageName, itemName);
}

}  // namespace vandra::uibridge
