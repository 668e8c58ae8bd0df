/*
 * Opens and closes the screens drawn with the UI toolkit and gives them tolerant access to their
 * parts. EnterView tries the updated bundle first, falls back to the built-in package and shows
 * the view; for "Loading" on phones it may also start GetImage, which replaces the background once
 * a picture has arrived. ExitView undoes this. The helpers look up a child with GetFairyChild and
 * pass the result on, null included, to a setter that logs it.
 */
#include "loading/BaseFairyView.h"

#include <algorithm>

#include "engine/archive/Bundle.h"
#include "engine/Files.h"
#include "engine/http/Http.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "ui/GComponent.h"
#include "ui/GImage.h"
#include "ui/GLoader.h"
#include "ui/GProgressBar.h"
#include "ui/GRoot.h"
#include "ui/GTextField.h"
#include "ui/UIPackage.h"
#include "paths/Utility.h"
#include "paths/VersionConst.h"

namespace vandra::loading {

namespace {

std::string Lower(std::string s) {
    // The character is taken as unsigned because tolower is undefined for negative values, which a
    // plain char can hold.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The app's built-in resources folder.
std::string ResourcesFolder(engine::Runtime& rt) {
    return rt.GetSettings().Get("device.resources_folder", rt.GetPlatform().dataPath + "/Resources");
}

// The device copy of the version-type file, if there is one.
std::optional<std::string> DeviceVersionType() {
    return engine::Files::ReadAll(paths::VersionConst::OutVersionTypeFile());
}

}  // namespace

std::string BaseFairyView::GetUpdateLoadingPath(const std::string& path) {
    // Being static, this asks for the current runtime, which may be null; the general path is then
    // used, as on platforms other than the iPhone.
    engine::Runtime* rt = engine::Runtime::Current();
    if (rt && rt->GetPlatform().kind == engine::PlatformKind::IPhone)
        return rt->GetPlatform().persistentDataPath + "/Vandra/assetbundles/" + path;
    return paths::Utility::GetTargetAssetBundlesPath(path);
}

void BaseFairyView::EnterView(const std::string& package, const std::string& viewName) {
    packageName = package;
    // Only the bundle's name is in lower case: "Loading" gives
    // "fairy_assets/fairy_loading.assetbundles". The package itself is still looked up by the name
    // as passed in.
    std::string bundlePath = GetUpdateLoadingPath("fairy_assets/fairy_" + Lower(package) + ".assetbundles");
    fromBundle_ = false;
    ui::GObjectPtr view;
    if (engine::Files::IsFile(bundlePath)) {
        // An updated package that does not open, or lacks the view, gives way to the built-in one.
        try {
            ui::UIPackage::AddPackage(
                engine::archive::Bundle::Open(bundlePath, "fairy_" + Lower(package) + ".assetbundles"));
            view = ui::UIPackage::CreateObject(package, viewName);
            // Throwing here sends a bundle without the view through the same handler as one that
            // does not open.
            if (!view) throw std::runtime_error("it has no component " + viewName);
            // Set only once the view exists, so the flag stays false whenever the built-in package
            // is used.
            fromBundle_ = true;
        } catch (const std::exception& e) {
            // The updated package has to go before the built-in one is added under the same name,
            // or the two could be mixed.
            ui::UIPackage::RemovePackage(package);
            engine::Log::Error("UI package " + package + ": the updated package " + bundlePath + " cannot be used (" +
                               e.what() + "); the built-in package is used instead");
        }
    }
    if (!view) {
        ui::UIPackage::AddPackage(ResourcesFolder(runtime()) + "/" + package + "/" + package);
        view = ui::UIPackage::CreateObject(package, viewName);
        if (!view) {
            // The package is removed before the exception leaves, and mainView keeps its earlier
            // value because it is assigned only after success.
            ui::UIPackage::RemovePackage(package);
            throw std::runtime_error("UI package " + package + " has no component " + viewName);
        }
    }
    ui::GRoot& root = ui::GRoot::Of(runtime());
    // Sized to the root (its safe area) and following it.
    root.ShowView(view);
    mainView = view;

    if (package != "Loading") return;
    const engine::Platform& platform = runtime().GetPlatform();
    if (platform.kind == engine::PlatformKind::IPhone) {
        std::string picture = platform.streamingAssetsPath + "/loadingimg/loadingback.jpg";
        bool exists = engine::Files::IsFile(picture);
        // "n12" inside "n2" is the built-in background: it is hidden when the replacement picture
        // exists and shown when it does not.
        SetFairyVisible(GetFairyChild(GetFairyChild(mainView.get(), "n2"), "n12"), !exists);
        if (!exists) return;
        // An updated package brings its own background.
        auto type = DeviceVersionType();
        if (fromBundle_ && type && type->find(paths::VersionConst::VersionTypeUpdateLoading) != std::string::npos)
            return;
        // The picture is a local file, but GetImage loads through the HTTP service and therefore
        // needs a URL.
        StartCoroutine(GetImage("file://" + picture));
    } else if (platform.kind == engine::PlatformKind::Android) {
        // No check for the file is made here; GetImage finds out from the request whether the
        // picture can be had.
        StartCoroutine(GetImage(paths::VersionConst::AppContentPath() + "replaceback.jpg"));
    }
}

void BaseFairyView::ExitView() {
    if (!mainView) return;
    // The view is disposed of before its package, because it may still be using the package's
    // textures.
    mainView->Dispose();
    mainView.reset();
    ui::UIPackage::RemovePackage(packageName);
}

// The path is taken by value because the coroutine goes on after the caller's string is gone. The
// view can also be closed during a wait, so its parts are held as weak references and locked at
// each use. A view without "n0" ends the work at once.
engine::Task BaseFairyView::GetImage(std::string path) {
    auto* com = dynamic_cast<ui::GComponent*>(mainView.get());
    if (!com || !com->GetChild("n0")) co_return;
    ui::GObjectRef background = com->GetChild("n0")->weak_from_this();
    ui::GObject* builtIn = GetFairyChild(GetFairyChild(com, "n2"), "n12");
    ui::GObjectRef builtInRef = builtIn ? builtIn->weak_from_this() : ui::GObjectRef();
    auto show = [](const ui::GObjectRef& ref, bool on) {
        if (auto o = ref.lock()) o->SetVisible(on);
    };
    engine::http::Http& http = engine::http::Http::Of(runtime());
    if (runtime().GetPlatform().kind == engine::PlatformKind::Android) {
        // Both backgrounds are hidden until the version type is known, so that neither shows
        // briefly before being replaced.
        show(background, false);
        show(builtInRef, false);
        std::string type;
        // The copy on the device is preferred, and the one inside the package is requested only
        // when there is none.
        if (auto device = DeviceVersionType()) {
            type = *device;
        } else {
            std::shared_ptr<engine::http::HttpRequest> r = http.Get(paths::VersionConst::InPackageVersionTypeFile());
            // The lambda holds its own reference to the request, which keeps it alive through the
            // wait.
            auto done = [r] { return r->IsDone(); };
            co_await engine::WaitUntil{done};
            type = r->Body();
        }
        // Without this marker the existing backgrounds return while the picture loads; with it
        // they stay hidden until the request is finished.
        if (type.find(paths::VersionConst::VersionTypeRepleceBackAll) == std::string::npos) {
            show(background, true);
            show(builtInRef, true);
        }
    }
    std::shared_ptr<engine::http::HttpRequest> request = http.Get(path);
    auto done = [request] { return request->IsDone(); };
    co_await engine::WaitUntil{done};
    // Shown before the result is checked, so a failed request does not leave "n0" hidden.
    show(background, true);
    if (!request->Ok() || !ui::UIPackage::decodeImage) co_return;
    const std::string& body = request->Body();
    std::string error;
    ui::NTexturePtr picture = ui::UIPackage::decodeImage(std::vector<uint8_t>(body.begin(), body.end()), path, &error);
    if (!picture) {
        engine::Log::Error("loading screen: background picture " + path + " cannot be decoded: " + error);
        co_return;
    }
    // The built-in background goes only after decoding has succeeded, so a broken picture does not
    // remove it.
    show(builtInRef, false);
    if (auto o = background.lock()) {
        // "n0" may be either kind of object, and each has its own SetTexture; an object of another
        // type is left as it is.
        if (auto* image = dynamic_cast<ui::GImage*>(o.get()))
            image->SetTexture(picture);
        else if (auto* loader = dynamic_cast<ui::GLoader*>(o.get()))
            loader->SetTexture(picture);
    }
}

// The parameter hides the member of the same name, so the search covers whatever object is passed,
// and only its direct container. A null object, one that is not a container and an unknown name
// each log a line and return null.
ui::GObject* BaseFairyView::GetFairyChild(ui::GObject* mainView, const std::string& childName) {
    if (!mainView) {
        engine::Log::Error("_mainView value null");
        return nullptr;
    }
    auto* com = dynamic_cast<ui::GComponent*>(mainView);
    if (!com) {
        engine::Log::Error("tempAsCom value null");
        return nullptr;
    }
    ui::GObject* child = com->GetChild(childName);
    if (!child) engine::Log::Error("tempChild value null  ChildName --> " + childName);
    return child;
}

void BaseFairyView::SetFairyVisible(ui::GObject* obj, bool visible) {
    if (!obj) {
        engine::Log::Error("_asCom value nil");
        return;
    }
    obj->SetVisible(visible);
}

void BaseFairyView::SetFairyChildVisible(ui::GObject* obj, const std::string& childName, bool visible) {
    // A missing child gives two log lines, one from the search with the child's name and one from
    // the setter. The other child helpers work the same way.
    SetFairyVisible(GetFairyChild(obj, childName), visible);
}

void BaseFairyView::SetFairyText(ui::GObject* obj, const std::string& text) {
    if (!obj) {
        engine::Log::Error("_asCom value nil");
        return;
    }
    // Text is set only on text fields; other objects log an error and keep what they show.
    if (!dynamic_cast<ui::GTextField*>(obj)) {
        engine::Log::Error("tempLabel value nil");
        return;
    }
    obj->SetText(text);
}

void BaseFairyView::SetFairyChildText(ui::GObject* obj, const std::string& childName, const std::string& text) {
    SetFairyText(GetFairyChild(obj, childName), text);
}

void BaseFairyView::SetFairyClick(ui::GObject* obj, std::function<void()> click) {
    if (!obj) {
        engine::Log::Error("_asCom value nil");
        return;
    }
    obj->On(ui::EventType::Click, std::move(click));
}

void BaseFairyView::SetFairyChildClick(ui::GObject* obj, const std::string& childName, std::function<void()> click) {
    SetFairyClick(GetFairyChild(obj, childName), std::move(click));
}

namespace {
// Shared by the two progress setters. It returns null after logging, so they simply skip the call
// when the object is missing or is not a progress bar.
ui::GProgressBar* AsBar(ui::GObject* obj) {
    if (!obj) {
        engine::Log::Error("_asCom value nil");
        return nullptr;
    }
    auto* bar = dynamic_cast<ui::GProgressBar*>(obj);
    if (!bar) engine::Log::Error("tempProgressBar value null");
    return bar;
}
}  // namespace

void BaseFairyView::SetFairyProgressMax(ui::GObject* obj, double max) {
    if (auto* bar = AsBar(obj)) bar->SetMax(max);
}
void BaseFairyView::SetFairyChildProgressMax(ui::GObject* obj, const std::string& childName, double max) {
    SetFairyProgressMax(GetFairyChild(obj, childName), max);
}
void BaseFairyView::SetFairyProgressValue(ui::GObject* obj, double value) {
    if (auto* bar = AsBar(obj)) bar->SetValue(value);
}
void BaseFairyView::SetFairyChildProgressValue(ui::GObject* obj, const std::string& childName, double value) {
    SetFairyProgressValue(GetFairyChild(obj, childName), value);
}

void BaseFairyView::SetFairyFillAmountValue(ui::GObject* obj, float value) {
    if (!obj) {
        engine::Log::Error("SetFairyFillAmountValue _asCom==null");
        return;
    }
    // Only the upper end is limited: 1.5 becomes 1, while a negative value is passed on unchanged.
    // An object that is not an image is ignored without a log line.
    if (auto* image = dynamic_cast<ui::GImage*>(obj)) image->SetFillAmount(std::min(value, 1.0f));
}

}  // namespace vandra::loading
