#pragma once
// The framework's facade: named commands, message views, and managers registered by name on
// the scene object "GameManager". One per runtime, made on first use.
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Runtime.h"
#include "framework/Command.h"

namespace vandra::framework {

class Facade {
public:
    // The facade of the current runtime; `created` tells whether this call made it.
    static Facade& Instance(bool* created = nullptr);

    using CommandFactory = std::function<std::unique_ptr<Command>()>;
    void RegisterCommand(const std::string& name, CommandFactory factory);
    template <class C>
    void RegisterCommand(const std::string& name) {
        RegisterCommand(name, [] { return std::make_unique<C>(); });
    }
    void RemoveCommand(const std::string& name);
    bool HasCommand(const std::string& name) const;

    // A registered command runs before this returns; otherwise the views of the name get it.
    void SendMessageCommand(const std::string& name, std::any body = {});

    void RegisterViewCommand(View* view, const std::vector<std::string>& names);
    void RemoveViewCommand(View* view, const std::vector<std::string>& names);

    // Adds a component of the kind to "GameManager" unless one is registered under the name.
    engine::Component* AddManager(const std::string& name,
                                  const std::function<engine::Component*(engine::SceneObject&)>& add);
    template <class T>
    T* AddManager(const std::string& name) {
        return dynamic_cast<T*>(AddManager(name, [](engine::SceneObject& o) { return &o.AddComponent<T>(); }));
    }
    engine::Component* GetManager(const std::string& name) const;
    template <class T>
    T* GetManager(const std::string& name) const {
        return dynamic_cast<T*>(GetManager(name));
    }

    // Sends "StartUp" with no body, then unregisters it: start-up runs once.
    void StartUp();

    engine::SceneObject* ManagerObject();

private:
    std::map<std::string, CommandFactory> commands_;
    std::map<std::string, std::vector<View*>> views_;
    std::map<std::string, std::weak_ptr<engine::Component>> managers_;
    std::weak_ptr<engine::SceneObject> managerObject_;
};

}  // namespace vandra::framework
