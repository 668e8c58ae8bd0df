/*
 * Passes an event's name and payload to the event bus, if one exists.
 */
#include "update/VersionEvent.h"

#include "core/Events.h"

namespace shell {

void VersionEvent::Send(const char* evt, const std::any& payload) {
    if (Events::msInst) Events::msInst->DispatchEvent(evt, payload);
}

}  // namespace shell
