#include "framework/LuaManager.h"

#include "engine/Log.h"

namespace Vandra {

LuaManager* LuaManager::mInst = nullptr;

void LuaManager::Awake() {
    mInst = this;
    host_ = std::make_unique<script::Host>();
    host_->ApplyBinders();
    std::string missing;
    for (auto& m : host_->missingModules()) missing += (missing.empty() ? "" : ", ") + m;
    if (!missing.empty()) engine::Log::Info("script host: Lua modules not in this build: " + missing);
}

void LuaManager::Close() { host_.reset(); }

void LuaManager::OnDestroy() {
    Close();
    if (mInst == this) mInst = nullptr;
}

}  // namespace Vandra
