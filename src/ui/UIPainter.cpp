#include "ui/UIPainter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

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
#include "ui/ScrollPane.h"
#include "ui/UIPackage.h"

namespace vandra::ui {

namespace {

struct TextCache {
    render::TextLayout layout;
    render::TextLayout caret;  // an empty input's: where its caret goes
    // A shrinking text: the size that fits, and what it was worked out for.
    render::TextLayout fit;
    std::string fitText;
    render::TextStyle fitStyle;
    float fitW = -1, fitH = -1, fitSize = 0;
};

render::TextStyle StyleOf(const GTextField& t) { return TextStyleOf(t); }

// The font size at which a shrinking text fits its box (kept while text, style and box stay).
float FittedSize(TextCache& cache, const std::string& text, const render::TextStyle& style, float w, float h) {
    if (cache.fitText == text && cache.fitStyle == style && cache.fitW == w && cache.fitH == h) return cache.fitSize;
    render::TextStyle s = style;
    const bool wraps = s.wrap && !s.singleLine;
    for (int i = 0; i < 16 && s.size > 1; ++i) {
        cache.fit.Set(text, s, w);
        engine::Vector2 size = cache.fit.Size();
        bool fits = size.y <= h && (wraps || size.x <= w);
        if (fits) break;
        // Text that does not wrap shrinks in step with its size; wrapping text about as the
        // root of its area.
        float k = h / std::max(1.f, size.y);
        if (!wraps)
            k = std::min(k, w / std::max(1.f, size.x));
        else
            k = std::sqrt(std::max(0.f, k));
        s.size = std::max(1.f, std::min(s.size * k, s.size * 0.97f));
    }
    cache.fitText = text;
    cache.fitStyle = style;
    cache.fitW = w;
    cache.fitH = h;
    cache.fitSize = s.size;
    return s.size;
}

// The laid-out text of a text object, kept on the object between frames.
render::TextLayout& LayoutOf(const GTextField& t) {
    auto& cache = const_cast<GTextField&>(t).renderCache;
    if (!cache) cache = std::make_shared<TextCache>();
    auto* tc = static_cast<TextCache*>(cache.get());
    render::TextLayout& layout = tc->layout;
    std::string text;
    render::TextStyle style = TextStyleOf(t, &text);
    if (t.overflow() == TextOverflow::Shrink && t.width() > 0 && t.height() > 0 && !text.empty())
        style.size = FittedSize(*tc, text, style, t.width(), t.height());
    layout.Set(text, style, t.width());
    return layout;
}

// How a texture stretches (its package item's nine-slice grid or tiling).
void Stretch(render::ImagePaint& paint, const NTexture& t) {
    paint.slice9 = {float(t.slice9.left), float(t.slice9.top), float(t.slice9.right), float(t.slice9.bottom)};
    paint.tiled = t.tiled;
}

// The layout an input is edited in: of its text as shown, or, while the prompt shows, of no
// text (where the caret of an empty input goes).
render::TextLayout& EditLayout(const GTextInput& in) {
    LayoutOf(in);
    auto* cache = static_cast<TextCache*>(in.renderCache.get());
    if (in.text().empty() && in.composition().empty()) {
        cache->caret.Set("", StyleOf(in), in.width());
        return cache->caret;
    }
    return cache->layout;
}

engine::Rect InputBox(const GTextInput& in) { return {0, 0, in.width(), in.height()}; }

// Where a focused input's caret is drawn, at byte `index` of the text as shown: from the
// layout (the prompt's place when the text is empty), kept inside the box.
engine::Rect CaretAt(const GTextInput& in, int index) {
    engine::Rect r = EditLayout(in).CaretRect(InputBox(in), index);
    r.x = std::clamp(r.x - 1, 0.f, std::max(0.f, in.width() - 2));
    r.height = std::min(r.height, in.height());
    r.y = std::clamp(r.y, 0.f, std::max(0.f, in.height() - r.height));
    return r;
}

engine::Rect CaretOf(const GTextInput& in) { return CaretAt(in, in.DisplayCaret()); }

// A focused input's selection behind its text, and the composition underlined.
void DrawInputMarks(render::Canvas& c, const GTextInput& in, bool behind) {
    render::TextLayout& layout = EditLayout(in);
    const engine::Rect box = InputBox(in);
    if (behind) {
        if (in.selectionStart() == in.selectionEnd()) return;
        engine::Color mark{0.2f, 0.45f, 1.f, 0.35f};
        for (const engine::Rect& r :
             layout.RangeRects(box, in.ToDisplay(in.selectionStart()), in.ToDisplay(in.selectionEnd())))
            c.FillRect(r, mark);
        return;
    }
    if (in.composition().empty()) return;
    auto [start, end] = in.DisplayComposition();
    for (const engine::Rect& r : layout.RangeRects(box, start, end))
        c.FillRect({r.x, r.y + r.height - 2, r.width, 1.5f}, in.textFormat().color);
}

// The switch has no default, so a compiler can warn when a new fill method is not handled; the
// last return covers values outside the enum.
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

// The frame being drawn into the attached frame buffer: what it repaints. Null while drawing
// outside a frame (UIPainter::Draw into any canvas), which culls by the canvas's clip instead.
const render::FrameBuffer::Repaint* g_repaint = nullptr;

void Paint(render::Canvas& c, GObject& o);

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
    Stretch(paint, *t);
    c.DrawImage(t->image().get(), {}, {0, 0, img.width(), img.height()}, paint, img.resourceURL);
}

// The scale a loader gives the component it shows.
engine::Vector2 ContentScale(const GLoader& ld, const GObject& content) {
    if (ld.fill == LoaderFill::None || content.width() <= 0 || content.height() <= 0) return {1, 1};
    float sx = ld.width() / content.width(), sy = ld.height() / content.height();
    if (ld.fill == LoaderFill::Scale) sx = sy = std::min(sx, sy);
    return {sx, sy};
}

// Where a loader draws its picture.
engine::Rect LoaderDest(const GLoader& ld, const NTexture& t) {
    float tw = static_cast<float>(t.width()), th = static_cast<float>(t.height());
    engine::Rect dest{0, 0, ld.width(), ld.height()};
    if (ld.fill != LoaderFill::ScaleFree && tw > 0 && th > 0) {
        float k = ld.fill == LoaderFill::None ? 1.f : std::min(ld.width() / tw, ld.height() / th);
        dest = {(ld.width() - tw * k) / 2, (ld.height() - th * k) / 2, tw * k, th * k};
    }
    return dest;
}

void DrawLoader(render::Canvas& c, GLoader& ld) {
    if (ld.component()) {
        GObject& content = *ld.component();
        render::Canvas::Scope s(c);
        engine::Vector2 k = ContentScale(ld, content);
        if (k.x != 1 || k.y != 1) c.Scale(k.x, k.y);
        Paint(c, content);
        return;
    }
    const NTexturePtr& t = ld.texture();
    if (!t || !t->image()) {
        if (ld.loadFailed()) c.DrawImage(nullptr, {}, {0, 0, ld.width(), ld.height()}, {}, ld.url());
        return;
    }
    render::ImagePaint paint;
    paint.tint = ld.color();
    paint.fill = Fill(ld.fillMethod);
    paint.fillOrigin = ld.fillOrigin;
    paint.fillAmount = ld.fillAmount;
    paint.fillClockwise = ld.fillClockwise;
    Stretch(paint, *t);
    c.DrawImage(t->image().get(), {}, LoaderDest(ld, *t), paint, ld.url());
}

void DrawGraph(render::Canvas& c, const GGraph& g) {
    engine::Rect r{0, 0, g.width(), g.height()};
    if (g.shape == GraphShape::Rect) {
        c.FillRect(r, g.fillColor);
        if (g.lineSize > 0) c.StrokeRect(r, g.lineColor, g.lineSize);
    } else if (g.shape == GraphShape::Ellipse) {
        c.FillEllipse(r, g.fillColor);
        if (g.lineSize > 0) c.StrokeEllipse(r, g.lineColor, g.lineSize);
    }
    if (auto native = g.nativeObject()) {
        render::Canvas::Scope s(c);
        c.Translate(g.width() / 2, g.height() / 2);
        render::DrawObjectTree(c, *native, g.nativePixelsPerUnit);
    }
}

GComponent* AsComponent(GObject& o) {
    switch (o.kind()) {
        case ObjectKind::Object:
        case ObjectKind::TextField:
        case ObjectKind::RichTextField:
        case ObjectKind::TextInput:
        case ObjectKind::Image:
        case ObjectKind::Loader:
        case ObjectKind::Graph: return nullptr;
        default: return dynamic_cast<GComponent*>(&o);
    }
}

// One object and its children, in the canvas's current coordinates (the parent's).
void Paint(render::Canvas& c, GObject& o) {
    if (!o.IsShown() || o.alpha() <= 0) return;
    // In a frame, what lies wholly outside the repainted area is skipped without a look inside.
    if (g_repaint && !g_repaint->Touches(o.screenBounds)) return;
    render::Canvas::Scope scope(c);
    float px = o.pivot().x * o.width(), py = o.pivot().y * o.height();
    c.Translate(o.x() + px, o.y() + py);
    if (o.rotation() != 0) c.Rotate(o.rotation());
    if (o.scaleX() != 1 || o.scaleY() != 1) c.Scale(o.scaleX(), o.scaleY());
    if (px != 0 || py != 0) c.Translate(-px, -py);

    GComponent* com = AsComponent(o);
    // Outside a frame: leaves, and components that clip, are skipped when nothing of them can show.
    if (!g_repaint && (!com || com->clipChildren()) && !c.IsVisible({0, 0, o.width(), o.height()})) return;
    // A grayed object, and a faded component with children, are composed as one picture, so
    // overlapping children do not show through each other.
    bool layer = o.grayed() || (com && o.alpha() < 1 && com->numChildren() > 0);
    if (layer)
        c.BeginLayer(o.alpha(), o.grayed());
    else if (o.alpha() < 1)
        c.SetAlpha(o.alpha());

    switch (o.kind()) {
        case ObjectKind::Image: DrawImage(c, static_cast<GImage&>(o)); break;
        case ObjectKind::Loader: DrawLoader(c, static_cast<GLoader&>(o)); break;
        case ObjectKind::Graph: DrawGraph(c, static_cast<GGraph&>(o)); break;
        case ObjectKind::TextField:
        case ObjectKind::RichTextField:
        case ObjectKind::TextInput: {
            auto& t = static_cast<GTextField&>(o);
            render::TextLayout& layout = LayoutOf(t);
            if (t.overflow() == TextOverflow::Clip) c.ClipRect({0, 0, t.width(), t.height()});
            auto* input = o.kind() == ObjectKind::TextInput ? static_cast<GTextInput*>(&o) : nullptr;
            if (input && !input->focused()) input = nullptr;
            if (input) DrawInputMarks(c, *input, true);
            layout.Draw(c, {0, 0, t.width(), t.height()});
            if (input) {
                DrawInputMarks(c, *input, false);
                engine::Rect caret = CaretOf(*input);
                c.FillRect({caret.x, caret.y, 2, caret.height}, t.textFormat().color);
            }
            break;
        }
        default: break;
    }
    if (com) {
        render::Canvas::Scope clip(c);
        if (com->clipChildren()) c.ClipRect({0, 0, com->width(), com->height()});
        {
            render::Canvas::Scope scrolled(c);
            engine::Vector2 off = com->childOffset();
            if (off.x != 0 || off.y != 0) c.Translate(off.x, off.y);
            for (const GObjectPtr& child : com->children()) Paint(c, *child);
        }
        // Scroll bars float over the content and do not scroll with it.
        if (ScrollPane* pane = com->scrollPane())
            for (GObject* bar :
                 {static_cast<GObject*>(pane->vtScrollBar()), static_cast<GObject*>(pane->hzScrollBar())})
                if (bar) Paint(c, *bar);
    }
    if (layer) c.EndLayer();
}

// --- screen bounds ---------------------------------------------------------------------------

using render::Affine;
using render::PixelRect;

// From an object's own space into its parent's child space (as Paint transforms the canvas).
Affine LocalTransform(const GObject& o) {
    float px = o.pivot().x * o.width(), py = o.pivot().y * o.height();
    double r = o.rotation() * std::numbers::pi / 180.0;
    float cs = o.rotation() != 0 ? float(std::cos(r)) : 1.f, sn = o.rotation() != 0 ? float(std::sin(r)) : 0.f;
    float sx = o.scaleX(), sy = o.scaleY();
    Affine m{cs * sx, sn * sx, -sn * sy, cs * sy, 0, 0};
    m.tx = o.x() + px - (m.a * px + m.c * py);
    m.ty = o.y() + py - (m.b * px + m.d * py);
    return m;
}

Affine Translation(float x, float y) { return Affine{1, 0, 0, 1, x, y}; }

// The whole pixels a local rectangle touches on screen, with a pixel to spare for
// antialiasing and filtering.
PixelRect DeviceBounds(const Affine& m, const engine::Rect& r) {
    engine::Vector2 p[4] = {m.Apply({r.x, r.y}), m.Apply({r.x + r.width, r.y}), m.Apply({r.x, r.y + r.height}),
                            m.Apply({r.x + r.width, r.y + r.height})};
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (auto& q : p) {
        x0 = std::min<double>(x0, q.x), x1 = std::max<double>(x1, q.x);
        y0 = std::min<double>(y0, q.y), y1 = std::max<double>(y1, q.y);
    }
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1))
        return {-(1 << 28), -(1 << 28), 1 << 29, 1 << 29};
    constexpr double kLimit = 1 << 28;
    auto clamp = [&](double v) { return std::clamp(v, -kLimit, kLimit); };
    int ix0 = int(std::floor(clamp(x0))) - 1, iy0 = int(std::floor(clamp(y0))) - 1;
    int ix1 = int(std::ceil(clamp(x1))) + 1, iy1 = int(std::ceil(clamp(y1))) + 1;
    return {ix0, iy0, ix1 - ix0, iy1 - iy0};
}

PixelRect Account(GObject& o, const Affine& toScreen, const PixelRect& clip);

// What a leaf draws, in its own coordinates: false when it cannot say (native scene content),
// so it may cover all of its clip. Keep beside the drawing code above.
bool ContentBounds(GObject& o, engine::Rect& out) {
    const engine::Rect box{0, 0, o.width(), o.height()};
    out = box;
    auto unite = [&](const engine::Rect& r) {
        if (r.width <= 0 && r.height <= 0) return;
        float x0 = std::min(out.x, r.x), y0 = std::min(out.y, r.y);
        float x1 = std::max(out.x + out.width, r.x + r.width), y1 = std::max(out.y + out.height, r.y + r.height);
        out = {x0, y0, x1 - x0, y1 - y0};
    };
    switch (o.kind()) {
        case ObjectKind::Loader: {
            auto& ld = static_cast<GLoader&>(o);
            if (!ld.component() && ld.texture() && ld.texture()->image()) unite(LoaderDest(ld, *ld.texture()));
            return true;
        }
        case ObjectKind::Graph: return !static_cast<GGraph&>(o).nativeObject();
        case ObjectKind::TextField:
        case ObjectKind::RichTextField:
        case ObjectKind::TextInput: {
            auto& t = static_cast<GTextField&>(o);
            engine::Rect ink = LayoutOf(t).InkBounds(box);
            if (t.overflow() == TextOverflow::Clip) {
                float x0 = std::max(ink.x, 0.f), y0 = std::max(ink.y, 0.f);
                float x1 = std::min(ink.x + ink.width, box.width), y1 = std::min(ink.y + ink.height, box.height);
                ink = {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
            }
            // Glyph edges may spill a pixel past what the layout reports.
            unite({ink.x - 1, ink.y - 1, ink.width + 2, ink.height + 2});
            if (o.kind() == ObjectKind::TextInput) unite({0, 0, std::max(2.f, o.width()) + 1, o.height()});
            return true;
        }
        default: return true;
    }
}

// Works out, and keeps in screenBounds, where `o` and its children show: `toScreen` takes the
// parent's child space to the screen, `clip` is what its clipping ancestors and the screen let
// show. Mirrors Paint: what it leaves out, Paint does not draw.
PixelRect Account(GObject& o, const Affine& toScreen, const PixelRect& clip) {
    if (!o.IsShown() || o.alpha() <= 0 || clip.empty()) {
        o.screenBounds = {};
        if (auto* com = AsComponent(o))
            for (auto& child : com->children()) child->screenBounds = {};
        return {};
    }
    Affine m = LocalTransform(o).Then(toScreen);
    GComponent* com = AsComponent(o);
    PixelRect box = DeviceBounds(m, {0, 0, o.width(), o.height()});
    PixelRect out;
    if (!com) {
        engine::Rect content;
        if (!box.Intersects(clip)) {
            out = {};
        } else if (!ContentBounds(o, content)) {
            out = clip;
        } else {
            out = DeviceBounds(m, content).Intersection(clip);
            if (o.kind() == ObjectKind::Loader) {
                auto& ld = static_cast<GLoader&>(o);
                if (GObject* content = ld.component().get()) {
                    engine::Vector2 k = ContentScale(ld, *content);
                    out = out.Union(Account(*content, Affine{k.x, 0, 0, k.y, 0, 0}.Then(m), clip));
                }
            }
        }
    } else {
        PixelRect inner = clip;
        if (com->clipChildren()) inner = clip.Intersection(box);
        engine::Vector2 off = com->childOffset();
        Affine children = Translation(off.x, off.y).Then(m);
        for (auto& child : com->children()) out = out.Union(Account(*child, children, inner));
        if (ScrollPane* pane = com->scrollPane())
            for (GObject* bar :
                 {static_cast<GObject*>(pane->vtScrollBar()), static_cast<GObject*>(pane->hzScrollBar())})
                if (bar) out = out.Union(Account(*bar, m, inner));
    }
    o.screenBounds = out;
    return out;
}

// The painter attached to a frame buffer: objects that changed since the last frame.
struct Attached {
    engine::Runtime* runtime = nullptr;
    render::FrameBuffer* fb = nullptr;
    int layer = 0;
    int preRender = 0;
    std::vector<std::weak_ptr<const GObject>> pending;
    bool everything = true;  // account the whole tree and repaint the screen
    engine::Vector3 rootScale{0, 0, 0};
    PixelRect screen;
};
Attached g_attached;

Affine RootTransform(const GRoot& root) { return Affine{root.scale.x, 0, 0, root.scale.y, 0, 0}; }

// Before each frame: turns the objects that changed into the screen areas to repaint.
void FlushChanges() {
    Attached& a = g_attached;
    if (engine::Runtime::Current() != a.runtime || !a.fb) return;
    GRoot& root = GRoot::inst();
    PixelRect screen{0, 0, a.fb->image().width(), a.fb->image().height()};
    if (screen != a.screen || !(root.scale == a.rootScale)) a.everything = true;
    a.screen = screen;
    a.rootScale = root.scale;
    std::vector<std::weak_ptr<const GObject>> pending;
    pending.swap(a.pending);
    std::vector<GComponent*> chain;
    for (auto& weak : pending) {
        auto held = weak.lock();
        if (!held) continue;
        auto* o = const_cast<GObject*>(held.get());
        o->redrawQueued = false;
        if (a.everything || !o->onStage()) continue;
        if (o == &root) {
            a.everything = true;
            continue;
        }
        // The way down from the root: the transform and clip the object is drawn with.
        chain.clear();
        bool shown = true;
        GObject* top = o;
        for (GComponent* p = o->parent(); p; p = p->parent()) {
            top = p;
            if (p == &root) break;
            chain.push_back(p);
            shown = shown && p->IsShown() && p->alpha() > 0;
        }
        if (top != &root) continue;  // another runtime's tree
        a.fb->AddDamage(o->screenBounds);
        if (!shown) {
            o->screenBounds = {};
            continue;
        }
        Affine m = RootTransform(root);
        PixelRect clip = screen;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            GComponent& c = **it;
            m = LocalTransform(c).Then(m);
            if (c.clipChildren()) clip = clip.Intersection(DeviceBounds(m, {0, 0, c.width(), c.height()}));
            engine::Vector2 off = c.childOffset();
            m = Translation(off.x, off.y).Then(m);
        }
        PixelRect now = Account(*o, m, clip);
        a.fb->AddDamage(now);
        for (GComponent* c : chain) c->screenBounds = c->screenBounds.Union(now);
    }
    if (a.everything) {
        a.everything = false;
        Affine m = RootTransform(root);
        PixelRect all;
        for (auto& child : root.children()) all = all.Union(Account(*child, m, screen));
        root.screenBounds = all;
        a.fb->MarkDirty();
    }
}

}  // namespace

engine::Rect UIPainter::CaretRect(const GTextInput& input) { return CaretOf(input); }

int UIPainter::InputIndexAt(const GTextInput& input, engine::Vector2 local) {
    return EditLayout(input).NearestIndex(InputBox(input), local);
}

int UIPainter::InputMoveCursor(const GTextInput& input, int index, int direction) {
    return EditLayout(input).MoveCursor(index, direction);
}

std::pair<int, int> UIPainter::InputLineRange(const GTextInput& input, int index) {
    return EditLayout(input).LineRange(index);
}

engine::Rect UIPainter::InputCaretAt(const GTextInput& input, int index) { return CaretAt(input, index); }

void UIPainter::DrawObject(render::Canvas& c, GObject& o) {
    const render::FrameBuffer::Repaint* saved = g_repaint;
    g_repaint = nullptr;
    Paint(c, o);
    g_repaint = saved;
}

void UIPainter::Draw(render::Canvas& canvas, GRoot& root) {
    render::Canvas::Scope scope(canvas);
    canvas.Scale(root.scale.x, root.scale.y);
    for (const GObjectPtr& child : root.children()) Paint(canvas, *child);
}

void UIPainter::Attach(engine::Runtime& runtime, render::FrameBuffer& fb) {
    if (g_attached.fb == &fb) return;
    Detach();
    Attached& a = g_attached;
    a.runtime = &runtime;
    a.fb = &fb;
    a.everything = true;
    a.layer = fb.AddLayer(kLayerOrder, [&runtime, &fb](render::Canvas& c) {
        engine::Runtime* current = engine::Runtime::Current();
        if (current != &runtime) return;
        g_repaint = &fb.repaint();
        UIPainter::Draw(c, GRoot::inst());
        g_repaint = nullptr;
    });
    a.preRender = fb.AddPreRender(FlushChanges);
    DisplayHooks::context = &a;
    DisplayHooks::invalidate = [](void* context, const GObject& object) {
        auto* at = static_cast<Attached*>(context);
        std::weak_ptr<const GObject> weak = object.weak_from_this();
        if (weak.expired()) {
            // Not held by a shared pointer: no way to find it again before the frame.
            object.redrawQueued = false;
            at->everything = true;
            return;
        }
        at->pending.push_back(std::move(weak));
    };
    DisplayHooks::erase = [](void* context, const render::PixelRect& area) {
        static_cast<Attached*>(context)->fb->AddDamage(area);
    };
    fb.MarkDirty();
}

void UIPainter::Detach() {
    Attached& a = g_attached;
    if (a.fb) {
        a.fb->RemoveLayer(a.layer);
        a.fb->RemovePreRender(a.preRender);
    }
    for (auto& weak : a.pending)
        if (auto o = weak.lock()) o->redrawQueued = false;
    a = Attached{};
    DisplayHooks::invalidate = nullptr;
    DisplayHooks::erase = nullptr;
    DisplayHooks::context = nullptr;
}

// The byte index of a rich text's plain text under a local point (for its links).
int RichTextIndexAt(const GRichTextField& t, engine::Vector2 local) {
    return LayoutOf(t).IndexAt({0, 0, t.width(), t.height()}, local);
}

}  // namespace vandra::ui
