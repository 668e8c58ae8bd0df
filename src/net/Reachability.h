#pragma once
// The device's network reachability as the connections see it. A headless shell
// always has some network; tests and scripts can switch it off.

namespace GameFramework {

class Reachability {
public:
    // Per runtime (the live one); true when there is no runtime.
    static bool IsReachable();
    static void SetReachable(bool reachable);

    bool reachable = true;
};

} // namespace GameFramework
