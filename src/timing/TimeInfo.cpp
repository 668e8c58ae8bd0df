#include "timing/TimeInfo.h"

#include <exception>
#include <string>

#include "engine/Log.h"

namespace vandra::timing {

void TimeInfo::UpdateTime(int64_t now) {
    if (now - time < delay) return;
    // The function may remove this very event; the library's walk keeps it alive meanwhile.
    try {
        if (luaFun) luaFun.Run();
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("interval event failed: ") + e.what());
    }
    time = now;
}

}  // namespace vandra::timing
