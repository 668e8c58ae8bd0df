#pragma once
// Registers the effect component kinds for templates: "AidDelay", "Destroy", "UVAnimation",
// "AidParticleScaler", "ParticleExporter" (and the drawing layer's kinds they work with).
namespace vandra::fx {
void RegisterFxKinds();
}
