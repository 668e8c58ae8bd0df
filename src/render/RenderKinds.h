#pragma once
// Registers the drawing layer's component kinds for templates: "Camera", "MeshFilter",
// "MeshRenderer", "TrailRenderer". Idempotent.
namespace vandra::render {
void RegisterRenderKinds();
}
