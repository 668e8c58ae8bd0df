/*
 * Draws as a filled shape or holds a scene object through a weak reference, so the object may go
 * on its own and the graph then has nothing left to destroy.
 */
#include "ui/GGraph.h"

#include "engine/Runtime.h"
#include "engine/SceneObject.h"
#include "ui/GRoot.h"

namespace vandra::ui {

GGraph::~GGraph() { DropNative(); }

void GGraph::SetColor(const engine::Color& c) {
    if (c == fillColor) return;
    fillColor = c;
    Invalidate();
}

void GGraph::SetNativeObject(const std::shared_ptr<engine::SceneObject>& object) {
    // Setting the same object again must stop here, since DropNative would destroy the very object
    // being set.
    if (object && native_.lock() == object) return;
    DropNative();
    native_ = object;
    if (object && engine::Runtime::Current()) GRoot::inst().TrackLiveContent(this);
    Invalidate();
}

void GGraph::DropNative() {
    auto old = native_.lock();
    native_.reset();
    if (old)
        if (auto* rt = engine::Runtime::Current()) rt->Destroy(*old);
}

void GGraph::Dispose() {
    DropNative();
    GObject::Dispose();
}

}  // namespace vandra::ui
