#pragma once

#include <any>
#include <map>
#include <memory>
#include <string>

#include "engine/Instance.h"
#include "engine/Component.h"
#include "uibridge/GameObjectPool.h"

namespace vandra::engine {
class SceneObject;
}

namespace vandra::uibridge {

// Named pools of ready-made scene objects, taken out, shown and put back instead of
// being created and destroyed each time.
class ObjectPoolManager : public engine::Component {
public:
    static inline engine::Instance<ObjectPoolManager> mInst;

    ~ObjectPoolManager() override;

    // The scene node "ObjectPool" under this manager's object, made on first use.
    engine::SceneObject& PoolRootObject();

    // Makes a pool of `initSize` copies of `prefab` under the pool root, stored under
    // `poolName` in place of an earlier pool of that name.
    std::shared_ptr<GameObjectPool> CreatePool(const std::string& poolName, int initSize, int maxSize,
                                               engine::SceneObject& prefab);
    std::shared_ptr<GameObjectPool> GetPool(const std::string& poolName) const;
    // One object of the named pool; an unknown name logs an error and gives null.
    // An empty pool throws (see GameObjectPool::NextAvailableObject).
    engine::SceneObject* Get(const std::string& poolName);
    // Puts `go` back into the named pool; an unknown name logs a warning.
    void Release(const std::string& poolName, engine::SceneObject& go);

    void Awake() override;

    std::weak_ptr<engine::SceneObject> m_PoolRootObject;
    std::map<std::string, std::any> m_ObjectPools;
    std::map<std::string, std::shared_ptr<GameObjectPool>> m_GameObjectPools;
};

}  // namespace vandra::uibridge
