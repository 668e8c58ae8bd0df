/*
 * Finds and closes panels below the scene object tagged "GuiCamera", which is kept weakly between
 * calls. Each close runs the panel's script hook, takes the panel out of the registry and then
 * destroys it. The registry is the panels per layer, the list of layers in use and a count, and
 * these must change together. When the dialog layer loses its last panel, the shade mask is
 * detached and hidden.
 */
#include "uibridge/PanelManager.h"

#include <algorithm>
#include <stdexcept>

#include "core/LuaCall.h"
#include "engine/Runtime.h"

namespace vandra::uibridge {

void PanelManager::Awake() { mInst = this; }

engine::SceneObject* PanelManager::Parent() {
    // Both tests are needed: a destroyed object can still be held by someone, so a live pointer
    // alone does not prove it usable.
    if (auto kept = parent.lock(); kept && !kept->destroyed()) return kept.get();
    engine::SceneObject* camera = runtime().FindWithTag("GuiCamera");
    parent = camera ? camera->weak_from_this() : std::weak_ptr<engine::SceneObject>();
    return camera;
}

engine::SceneObject& PanelManager::RequireParent() {
    engine::SceneObject* p = Parent();
    // The binding layer puts the member's name in front.
    if (!p) throw std::runtime_error("no scene object tagged \"GuiCamera\"");
    return *p;
}

void PanelManager::CreatePanel(const std::string& name, const script::Function&) {
    // Only the search is left of panel creation; nothing calls for more.
    (void)RequireParent().FindChild(name);
}

void PanelManager::ClosePanel(const std::string& name) {
    // The suffix is added here: "Shop" looks for "ShopPanel". CreatePanel searches for the bare
    // name.
    engine::SceneObject* panel = RequireParent().FindChild(name + "Panel");
    if (panel) Close(*panel);
}

void PanelManager::CloseAllPanel() {
    // A copy of what is registered now: each close changes the registry.
    std::vector<std::shared_ptr<engine::SceneObject>> order;
    // Walks backwards through layers and panels: with A and B on the first layer and C on the
    // second, the order is C, B, A.
    for (auto layer = _layerList.rbegin(); layer != _layerList.rend(); ++layer) {
        auto it = _openPanel.find(*layer);
        if (it == _openPanel.end()) continue;
        for (auto p = it->second.rbegin(); p != it->second.rend(); ++p)
            if (auto panel = p->lock()) order.push_back(panel);
    }
    // The script hook of one close may destroy a panel further down the list, hence the test.
    for (auto& panel : order)
        if (!panel->destroyed()) Close(*panel);
}

void PanelManager::Close(engine::SceneObject& panel) {
    // Holds the panel until Destroy is done, even if the script drops the last other reference.
    auto keep = panel.shared_from_this();
    // The module may still read its panel: the object goes only afterwards.
    core::LuaCall::CallFunction(panel.name() + ".OnDestroy");
    Unregister(panel);
    runtime().Destroy(panel);
}

void PanelManager::Unregister(engine::SceneObject& panel) {
    auto list = _openPanel.find(panel.layer);
    if (list == _openPanel.end()) return;
    auto& panels = list->second;
    auto at = std::find_if(panels.begin(), panels.end(),
                           [&](const std::weak_ptr<engine::SceneObject>& p) { return p.lock().get() == &panel; });
    if (at == panels.end()) return;
    panels.erase(at);
    --_openCount;
    if (!panels.empty()) return;
    std::erase(_layerList, panel.layer);
    if (panel.layer == _dialogLayer) {
        if (auto shade = _shadeMask.lock()) {
            shade->SetParent(nullptr);
            shade->SetActive(false);
        }
        _shadeMask.reset();
    }
}

}  // namespace vandra::uibridge
