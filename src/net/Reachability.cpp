#include "net/Reachability.h"

#include "engine/Runtime.h"

namespace GameFramework {

bool Reachability::IsReachable() {
    engine::Runtime* rt = engine::Runtime::Current();
    return !rt || rt->Singleton<Reachability>().reachable;
}

void Reachability::SetReachable(bool reachable) {
    if (engine::Runtime* rt = engine::Runtime::Current()) rt->Singleton<Reachability>().reachable = reachable;
}

} // namespace GameFramework
