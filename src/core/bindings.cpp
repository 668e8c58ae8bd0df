// Script-visible classes of the start-up core.
#include "core/bindings.h"

#include "core/GlobalController.h"
#include "script/Bind.h"

namespace vandra::core {

void registerCoreBindings(script::Host& host) {
    using G = GlobalController;
    host.Class<G>("GlobalController", "Flags the game keeps across scenes; the one instance is mInst.")
        .Property("doRookie", &G::doRookie)
        .Property("isNewMatch", &G::isNewMatch)
        .Property("loginDirect", &G::loginDirect)
        .Property("yuliuziduan_1", &G::yuliuziduan_1)
        .Property("yuliuziduan_2", &G::yuliuziduan_2)
        .Property("yuliuziduan_3", &G::yuliuziduan_3)
        .Property("yuliuziduan_4", &G::yuliuziduan_4)
        .Property("yuliuziduan_5", &G::yuliuziduan_5)
        .Property("yuliuziduan_6", &G::yuliuziduan_6)
        .Property("yuliuziduan_7", &G::yuliuziduan_7)
        .Property("yuliuziduan_8", &G::yuliuziduan_8)
        .Property("yuliuziduan_9", &G::yuliuziduan_9)
        .StaticProperty("mInst", [] { return G::mInst; })
        .Doc("the instance, made at start-up (nil before)");
}

}  // namespace vandra::core
