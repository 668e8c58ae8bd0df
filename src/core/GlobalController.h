#pragma once
// A bag of flags and strings the scripts read and write; native code never reads them.
#include <string>

#include "engine/Instance.h"
#include "engine/Component.h"

namespace vandra::core {

class GlobalController : public engine::Component {
public:
    static inline engine::Instance<GlobalController> mInst;

    bool doRookie = true;
    bool isNewMatch = false;
    bool loginDirect = false;
    std::string yuliuziduan_1, yuliuziduan_2, yuliuziduan_3, yuliuziduan_4, yuliuziduan_5, yuliuziduan_6, yuliuziduan_7,
        yuliuziduan_8, yuliuziduan_9;

    void Awake() override { mInst = this; }
};

}  // namespace vandra::core
