/*
 * Routes named messages to commands or views and keeps managers by name for the current runtime.
 * SendMessageCommand looks for a command first and turns to the views only when there is none.
 * Managers and their host object are held through weak pointers, so the scene keeps ownership and
 * a destroyed one reads as absent.
 */
#include "framework/Facade.h"

#include <algorithm>
#include <stdexcept>

namespace vandra::framework {

Facade& Facade::Instance(bool* created) {
    engine::Runtime* rt = engine::Runtime::Current();
    if (!rt) throw std::logic_error("the framework needs a runtime");
    return rt->Singleton<Facade>(created);
}

void Facade::RegisterCommand(const std::string& name, CommandFactory factory) { commands_[name] = std::move(factory); }
void Facade::RemoveCommand(const std::string& name) { commands_.erase(name); }
bool Facade::HasCommand(const std::string& name) const { return commands_.count(name) > 0; }

void Facade::SendMessageCommand(const std::string& name, std::any body) {
    Message message{name, std::move(body)};
    auto it = commands_.find(name);
    if (it != commands_.end()) {
        auto factory = it->second;  // the command may unregister itself
        factory()->Execute(message);
        return;
    }
    auto v = views_.find(name);
    if (v == views_.end()) return;
    // Iterating over a copy lets a view register or unregister during delivery. A view removed
    // meanwhile still gets this message.
    auto views = v->second;
    for (View* view : views) view->OnMessage(message);
}

void Facade::RegisterViewCommand(View* view, const std::vector<std::string>& names) {
    for (auto& n : names) {
        auto& list = views_[n];
        // Registering a view twice for one name still delivers each message to it once.
        if (std::find(list.begin(), list.end(), view) == list.end()) list.push_back(view);
    }
}

void Facade::RemoveViewCommand(View* view, const std::vector<std::string>& names) {
    for (auto& n : names) {
        auto it = views_.find(n);
        if (it == views_.end()) continue;
        std::erase(it->second, view);
        if (it->second.empty()) views_.erase(it);
    }
}

engine::SceneObject* Facade::ManagerObject() {
    // The cached host is used until it is destroyed, then looked up again by name.
    if (auto o = managerObject_.lock(); o && !o->destroyed()) return o.get();
    engine::Runtime* rt = engine::Runtime::Current();
    engine::SceneObject* found = rt ? rt->Find("GameManager") : nullptr;
    if (found) managerObject_ = found->weak_from_this();
    return found;
}

engine::Component* Facade::AddManager(const std::string& name,
                                      const std::function<engine::Component*(engine::SceneObject&)>& add) {
    // A destroyed manager counts as missing here, so its name can be filled again. When one is
    // alive, add is not called.
    if (auto* existing = GetManager(name)) return existing;
    engine::SceneObject* host = ManagerObject();
    if (!host) return nullptr;
    engine::Component* c = add(*host);
    if (c) managers_[name] = c->weak_from_this();
    return c;
}

engine::Component* Facade::GetManager(const std::string& name) const {
    auto it = managers_.find(name);
    if (it == managers_.end()) return nullptr;
    auto c = it->second.lock();
    return c && !c->destroyed() ? c.get() : nullptr;
}

void Facade::StartUp() {
    SendMessageCommand("StartUp");
    // Until the command is registered again, a later StartUp reaches only the views of that name.
    RemoveCommand("StartUp");
}

}  // namespace vandra::framework
