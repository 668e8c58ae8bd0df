#pragma once
// The framework's background-worker manager ("ThreadManager"). The shell runs its work on the
// main thread; this manager only exists so that scripts and managers find it by name.
#include "engine/Component.h"

namespace vandra::framework {

class ThreadManager : public engine::Component {
public:
    static ThreadManager* mInst;
    void Awake() override { mInst = this; }
    void OnDestroy() override {
        if (mInst == this) mInst = nullptr;
    }
};

}  // namespace vandra::framework
