/*
 * Passes a named call with its arguments to the script host, or returns false without one.
 */
#include "core/LuaCall.h"

#include "framework/LuaManager.h"

namespace vandra::core {

bool LuaCall::CallValues(const std::string& dotted, const std::vector<script::Value>& args) {
    auto* lua = framework::LuaManager::mInst.get();
    if (!lua || !lua->host()) return false;
    return lua->host()->CallNamed(dotted, args);
}

}  // namespace vandra::core
