#pragma once
// The framework manager for panels built as scene objects: a panel is a child of the object
// tagged "GuiCamera" named after the panel plus "Panel", and its script module has the same
// name. Closing a panel lets the module clean up ("OnDestroy") before the object goes.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Instance.h"
#include "engine/Component.h"
#include "engine/SceneObject.h"
#include "script/Function.h"

namespace vandra::uibridge {

class PanelManager : public engine::Component {
public:
    static inline engine::Instance<PanelManager> mInst;

    // Rendering layers that panels are put on.
    static constexpr const char* LAYER_MASK_NAME = "Mask";
    static constexpr const char* LAYER_DIALOG_NAME = "Dialog";
    static constexpr const char* LAYER_EFFECT_NAME = "Effect";
    const std::string SHADE_NAME = "Shade";

    void Awake() override;

    // The node of the object tagged "GuiCamera"; looked up again on every use until there
    // is one, then kept while it lives. Null when there is none.
    engine::SceneObject* Parent();

    // Looks for a child `name` under Parent and does nothing else: no panel is made and
    // `func` is never called. Throws when there is no "GuiCamera".
    void CreatePanel(const std::string& name, const script::Function& func);
    // Closes the child `name` + "Panel" of Parent: the module's "OnDestroy" first, then the
    // panel is unregistered and its object destroyed at the end of the frame. Throws when
    // there is no "GuiCamera"; a script error in "OnDestroy" ends the close there.
    void ClosePanel(const std::string& name);
    // Closes every registered panel, last layer first and, within a layer, last panel first.
    void CloseAllPanel();

    int openCount() const { return _openCount; }

private:
    engine::SceneObject& RequireParent();
    void Close(engine::SceneObject& panel);
    void Unregister(engine::SceneObject& panel);

    std::weak_ptr<engine::SceneObject> parent;
    int _maskLayer = 0;
    int _dialogLayer = 0;
    float _shadeWidth = 0;
    float _shadeHeight = 0;
    std::map<int, std::vector<std::weak_ptr<engine::SceneObject>>> _openPanel;
    std::vector<int> _layerList;
    int _openCount = 0;
    std::weak_ptr<engine::SceneObject> _shadeMask;
};

}  // namespace vandra::uibridge
