/*
 * Passes a named call to the script host, returning false while there is no manager or host.
 */
#include "core/LuaCall.h"

#include "framework/LuaManager.h"

namespace shell {

bool LuaCall::CallValues(const std::string& dotted, const std::vector<script::Value>& args) {
    auto* lua = Vandra::LuaManager::mInst;
    if (!lua || !lua->host()) return false;
    return lua->host()->CallNamed(dotted, args);
}

}  // namespace shell
