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
    // resources) and shows its component `_viewName` over the whole UI root.
    void EnterView(const std::string& _packageName, const std::string& _viewName);
    // Disposes of the view and removes its package with its textures; nothing without a view.
    void ExitView();
    static std::string GetUpdateLoadingPath(const std::string& _path);

    ui::GObject* GetFairyChild(ui::GObject* _mainView, const std::string& _childName);
    void SetFairyVisible(ui::GObject* _obj, bool _visible);
    void SetFairyChildVisible(ui::GObject* _obj, const std::string& _childName, bool _visible);
    void SetFairyText(ui::GObject* _obj, const std::string& _text);
    void SetFairyChildText(ui::GObject* _obj, const std::string& _childName, const std::string& _text);
    // Adds a click handler (beside any others).
    void SetFairyClick(ui::GObject* _obj, std::function<void()> _click);
    void SetFairyChildClick(ui::GObject* _obj, const std::string& _childName, std::function<void()> _click);
    void SetFairyProgressMax(ui::GObject* _obj, double _max);
    void SetFairyChildProgressMax(ui::GObject* _obj, const std::string& _childName, double _max);
    void SetFairyProgressValue(ui::GObject* _obj, double _value);
    void SetFairyChildProgressValue(ui::GObject* _obj, const std::string& _childName, double _value);
    void SetFairyFillAmountValue(ui::GObject* _obj, float _value);

    // Fetches a background picture into "n0" of the loading screen.
    engine::Task GetImage(std::string path);

    bool packageFromBundle() const { return fromBundle_; }

protected:
    bool fromBundle_ = false;
};

}  // namespace vandra::loading
