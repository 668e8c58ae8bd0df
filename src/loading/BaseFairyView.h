#pragma once
// The base of the screens the shell draws itself with the UI toolkit before the scripts run:
// it adds a UI package, shows one of its components full-screen, and wraps the few toolkit
// calls those screens make, each logging what is missing instead of failing.
#include <functional>
#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/Task.h"
#include "ui/GObject.h"

namespace vandra::loading {

class BaseFairyView : public engine::Component {
public:
    ui::GObjectPtr mainView;
    std::string packageName;

    // Adds the UI package (from its updated bundle when there is one, else from the built-in
    // resources) and shows its component `viewName` over the whole UI root.
    void EnterView(const std::string& package, const std::string& viewName);
    // Disposes of the view and removes its package with its textures; nothing without a view.
    void ExitView();
    static std::string GetUpdateLoadingPath(const std::string& path);

    ui::GObject* GetFairyChild(ui::GObject* mainView, const std::string& childName);
    void SetFairyVisible(ui::GObject* obj, bool visible);
    void SetFairyChildVisible(ui::GObject* obj, const std::string& childName, bool visible);
    void SetFairyText(ui::GObject* obj, const std::string& text);
    void SetFairyChildText(ui::GObject* obj, const std::string& childName, const std::string& text);
    // Adds a click handler (beside any others).
    void SetFairyClick(ui::GObject* obj, std::function<void()> click);
    void SetFairyChildClick(ui::GObject* obj, const std::string& childName, std::function<void()> click);
    void SetFairyProgressMax(ui::GObject* obj, double max);
    void SetFairyChildProgressMax(ui::GObject* obj, const std::string& childName, double max);
    void SetFairyProgressValue(ui::GObject* obj, double value);
    void SetFairyChildProgressValue(ui::GObject* obj, const std::string& childName, double value);
    void SetFairyFillAmountValue(ui::GObject* obj, float value);

    // Fetches a background picture into "n0" of the loading screen.
    engine::Task GetImage(std::string path);

    bool packageFromBundle() const { return fromBundle_; }

protected:
    bool fromBundle_ = false;
};

}  // namespace vandra::loading
