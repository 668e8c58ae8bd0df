#include "app/StartUpTrigger.h"

#include "core/AppFacade.h"

namespace app {

void StartUpTrigger::Update() {
    if (sent_) return;
    sent_ = true;
    shell::AppFacade::Instance().StartUp();
}

}  // namespace app
