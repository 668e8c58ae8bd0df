/*
 * Passes events straight to the bus, keeping none for a later one.
 */
#include "update/VersionEvent.h"

#include "core/Events.h"

namespace vandra::update {

void VersionEvent::Send(const char* evt, const std::any& payload) {
    if (core::Events::msInst) core::Events::msInst->DispatchEvent(evt, payload);
}

}  // namespace vandra::update
