/*
 * Makes the drawing components known to the kind registry by name. A call that finds "Camera"
 * there returns at once, since the four are registered together.
 */
#include "render/RenderKinds.h"

#include "engine/ComponentKinds.h"
#include "render/Camera.h"
#include "render/MeshFilter.h"
#include "render/Renderer.h"
#include "render/TrailRenderer.h"

namespace vandra::render {

void RegisterRenderKinds() {
    using engine::ComponentKinds;
    if (ComponentKinds::Find("Camera")) return;
    ComponentKinds::Register<Camera>("Camera");
    ComponentKinds::Register<MeshFilter>("MeshFilter");
    ComponentKinds::Register<MeshRenderer>("MeshRenderer");
    ComponentKinds::Register<TrailRenderer>("TrailRenderer");
}

}  // namespace vandra::render
