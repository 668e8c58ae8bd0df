/*
 * Registers the component kinds that the effects use with the engine's registry, after the drawing
 * kinds they depend on.
 */
#include "fx/FxKinds.h"

#include "engine/ComponentKinds.h"
#include "fx/AidDelay.h"
#include "fx/AidParticleScaler.h"
#include "fx/Destroy.h"
#include "fx/ParticleExporter.h"
#include "fx/UVAnimation.h"
#include "render/RenderKinds.h"

namespace vandra::fx {

void RegisterFxKinds() {
    using engine::ComponentKinds;
    render::RegisterRenderKinds();
    // "AidDelay" is registered first and stands for the whole set, so a repeated call stops here.
    if (ComponentKinds::Find("AidDelay")) return;
    ComponentKinds::Register<AidDelay>("AidDelay");
    ComponentKinds::Register<Destroy>("Destroy");
    ComponentKinds::Register<UVAnimation>("UVAnimation");
    ComponentKinds::Register<AidParticleScaler>("AidParticleScaler");
    ComponentKinds::Register<ParticleExporter>("ParticleExporter");
}

}  // namespace vandra::fx
