#pragma once
// The scripts' per-frame functions: the globals Update(deltaTime, unscaledDeltaTime),
// LateUpdate() and FixedUpdate(fixedDeltaTime), called when the scripts define them. Each
// call is protected; a failure is logged once with its traceback, and that function is not
// called again until the scripts define a new one under the same name.
#include "script/Ref.h"

namespace vandra::script {

class Host;

class FrameLoop {
public:
    explicit FrameLoop(Host& host);

    void Update(double deltaTime, double unscaledDeltaTime);
    void LateUpdate();
    void FixedUpdate(double fixedDeltaTime);

private:
    struct Entry {
        const char* name;
        Ref key;     // the name as a script string, made once
        Ref failed;  // the function that failed last; skipped while it is still the global
    };
    void Call(Entry& entry, int nargs, double a, double b);

    Host& host_;
    Entry update_{"Update", {}, {}};
    Entry late_{"LateUpdate", {}, {}};
    Entry fixed_{"FixedUpdate", {}, {}};
};

}  // namespace vandra::script
