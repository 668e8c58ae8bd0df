/*
 * Keeps inactive copies of a template object on a stack and hands out the one returned last. The
 * constructor fills the stack; taking a copy pops and activates it, returning one deactivates and
 * pushes it. The references are weak, so a pooled object can disappear meanwhile and is checked
 * before use.
 */
#include "uibridge/GameObjectPool.h"

#include <stdexcept>

#include "engine/Log.h"
#include "engine/Runtime.h"

namespace vandra::uibridge {

GameObjectPool::GameObjectPool(std::string poolName, engine::SceneObject& poolObjectPrefab, int initCount, int maxSize,
                               engine::SceneObject& pool)
    : maxSize(maxSize),
      poolSize(initCount),
      poolName(std::move(poolName)),
      poolRoot(pool.weak_from_this()),
      poolObjectPrefab(poolObjectPrefab.weak_from_this()) {
    // An initCount of zero or less leaves the pool empty.
    for (int i = 0; i < initCount; ++i) AddObjectToPool(NewObjectInstance());
}

engine::SceneObject& GameObjectPool::NewObjectInstance() {
    auto prefab = poolObjectPrefab.lock();
    if (!prefab || prefab->destroyed()) throw std::runtime_error("pool " + poolName + ": its template object is gone");
    return prefab->runtime().Instantiate(*prefab);
}

void GameObjectPool::AddObjectToPool(engine::SceneObject& go) {
    go.SetActive(false);
    availableObjStack.push_back(go.weak_from_this());
    if (auto root = poolRoot.lock()) go.SetParent(root.get());
}

engine::SceneObject& GameObjectPool::NextAvailableObject() {
    // Dead entries are dropped on the way: with three entries and the top two destroyed, the third
    // is returned and the stack ends empty.
    while (!availableObjStack.empty()) {
        auto go = availableObjStack.back().lock();
        availableObjStack.pop_back();
        if (!go || go->destroyed()) continue;
        go->SetActive(true);
        return *go;
    }
    engine::Log::Warning("No object available & cannot grow pool: " + poolName);
    throw std::runtime_error("No object available & cannot grow pool: " + poolName);
}

void GameObjectPool::ReturnObjectToPool(const std::string& pool, engine::SceneObject& po) {
    // On a name mismatch the object is left as it was, still active and not pushed.
    if (pool == poolName) {
        AddObjectToPool(po);
        return;
    }
    engine::Log::Error("Trying to add object to incorrect pool " + poolName + " ");
}

size_t GameObjectPool::AvailableCount() const {
    size_t n = 0;
    for (auto& w : availableObjStack)
        if (auto go = w.lock(); go && !go->destroyed()) ++n;
    return n;
}

}  // namespace vandra::uibridge
