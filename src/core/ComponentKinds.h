#pragma once
// Component kinds by class name. The start-up tables name the managers; each subsystem
// registers the kinds it provides (src/app/Subsystems.cpp), so the tables create exactly the
// managers this build has.
#include <functional>
#include <map>
#include <string>

#include "engine/SceneObject.h"

namespace shell {

class ComponentKinds {
public:
    struct Kind {
        std::function<engine::Component*(engine::SceneObject&)> add;
        std::function<engine::Component*(const engine::SceneObject&)> get;
    };

    template <class T>
    static void Register(const std::string& name) {
        Table()[name] = Kind{[](engine::SceneObject& o) -> engine::Component* { return &o.AddComponent<T>(); },
                             [](const engine::SceneObject& o) -> engine::Component* { return o.GetComponent<T>(); }};
    }
    static const Kind* Find(const std::string& name) {
        auto it = Table().find(name);
        return it == Table().end() ? nullptr : &it->second;
    }
    static void Unregister(const std::string& name) { Table().erase(name); }
    // The kinds of the start-up core itself (the event bus, the framework managers...).
    // Idempotent; the start-up tables call it before they look kinds up.
    static void RegisterCore();
    // Adds a component of the named kind; null when this build has no such kind.
    static engine::Component* Add(const std::string& name, engine::SceneObject& object) {
        const Kind* k = Find(name);
        return k ? k->add(object) : nullptr;
    }

private:
    static std::map<std::string, Kind>& Table() {
        static std::map<std::string, Kind> table;
        return table;
    }
};

}  // namespace shell
