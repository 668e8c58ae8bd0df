// What scripts may ask of the shell process itself.
#include "app/bindings.h"

#include "engine/Runtime.h"
#include "script/Bind.h"

namespace app {

void registerAppBindings(script::Host& host) {
    host.Table("Application")
        .Function("Quit", [] { engine::Runtime::Current()->RequestQuit(); })
        .Property("platform", [] { return std::string(engine::Platform::KindName(engine::Runtime::Current()->GetPlatform().kind)); })
        .Property("frameCount", [] { return engine::Runtime::Current()->GetTime().frameCount; })
        .Property("time", [] { return engine::Runtime::Current()->GetTime().time; });
}

}  // namespace app
