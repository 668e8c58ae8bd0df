#pragma once
// The script-host manager ("LuaManager"): owns the Lua state of the shell.
#include <memory>

#include "engine/Component.h"
#include "script/Host.h"

namespace Vandra {

class LuaManager : public engine::Component {
public:
    static LuaManager* mInst;

    void Awake() override;
    void OnDestroy() override;

    script::Host* host() const { return host_.get(); }
    // Disposes of the Lua state; named calls do nothing afterwards.
    void Close();

private:
    std::unique_ptr<script::Host> host_;
};

}  // namespace Vandra
