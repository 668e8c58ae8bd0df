/*
 * Keeps pools of scene objects by name and passes taking and returning on to the named one.
 * CreatePool has to come first: until then Get gives null and Release leaves the object as it is.
 * The pools share one root node, looked up on each CreatePool and made anew if it has gone.
 */
#include "uibridge/ObjectPoolManager.h"

#include "engine/Log.h"
#include "engine/Runtime.h"

namespace vandra::uibridge {

ObjectPoolManager::~ObjectPoolManager() = default;

void ObjectPoolManager::Awake() { mInst = this; }

engine::SceneObject& ObjectPoolManager::PoolRootObject() {
    // A destroyed object can still be locked while something holds it, so the flag is tested as
    // well.
    if (auto root = m_PoolRootObject.lock(); root && !root->destroyed()) return *root;
    engine::SceneObject& root = runtime().CreateObject("ObjectPool", &gameObject());
    root.localScale = {1, 1, 1};
    root.localPosition = {0, 0, 0};
    m_PoolRootObject = root.weak_from_this();
    return root;
}

std::shared_ptr<GameObjectPool> ObjectPoolManager::CreatePool(const std::string& poolName, int initSize, int maxSize,
                                                              engine::SceneObject& prefab) {
    auto pool = std::make_shared<GameObjectPool>(poolName, prefab, initSize, maxSize, PoolRootObject());
    m_GameObjectPools[poolName] = pool;
    return pool;
}

std::shared_ptr<GameObjectPool> ObjectPoolManager::GetPool(const std::string& poolName) const {
    auto it = m_GameObjectPools.find(poolName);
    return it == m_GameObjectPools.end() ? nullptr : it->second;
}

engine::SceneObject* ObjectPoolManager::Get(const std::string& poolName) {
    auto pool = GetPool(poolName);
    if (!pool) {
        engine::Log::Error("Invalid pool name specified: " + poolName);
        return nullptr;
    }
    return &pool->NextAvailableObject();
}

void ObjectPoolManager::Release(const std::string& poolName, engine::SceneObject& go) {
    auto pool = GetPool(poolName);
    if (!pool) {
        engine::Log::Warning("No pool available with name: " + poolName);
        return;
    }
    // The pool compares this name with its own; they agree because CreatePool uses one string for
    // both.
    pool->ReturnObjectToPool(poolName, go);
}

}  // namespace vandra::uibridge
