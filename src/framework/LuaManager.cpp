/*
 * Creates the script host on Awake and drives its frame loop from three step hooks of the runtime.
 * Close takes all of this down in reverse order, and OnDestroy goes through it too.
 */
#include "framework/LuaManager.h"

#include "engine/Log.h"
#include "engine/Runtime.h"

namespace vandra::framework {

void LuaManager::Awake() {
    mInst = this;
    engine::Runtime& rt = runtime();
    script::HostOptions options;
    options.sandbox = rt.GetSettings().GetBool("script.sandbox", true);
    if (!options.sandbox)
        engine::Log::Warning(
            "script host: the sandbox is off (script.sandbox = false): scripts have every power of "
            "the process; use this only for local development");
    host_ = std::make_unique<script::Host>(options);
    host_->ApplyBinders();
    std::string missing;
    for (auto& m : host_->missingModules()) missing += (missing.empty() ? "" : ", ") + m;
    if (!missing.empty()) engine::Log::Info("script host: Lua modules not in this build: " + missing);

    loop_ = std::make_unique<script::FrameLoop>(*host_);
    using Step = engine::Runtime::Step;
    // The hooks capture this and test loop_, so they do nothing once Close has reset it.
    hooks_[0] = rt.AddStepHook(Step::FixedUpdate, [this] {
        if (loop_) loop_->FixedUpdate(runtime().GetTime().fixedDeltaTime);
    });
    hooks_[1] = rt.AddStepHook(Step::Update, [this] {
        if (loop_) loop_->Update(runtime().GetTime().deltaTime, runtime().GetTime().unscaledDeltaTime);
    });
    hooks_[2] = rt.AddStepHook(Step::LateUpdate, [this] {
        if (loop_) loop_->LateUpdate();
    });
}

void LuaManager::Close() {
    // An id of 0 means no hook. Clearing each id lets Close run a second time, for example from
    // OnDestroy after an explicit call.
    for (int& id : hooks_) {
        if (id) runtime().RemoveStepHook(id);
        id = 0;
    }
    // The loop was built on *host_, so it goes first.
    loop_.reset();
    host_.reset();
}

void LuaManager::OnDestroy() { Close(); }

}  // namespace vandra::framework
