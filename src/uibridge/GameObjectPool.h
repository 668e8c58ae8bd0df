#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vandra::engine {
class SceneObject;
}

namespace vandra::uibridge {

// A fixed set of copies of one template object. Idle copies wait hidden under the pool
// root; the most recently returned one is handed out first. The pool never grows.
class GameObjectPool {
public:
    // Makes `initCount` copies of `poolObjectPrefab` and puts each into the pool.
    GameObjectPool(std::string poolName, engine::SceneObject& poolObjectPrefab, int initCount, int maxSize,
                   engine::SceneObject& pool);

    // A new copy of the template (not in the pool).
    engine::SceneObject& NewObjectInstance();
    // Hides `go`, pushes it on the stack of idle objects and moves it under the pool root.
    void AddObjectToPool(engine::SceneObject& go);
    // Takes the top idle object and shows it. An empty pool logs a warning and throws.
    engine::SceneObject& NextAvailableObject();
    // Puts `po` back when `pool` is this pool's name; otherwise logs an error and leaves
    // `po` where it is.
    void ReturnObjectToPool(const std::string& pool, engine::SceneObject& po);

    size_t AvailableCount() const;

    int maxSize;
    int poolSize;
    std::string poolName;
    std::weak_ptr<engine::SceneObject> poolRoot;
    std::weak_ptr<engine::SceneObject> poolObjectPrefab;
    // Objects are owned by the scene; one destroyed while idle is passed over.
    std::vector<std::weak_ptr<engine::SceneObject>> availableObjStack;
};

}  // namespace vandra::uibridge
