#pragma once
// The framework's background-worker manager ("ThreadManager"). The shell runs its work on the
// main thread; this manager only exists so that scripts and managers find it by name.
#include "engine/Instance.h"
#include "engine/Component.h"

namespace vandra::framework {

class ThreadManager : public engine::Component {
public:
    static inline engine::Instance<ThreadManager> mInst;
    void Awake() override { mInst = this; }
};

}  // namespace vandra::framework
