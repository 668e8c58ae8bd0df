#pragma once
// The names under which the framework managers are registered.

namespace vandra::core {

struct ManagerName {
    static constexpr const char* Lua = "LuaManager";
    static constexpr const char* Game = "GameManager";
    static constexpr const char* Timer = "TimeManager";
    static constexpr const char* Sound = "SoundManager";
    static constexpr const char* Panel = "PanelManager";
    static constexpr const char* Thread = "ThreadManager";
    static constexpr const char* Resource = "ResourceManager";
    static constexpr const char* ObjectPool = "ObjectPoolManager";
};

}  // namespace vandra::core
