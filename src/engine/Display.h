#pragma once
// The screen's picture. Whatever draws the frame (the drawing layer's frame buffer) installs
// itself on the runtime; the runtime asks it to render once per frame, after the GUI pass and
// before end-of-frame tasks, so a task that waits for the end of the frame sees the finished
// picture of that frame.

namespace vandra::engine {

class Display {
public:
    virtual ~Display() = default;
    virtual void RenderFrame() = 0;
};

}  // namespace vandra::engine
