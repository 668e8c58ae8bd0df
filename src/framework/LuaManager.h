#pragma once
// The script-host manager ("LuaManager"): owns the Lua state of the shell and runs the
// scripts' per-frame functions (Update, LateUpdate, FixedUpdate) at their steps of the frame.
#include <memory>

#include "engine/Instance.h"
#include "engine/Component.h"
#include "script/FrameLoop.h"
#include "script/Host.h"

namespace vandra::framework {

class LuaManager : public engine::Component {
public:
    static inline engine::Instance<LuaManager> mInst;

    void Awake() override;
    void OnDestroy() override;

    script::Host* host() const { return host_.get(); }
    // Disposes of the Lua state; named calls do nothing afterwards.
    void Close();

private:
    std::unique_ptr<script::Host> host_;
    std::unique_ptr<script::FrameLoop> loop_;
    int hooks_[3] = {0, 0, 0};
};

}  // namespace vandra::framework
