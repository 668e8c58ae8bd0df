#include "ui/UIPainter.h"

#include <algorithm>

#include "engine/Runtime.h"
#include "render/Canvas.h"
#include "render/FrameBuffer.h"
#include "render/SceneRenderer.h"
#include "render/TextLayout.h"
#include "ui/GGraph.h"
#include "ui/GImage.h"
#include "ui/GList.h"
#include "ui/GLoader.h"
#include "ui/GRichTextField.h"
#include "ui/GRoot.h"
#include "ui/GTextInput.h"

namespace vandra::ui {

namespace {

render::FrameBuffer* g_frameBuffer = nullptr;
int g_layer = 0;

struct TextCache {
    render::TextLayout layout;
};

render::TextStyle StyleOf(const GTextField& t) {
    const TextFormat& f = t.textFormat();
    render::TextStyle s;
    s.font = f.font;
    s.size = f.size;
    s.color = f.color;
    s.align = f.align == AlignType::Center ? render::HAlign::Center
              : f.align == AlignType::Right ? render::HAlign::Right
                                             : render::HAlign::Left;
    s.valign = f.verticalAlign == VertAlignType::Middle ? render::VAlign::Middle
               : f.verticalAlign == VertAlignType::Bottom ? render::VAlign::Bottom
                                                           : render::VAlign::Top;
    s.singleLine = t.singleLine;
    s.wrap = !t.singleLine;
    s.bold = f.bold;
    s.italic = f.italic;
    s.underline = f.underline;
    s.lineSpacing = f.lineSpacing;
    s.letterSpacing = f.letterSpacing;
    s.strokeWidth = f.strokeWidth;
    s.strokeColor = f.strokeColor;
    return s;
}

// The laid-out text of a text object, kept on the object between frames.
render::TextLayout& LayoutOf(const GTextField& t) {
    auto& cache = const_cast<GTextField&>(t).renderCache;
    if (!cache) cache = std::make_shared<TextCache>();
    render::TextLayout& layout = static_cast<TextCache*>(cache.get())->layout;
    render::TextStyle style = StyleOf(t);
    std::string text;
    if (t.kind() == ObjectKind::RichTextField) {
        style.markup = true;
        text = static_cast<const GRichTextField&>(t).markup();
    } else if (t.kind() == ObjectKind::TextInput && t.text().empty()) {
        text = static_cast<const GTextInput&>(t).promptText();
        style.color.a *= 0.5f;  // the prompt shows faded
    } else {
        text = t.text();
    }
    layout.Set(text, style, t.width());
    return layout;
}

render::FillMethod Fill(FillMethod m) {
    switch (m) {
        case FillMethod::None: return render::FillMethod::None;
        case FillMethod::Horizontal: return render::FillMethod::Horizontal;
        case FillMethod::Vertical: return render::FillMethod::Vertical;
        case FillMethod::Radial90: return render::FillMethod::Radial90;
        case FillMethod::Radial180: return render::FillMethod::Radial180;
        case FillMethod::Radial360: return render::FillMethod::Radial360;
    }
    return render::FillMethod::None;
}

void DrawImage(render::Canvas& c, const GImage& img) {
    const NTexturePtr& t = img.texture();
    if (!t) {
        // An image that named a picture which could not be had shows the placeholder.
        if (!img.resourceURL.empty()) c.DrawImage(nullptr, {}, {0, 0, img.width(), img.height()}, {}, img.resourceURL);
        return;
    }
    render::ImagePaint paint;
    paint.tint = img.color();
    paint.fill = Fill(img.fillMethod);
    paint.fillOrigin = img.fillOrigin;
    paint.fillAmount = img.fillAmount();
    paint.fillClockwise = img.fillClockwise;
    c.DrawImage(t->image().get(), {}, {0, 0, img.width(), img.height()}, paint, img.resourceURL);
}

void DrawLoader(render::Canvas& c, GLoader& ld) {
    if (ld.component()) {
        GObject& content = *ld.component();
        render::Canvas::Scope s(c);
        if (ld.fill != LoaderFill::None && content.width() > 0 && content.height() > 0) {
            float sx = ld.width() / content.width(), sy = ld.height() / content.height();
            if (ld.fill == LoaderFill::Scale) sx = sy = std::min(sx, sy);
            c.Scale(sx, sy);
        }
        UIPainter::DrawObject(c, content);
        return;
    }
    const NTexturePtr& t = ld.texture();
    if (!t || !t->image()) {
        if (ld.loadFailed()) c.DrawImage(nullptr, {}, {0, 0, ld.width(), ld.height()}, {}, ld.url());
        return;
    }
    float tw = static_cast<float>(t->width()), th = static_cast<float>(t->height());
    engine::Rect dest{0, 0, ld.width(), ld.height()};
    if (ld.fill != LoaderFill::ScaleFree && tw > 0 && th > 0) {
        float k = ld.fill == LoaderFill::None ? 1.f : std::min(ld.width() / tw, ld.height() / th);
        dest = {(ld.width() - tw * k) / 2, (ld.height() - th * k) / 2, tw * k, th * k};
    }
    render::ImagePaint paint;
    paint.tint = ld.color();
    paint.fill = Fill(ld.fillMethod);
    paint.fillOrigin = ld.fillOrigin;
    paint.fillAmount = ld.fillAmount;
    paint.fillClockwise = ld.fillClockwise;
    c.DrawImage(t->image().get(), {}, dest, paint, ld.url());
}

void DrawGraph(render::Canvas& c, const GGraph& g) {
    engine::Rect r{0, 0, g.width(), g.height()};
    if (g.shape == GraphShape::Rect) {
        c.FillRect(r, g.fillColor);
        if (g.lineSize > 0) c.StrokeRect(r, g.lineColor, g.lineSize);
    } else if (g.shape == GraphShape::Ellipse) {
        c.FillEllipse(r, g.fillColor);
    }
    if (auto native = g.nativeObject()) {
        render::Canvas::Scope s(c);
        c.Translate(g.width() / 2, g.height() / 2);
        render::DrawObjectTree(c, *native, g.nativePixelsPerUnit);
    }
}

}  // namespace

void UIPainter::DrawObject(render::Canvas& c, GObject& o) {
    if (!o.IsShown() || o.alpha() <= 0) return;
    render::Canvas::Scope scope(c);
    float px = o.pivot().x * o.width(), py = o.pivot().y * o.height();
    c.Translate(o.x() + px, o.y() + py);
    if (o.rotation() != 0) c.Rotate(o.rotation());
    if (o.scaleX() != 1 || o.scaleY() != 1) c.Scale(o.scaleX(), o.scaleY());
    if (px != 0 || py != 0) c.Translate(-px, -py);

    auto* com = dynamic_cast<GComponent*>(&o);
    // Leaves, and components that clip, are skipped when nothing of them can show.
    if ((!com || com->clipChildren()) && !c.IsVisible({0, 0, o.width(), o.height()})) return;
    bool layer = o.grayed();
    if (layer) c.BeginLayer(o.alpha(), true);
    else if (o.alpha() < 1) c.SetAlpha(o.alpha());

    switch (o.kind()) {
        case ObjectKind::Image: DrawImage(c, static_cast<GImage&>(o)); break;
        case ObjectKind::Loader: DrawLoader(c, static_cast<GLoader&>(o)); break;
        case ObjectKind::Graph: DrawGraph(c, static_cast<GGraph&>(o)); break;
        case ObjectKind::TextField:
        case ObjectKind::RichTextField:
        case ObjectKind::TextInput: {
            auto& t = static_cast<GTextField&>(o);
            render::TextLayout& layout = LayoutOf(t);
            layout.Draw(c, {0, 0, t.width(), t.height()});
            if (o.kind() == ObjectKind::TextInput && static_cast<GTextInput&>(o).focused()) {
                // The caret after the text (before the prompt, when empty).
                engine::Vector2 size = t.text().empty() ? engine::Vector2{0, t.textFormat().size} : layout.Size();
                float x = std::min(size.x + 1, std::max(0.f, t.width() - 2));
                float h = std::min(t.height(), t.textFormat().size * 1.2f);
                c.FillRect({x, 0, 2, h}, t.textFormat().color);
            }
            break;
        }
        default: break;
    }
    if (com) {
        render::Canvas::Scope clip(c);
        if (com->clipChildren()) c.ClipRect({0, 0, com->width(), com->height()});
        engine::Vector2 off = com->childOffset();
        if (off.x != 0 || off.y != 0) c.Translate(off.x, off.y);
        for (const GObjectPtr& child : com->children()) DrawObject(c, *child);
    }
    if (layer) c.EndLayer();
}

void UIPainter::Draw(render::Canvas& canvas, GRoot& root) {
    render::Canvas::Scope scope(canvas);
    canvas.Scale(root.scale.x, root.scale.y);
    for (const GObjectPtr& child : root.children()) DrawObject(canvas, *child);
}

void UIPainter::Attach(engine::Runtime& runtime, render::FrameBuffer& fb) {
    if (g_frameBuffer == &fb) return;
    Detach();
    g_frameBuffer = &fb;
    g_layer = fb.AddLayer(kLayerOrder, [&runtime](render::Canvas& c) {
        engine::Runtime* current = engine::Runtime::Current();
        if (current != &runtime) return;
        UIPainter::Draw(c, GRoot::inst());
    });
    DisplayHooks::context = &fb;
    DisplayHooks::invalidate = [](void* context) { static_cast<render::FrameBuffer*>(context)->MarkDirty(); };
    fb.MarkDirty();
}

void UIPainter::Detach() {
    if (g_frameBuffer) g_frameBuffer->RemoveLayer(g_layer);
    g_frameBuffer = nullptr;
    g_layer = 0;
    DisplayHooks::invalidate = nullptr;
    DisplayHooks::context = nullptr;
}

// The byte index of a rich text's plain text under a local point (for its links).
int RichTextIndexAt(const GRichTextField& t, engine::Vector2 local) {
    render::TextLayout& layout = LayoutOf(t);
    float dy = 0;
    engine::Vector2 size = layout.Size();
    if (t.textFormat().verticalAlign == VertAlignType::Middle) dy = (t.height() - size.y) / 2;
    else if (t.textFormat().verticalAlign == VertAlignType::Bottom) dy = t.height() - size.y;
    return layout.IndexAt(local.x, local.y - dy);
}

}  // namespace vandra::ui
