/*
 * Draws shapes, meshes, pictures and text into an Image through a Cairo context that lives as long
 * as the Canvas. Cairo keeps the transform, the clip and the open groups; State keeps the running
 * alpha, which shapes and pictures multiply into their own, and the lists that pair Save with
 * Restore and BeginLayer with EndLayer. Both pairs use Cairo's one stack of states, so they have
 * to be nested properly. The destructor completes the picture and marks the image changed, so the
 * result is ready once the Canvas is gone.
 */
#include "render/Canvas.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "engine/Log.h"

namespace vandra::render {
namespace {

constexpr double kPi = std::numbers::pi;

double Radians(float degrees) { return degrees * kPi / 180.0; }

// What EndLayer needs to finish a group: the layer's own alpha, whether to grey it, and the
// running alpha to put back.
struct Layer {
    float alpha;
    bool grayed;
    float outerAlpha;
};

// Turns a premultiplied ARGB surface grey in place (luma of the premultiplied channels keeps
// the premultiplication intact).
void Grey(cairo_surface_t* surface) {
    // Pending drawing has to reach the memory before it is read; the mark_dirty at the end tells
    // Cairo that the pixels were changed directly.
    cairo_surface_flush(surface);
    uint8_t* base = cairo_image_surface_get_data(surface);
    // Cairo gives no data for a surface that is finished or not an image; it is then left as it
    // is.
    if (!base) return;
    int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y) {
        auto row = reinterpret_cast<uint32_t*>(base + size_t(y) * stride);
        for (int x = 0; x < w; ++x) {
            uint32_t p = row[x];
            // The weights add up to 256, so the shift by 8 keeps white at 255, and pure red 255
            // gives 76. As a weighted mean the result cannot exceed the largest channel, and so
            // not the alpha either.
            uint32_t l = (((p >> 16) & 0xff) * 77 + ((p >> 8) & 0xff) * 150 + (p & 0xff) * 29) >> 8;
            row[x] = (p & 0xff000000u) | (l << 16) | (l << 8) | l;
        }
    }
    cairo_surface_mark_dirty(surface);
}

void RoundedPath(cairo_t* cr, const engine::Rect& r, float radius) {
    // Capped at half the shorter side, so that opposite corners do not overlap: radius 30 on a box
    // of 100 by 40 becomes 20.
    double rad = std::clamp<double>(radius, 0, std::min(r.width, r.height) / 2.0);
    if (rad <= 0) {
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        return;
    }
    // Without a new sub-path the first arc would be joined by a line to the current point. The
    // arcs run clockwise from the top right corner, and Cairo adds the straight edges between
    // them.
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.x + r.width - rad, r.y + rad, rad, -kPi / 2, 0);
    cairo_arc(cr, r.x + r.width - rad, r.y + r.height - rad, rad, 0, kPi / 2);
    cairo_arc(cr, r.x + rad, r.y + r.height - rad, rad, kPi / 2, kPi);
    cairo_arc(cr, r.x + rad, r.y + rad, rad, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

void PolyPath(cairo_t* cr, std::span<const engine::Vector2> points, bool closed) {
    for (size_t i = 0; i < points.size(); ++i) {
        if (i == 0)
            cairo_move_to(cr, points[i].x, points[i].y);
        else
            cairo_line_to(cr, points[i].x, points[i].y);
    }
    // Two points are left open, as closing them would only run back over the same line.
    if (closed && points.size() > 2) cairo_close_path(cr);
}

// Fills triangles as few paths as it can: all triangles of one winding direction form one path
// (non-zero fill makes their union, with no seams along shared edges); the two directions are
// filled apart, so triangles that overlap with opposite windings do not cancel.
void FillTriangleUnion(cairo_t* cr, std::span<const engine::Vector2> v, std::span<const int> idx) {
    auto valid = [&](int i) { return i >= 0 && size_t(i) < v.size(); };
    for (int pass = 0; pass < 2; ++pass) {
        bool any = false;
        // One or two indices left over at the end are ignored, and a triangle with an index out of
        // range is passed over below.
        for (size_t i = 0; i + 2 < idx.size(); i += 3) {
            int a = idx[i], b = idx[i + 1], c = idx[i + 2];
            if (!valid(a) || !valid(b) || !valid(c)) continue;
            // Twice the signed area; its sign is the winding. The points (0,0), (1,0), (0,1) give
            // 1 and go into the first pass, as do triangles without area.
            double cross = double(v[b].x - v[a].x) * (v[c].y - v[a].y) - double(v[b].y - v[a].y) * (v[c].x - v[a].x);
            if ((cross >= 0) != (pass == 0)) continue;
            cairo_move_to(cr, v[a].x, v[a].y);
            cairo_line_to(cr, v[b].x, v[b].y);
            cairo_line_to(cr, v[c].x, v[c].y);
            cairo_close_path(cr);
            any = true;
        }
        if (any) cairo_fill(cr);
    }
}

// The part of `dest` an image with a fill amount shows, as a clip. False: nothing shows.
bool ClipFill(cairo_t* cr, const engine::Rect& d, const ImagePaint& p) {
    // The clip set below stays in force on return, so the caller has to save before this call and
    // restore after drawing.
    float amount = std::clamp(p.fillAmount, 0.f, 1.f);
    if (p.fill == FillMethod::None || amount >= 1) return true;
    if (amount <= 0) return false;
    switch (p.fill) {
        case FillMethod::Horizontal: {
            double w = d.width * amount;
            // Origin 1 holds the shown part at the right edge, other values at the left: with
            // width 100 and amount 0.25 it covers 75 to 100 instead of 0 to 25.
            cairo_rectangle(cr, p.fillOrigin == 1 ? d.x + d.width - w : d.x, d.y, w, d.height);
            cairo_clip(cr);
            return true;
        }
        case FillMethod::Vertical: {
            double h = d.height * amount;
            // Y runs down, so origin 1 fills up from the bottom edge and other values fill down
            // from the top.
            cairo_rectangle(cr, d.x, p.fillOrigin == 1 ? d.y + d.height - h : d.y, d.width, h);
            cairo_clip(cr);
            return true;
        }
        default: break;
    }
    // Radial fills: a pie around a centre, swept from a start angle over the method's range.
    double cx = 0, cy = 0, start = 0, range = 0;
    double l = d.x, t = d.y, r = d.x + d.width, b = d.y + d.height, mx = d.x + d.width / 2, my = d.y + d.height / 2;
    // Used as an index into the four-entry tables below.
    int o = std::clamp(p.fillOrigin, 0, 3);
    if (p.fill == FillMethod::Radial90) {
        // Origins 0 to 3 are the top left, top right, bottom left and bottom right corner. Angles
        // grow clockwise because y runs down, and each start is the side where that corner's
        // quarter begins: the top right one sweeps from 90 degrees (down) to 180 (left).
        static const double starts[] = {0, kPi / 2, -kPi / 2, kPi};
        double xs[] = {l, r, l, r}, ys[] = {t, t, b, b};
        cx = xs[o], cy = ys[o], start = starts[o], range = kPi / 2;
    } else if (p.fill == FillMethod::Radial180) {
        // The centre is the middle of the top, bottom, left or right edge, and the half turn from
        // each start faces into the box.
        static const double starts[] = {0, kPi, -kPi / 2, kPi / 2};
        double xs[] = {mx, mx, l, r}, ys[] = {t, b, my, my};
        cx = xs[o], cy = ys[o], start = starts[o], range = kPi;
    } else {
        // The pie turns around the box's centre and starts at the top, bottom, left or right.
        static const double starts[] = {-kPi / 2, kPi / 2, kPi, 0};
        cx = mx, cy = my, start = starts[o], range = 2 * kPi;
    }
    // Longer than the box's diagonal, so the arc itself stays outside and only the pie's straight
    // sides cut the picture. The two clips intersect, which trims the pie to the box.
    double radius = d.width + d.height;
    cairo_rectangle(cr, d.x, d.y, d.width, d.height);
    cairo_clip(cr);
    cairo_move_to(cr, cx, cy);
    if (p.fillClockwise)
        cairo_arc(cr, cx, cy, radius, start, start + range * amount);
    else
        cairo_arc_negative(cr, cx, cy, radius, start + range, start + range - range * amount);
    cairo_close_path(cr);
    cairo_clip(cr);
    return true;
}

// Draws `src` of `surface` into `dest` as a nine-slice grid (insets in whole pixels of the
// picture). The nine pieces are drawn without
// antialiasing into one group, so no seam shows where they meet at a fractional position;
// the group then fills `dest` with antialiased edges.
void DrawSliced(cairo_t* cr, cairo_surface_t* surface, const engine::Rect& src, const Insets& in,
                const engine::Rect& dest, float alpha, cairo_filter_t filter) {
    auto clampInset = [](float v) { return std::max(0.f, v); };
    float sl = clampInset(in.left), sr = clampInset(in.right), st = clampInset(in.top), sb = clampInset(in.bottom);
    // Insets that do not fit are replaced by halves: 30 and 30 in a source 40 wide become 20 and
    // 20, which leaves no centre column.
    if (sl + sr > src.width) sl = sr = src.width / 2;
    if (st + sb > src.height) st = sb = src.height / 2;
    // Destination edges: the source's, shrunk in proportion when the destination is smaller.
    float dl = sl, dr = sr, dt = st, db = sb;
    if (dl + dr > dest.width) {
        // Insets of 20 and 20 in a destination 30 wide give k = 0.75, so each side takes 15.
        float k = dest.width / (dl + dr);
        dl *= k, dr *= k;
    }
    if (dt + db > dest.height) {
        float k = dest.height / (dt + db);
        dt *= k, db *= k;
    }
    // The cut lines of the grid: a piece in column col lies between entries col and col + 1, and
    // rows work the same way with sy and dy.
    const float sx[4] = {src.x, src.x + sl, src.x + src.width - sr, src.x + src.width};
    const float sy[4] = {src.y, src.y + st, src.y + src.height - sb, src.y + src.height};
    const float dx[4] = {dest.x, dest.x + dl, dest.x + dest.width - dr, dest.x + dest.width};
    const float dy[4] = {dest.y, dest.y + dt, dest.y + dest.height - db, dest.y + dest.height};
    cairo_save(cr);
    cairo_push_group(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            double sw = sx[col + 1] - sx[col], sh = sy[row + 1] - sy[row];
            double dw = dx[col + 1] - dx[col], dh = dy[row + 1] - dy[row];
            // Empty rows and columns are left out; a destination size of 0 would also divide by
            // zero in the matrix below.
            if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) continue;
            // Each piece samples only its own pixels (padded at its borders), so a stretched
            // centre or edge does not blur into its neighbours.
            cairo_surface_t* piece = cairo_surface_create_for_rectangle(surface, sx[col], sy[row], sw, sh);
            cairo_pattern_t* pattern = cairo_pattern_create_for_surface(piece);
            // The pattern holds its own reference to the piece, so this one can be given up at
            // once.
            cairo_surface_destroy(piece);
            cairo_matrix_t m;
            // A pattern matrix maps from the destination to the picture, hence source over
            // destination: a piece 10 pixels wide drawn 40 wide scales by 0.25. The piece's own
            // origin is 0, so only the destination corner is taken off.
            cairo_matrix_init_scale(&m, sw / dw, sh / dh);
            cairo_matrix_translate(&m, -dx[col], -dy[row]);
            cairo_pattern_set_matrix(pattern, &m);
            cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
            cairo_pattern_set_filter(pattern, filter);
            cairo_set_source(cr, pattern);
            // Outer pieces reach a unit past the destination, so its antialiased edge below
            // finds colour in every pixel it partly covers.
            double x0 = dx[col] - (col == 0 ? 1 : 0), y0 = dy[row] - (row == 0 ? 1 : 0);
            double x1 = dx[col + 1] + (col == 2 ? 1 : 0), y1 = dy[row + 1] + (row == 2 ? 1 : 0);
            cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
            cairo_fill(cr);
            cairo_pattern_destroy(pattern);
        }
    cairo_pop_group_to_source(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    // The group is painted as one picture, so the alpha applies to the whole of it, and this clip
    // cuts off the unit by which the outer pieces reach too far.
    cairo_rectangle(cr, dest.x, dest.y, dest.width, dest.height);
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

}  // namespace

// The running alpha is the product of the SetAlpha calls in force. The lists hold one entry for
// each open Save and each open layer, the innermost last.
struct Canvas::State {
    float alpha = 1;
    std::vector<float> saved;
    std::vector<Layer> layers;
};

Canvas::Canvas(Image& target)
    : target_(target), cr_(cairo_create(target.surface())), state_(std::make_unique<State>()) {}

// A layer left open would keep its drawing in a group that never reaches the target, so open
// layers are painted first. The flush then brings all drawing into the image's memory.
Canvas::~Canvas() {
    while (!state_->layers.empty()) EndLayer();
    cairo_destroy(cr_);
    cairo_surface_flush(target_.surface());
    target_.MarkChanged();
}

// Replaces the content whatever the clip, the transform and the running alpha are. The SOURCE
// operator writes the colour with its alpha instead of blending, so a transparent colour really
// empties the target. Inside a layer only that layer's group is cleared.
void Canvas::Clear(const engine::Color& c) {
    cairo_save(cr_);
    cairo_reset_clip(cr_);
    cairo_identity_matrix(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a);
    cairo_paint(cr_);
    cairo_restore(cr_);
}

void Canvas::Save() {
    cairo_save(cr_);
    state_->saved.push_back(state_->alpha);
}

void Canvas::Restore() {
    // A Restore without its Save does nothing; passed on to Cairo, it would put the context into
    // an error state in which later drawing is ignored.
    if (state_->saved.empty()) return;
    cairo_restore(cr_);
    state_->alpha = state_->saved.back();
    state_->saved.pop_back();
}

void Canvas::Translate(float x, float y) { cairo_translate(cr_, x, y); }
void Canvas::Scale(float sx, float sy) {
    // A zero scale would make the matrix singular; keep it just above.
    auto nz = [](float v) { return std::fabs(v) < 1e-6f ? (v < 0 ? -1e-6f : 1e-6f) : v; };
    cairo_scale(cr_, nz(sx), nz(sy));
}
void Canvas::Rotate(float degrees) { cairo_rotate(cr_, Radians(degrees)); }
void Canvas::RotateAbout(float degrees, engine::Vector2 pivot) {
    // The last call applies first to what is drawn: a point is shifted so that the pivot is the
    // origin, turned, and shifted back.
    cairo_translate(cr_, pivot.x, pivot.y);
    cairo_rotate(cr_, Radians(degrees));
    cairo_translate(cr_, -pivot.x, -pivot.y);
}
// Goes back to plain target pixels, not to the transform of the last Save.
void Canvas::ResetTransform() { cairo_identity_matrix(cr_); }

// Multiplies and so can only lower the value: 0.5 twice gives 0.25. Call Save before it to get the
// former value back with Restore.
void Canvas::SetAlpha(float alpha) { state_->alpha *= std::clamp(alpha, 0.f, 1.f); }
float Canvas::alpha() const { return state_->alpha; }

// Cuts the present clip further and cannot widen it again, so it belongs between Save and Restore.
// A negative size counts as 0, which hides everything drawn afterwards.
void Canvas::ClipRect(const engine::Rect& r) {
    cairo_rectangle(cr_, r.x, r.y, std::max(0.f, r.width), std::max(0.f, r.height));
    cairo_clip(cr_);
}

// Compares with the bounding box of the clip in the current coordinates, so under a rotation or a
// round clip it may answer true for something hidden. A rect that only touches the edge counts as
// not visible.
bool Canvas::IsVisible(const engine::Rect& r) const {
    double x0, y0, x1, y1;
    cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
    if (x1 <= x0 || y1 <= y0) return false;
    return r.x < x1 && r.y < y1 && r.x + r.width > x0 && r.y + r.height > y0;
}

// Sends the drawing up to EndLayer into a group, so that overlapping shapes fade as one picture
// instead of showing through each other. The running alpha is put aside and starts again at 1;
// otherwise it would count once for each shape and again for the group.
void Canvas::BeginLayer(float alpha, bool grayed) {
    state_->layers.push_back({std::clamp(alpha, 0.f, 1.f), grayed, state_->alpha});
    cairo_push_group(cr_);
    state_->alpha = 1;
}

// Paints the innermost group onto what lies below it, with the layer's alpha times the outer one:
// 0.5 inside 0.8 gives 0.4. Without an open layer it does nothing.
void Canvas::EndLayer() {
    if (state_->layers.empty()) return;
    Layer layer = state_->layers.back();
    state_->layers.pop_back();
    // Popping also brings back Cairo's state from before BeginLayer, so transforms and clips set
    // inside the layer end here.
    cairo_pattern_t* group = cairo_pop_group(cr_);
    if (layer.grayed) {
        cairo_surface_t* s = nullptr;
        // Greyed before it is painted, so what lies below the layer keeps its colours.
        if (cairo_pattern_get_surface(group, &s) == CAIRO_STATUS_SUCCESS) Grey(s);
    }
    state_->alpha = layer.outerAlpha;
    cairo_set_source(cr_, group);
    cairo_paint_with_alpha(cr_, layer.alpha * state_->alpha);
    cairo_pattern_destroy(group);
}

namespace {
// Cairo takes these colours unpremultiplied, so the running alpha goes into the alpha channel
// alone.
void Source(cairo_t* cr, const engine::Color& c, float alpha) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * alpha); }
}  // namespace

void Canvas::FillRect(const engine::Rect& r, const engine::Color& c) {
    Source(cr_, c, state_->alpha);
    cairo_rectangle(cr_, r.x, r.y, r.width, r.height);
    cairo_fill(cr_);
}

void Canvas::StrokeRect(const engine::Rect& r, const engine::Color& c, float lineWidth) {
    Source(cr_, c, state_->alpha);
    cairo_set_line_width(cr_, lineWidth);
    // A stroke lies half on each side of its path, so the path moves in by half the width to stay
    // inside the box: at width 2, a box from 0 to 100 is traced from 1 to 99.
    cairo_rectangle(cr_, r.x + lineWidth / 2, r.y + lineWidth / 2, r.width - lineWidth, r.height - lineWidth);
    cairo_stroke(cr_);
}

void Canvas::FillRoundedRect(const engine::Rect& r, float radius, const engine::Color& c) {
    Source(cr_, c, state_->alpha);
    RoundedPath(cr_, r, radius);
    cairo_fill(cr_);
}

void Canvas::StrokeRoundedRect(const engine::Rect& r, float radius, const engine::Color& c, float lineWidth) {
    Source(cr_, c, state_->alpha);
    cairo_set_line_width(cr_, lineWidth);
    float h = lineWidth / 2;
    // The radius shrinks with the inset, so the outer edge of the line keeps the radius asked for;
    // a radius below half the line width gives a square path.
    RoundedPath(cr_, {r.x + h, r.y + h, r.width - lineWidth, r.height - lineWidth}, radius - h);
    cairo_stroke(cr_);
}

void Canvas::FillEllipse(const engine::Rect& r, const engine::Color& c) {
    // A size of 0 would make the scale below singular.
    if (r.width <= 0 || r.height <= 0) return;
    Source(cr_, c, state_->alpha);
    cairo_save(cr_);
    cairo_translate(cr_, r.x + r.width / 2, r.y + r.height / 2);
    cairo_scale(cr_, r.width / 2, r.height / 2);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * kPi);
    // The path is not part of the saved state, so the circle traced under the scale remains as an
    // ellipse after this restore.
    cairo_restore(cr_);
    cairo_fill(cr_);
}

void Canvas::StrokeEllipse(const engine::Rect& r, const engine::Color& c, float lineWidth) {
    float w = r.width - lineWidth, h = r.height - lineWidth;
    // A line as wide as the box leaves no hole in the middle, so the ellipse is filled instead; a
    // line width of 0 or less also ends up here.
    if (w <= 0 || h <= 0 || lineWidth <= 0) return FillEllipse(r, c);
    Source(cr_, c, state_->alpha);
    cairo_save(cr_);
    cairo_translate(cr_, r.x + r.width / 2, r.y + r.height / 2);
    cairo_scale(cr_, w / 2, h / 2);
    cairo_new_path(cr_);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * kPi);
    cairo_restore(cr_);  // the line keeps its width whatever the ellipse's shape
    cairo_set_line_width(cr_, lineWidth);
    cairo_stroke(cr_);
}

void Canvas::DrawLine(engine::Vector2 a, engine::Vector2 b, const engine::Color& c, float lineWidth) {
    Source(cr_, c, state_->alpha);
    cairo_set_line_width(cr_, lineWidth);
    cairo_move_to(cr_, a.x, a.y);
    cairo_line_to(cr_, b.x, b.y);
    cairo_stroke(cr_);
}

void Canvas::FillPolygon(std::span<const engine::Vector2> points, const engine::Color& c) {
    if (points.size() < 3) return;
    Source(cr_, c, state_->alpha);
    PolyPath(cr_, points, true);
    cairo_fill(cr_);
}

void Canvas::StrokePolygon(std::span<const engine::Vector2> points, const engine::Color& c, float lineWidth,
                           bool closed) {
    if (points.size() < 2) return;
    Source(cr_, c, state_->alpha);
    cairo_set_line_width(cr_, lineWidth);
    PolyPath(cr_, points, closed);
    cairo_stroke(cr_);
}

void Canvas::FillTriangles(std::span<const engine::Vector2> v, std::span<const int> idx, const engine::Color& c) {
    Source(cr_, c, state_->alpha);
    FillTriangleUnion(cr_, v, idx);
}

void Canvas::DrawMesh(std::span<const engine::Vector2> pts, std::span<const engine::Vector2> uv,
                      std::span<const int> idx, const MeshPaint& paint) {
    // Each textured triangle's corners fix one affine map between the texture and the target, and
    // Cairo fills the triangle through it. Neighbouring triangles in the index list with the same
    // map are gathered in one path, which flush paints.
    float alpha = state_->alpha;
    if (alpha <= 0 || paint.color.a <= 0) return;
    auto valid = [&](int i) { return i >= 0 && size_t(i) < pts.size(); };
    cairo_save(cr_);
    if (paint.additive) cairo_set_operator(cr_, CAIRO_OPERATOR_ADD);
    // With fewer texture coordinates than points the mesh is drawn in its plain colour, because
    // texel reads uv by point index.
    bool textured = paint.texture && uv.size() >= pts.size();
    if (!textured) {
        cairo_set_source_rgba(cr_, paint.color.r, paint.color.g, paint.color.b, paint.color.a * alpha);
        FillTriangleUnion(cr_, pts, idx);
        cairo_restore(cr_);
        return;
    }
    const Image& tex = *paint.texture;
    double tw = tex.width(), th = tex.height();
    auto texel = [&](int i) {
        double u = uv[i].x * paint.uvScale.x + paint.uvOffset.x;
        double v = uv[i].y * paint.uvScale.y + paint.uvOffset.y;
        // V counts up from the bottom of the picture while its rows count down from the top: v =
        // 0.25 in a picture 100 high is row 75.
        return std::pair{u * tw, (1 - v) * th};
    };
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tex.TintedSurface(paint.color));
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
    // Triangles that share one texture mapping (the two halves of a quad) are filled as one
    // path, so no seam shows between them.
    cairo_matrix_t current{};
    bool open = false;
    // Paints the gathered path with the map in current. A fill takes no alpha, so a partial one
    // goes through a clip and a paint; the save around them keeps that clip from limiting the next
    // batch.
    auto flush = [&] {
        if (!open) return;
        cairo_pattern_set_matrix(pattern, &current);
        cairo_set_source(cr_, pattern);
        if (alpha >= 1) {
            cairo_fill(cr_);
        } else {
            cairo_save(cr_);
            cairo_clip(cr_);
            cairo_paint_with_alpha(cr_, alpha);
            cairo_restore(cr_);
        }
        open = false;
    };
    // Uses a tolerance because the halves of a quad reach the same map from different corners and
    // differ by rounding. The offsets are in texels and get a wider one.
    auto same = [](const cairo_matrix_t& a, const cairo_matrix_t& b) {
        const double e = 1e-6;
        return std::fabs(a.xx - b.xx) < e && std::fabs(a.yx - b.yx) < e && std::fabs(a.xy - b.xy) < e &&
               std::fabs(a.yy - b.yy) < e && std::fabs(a.x0 - b.x0) < 1e-3 && std::fabs(a.y0 - b.y0) < 1e-3;
    };
    for (size_t i = 0; i + 2 < idx.size(); i += 3) {
        int i0 = idx[i], i1 = idx[i + 1], i2 = idx[i + 2];
        if (!valid(i0) || !valid(i1) || !valid(i2)) continue;
        auto [u0, v0] = texel(i0);
        auto [u1, v1] = texel(i1);
        auto [u2, v2] = texel(i2);
        // The texel-to-pixel map of this triangle, inverted into Cairo's pixel-to-texel matrix.
        cairo_matrix_t toTexel;
        cairo_matrix_t toPixel;
        cairo_matrix_init(&toPixel, 0, 0, 0, 0, 0, 0);
        double du1 = u1 - u0, dv1 = v1 - v0, du2 = u2 - u0, dv2 = v2 - v0;
        double det = du1 * dv2 - du2 * dv1;
        // Texture corners on one line fix no map, so such a triangle is left out.
        if (std::fabs(det) < 1e-12) continue;
        double px1 = pts[i1].x - pts[i0].x, py1 = pts[i1].y - pts[i0].y;
        double px2 = pts[i2].x - pts[i0].x, py2 = pts[i2].y - pts[i0].y;
        // [px1 px2; py1 py2] = M [du1 du2; dv1 dv2]  =>  M = P * T^-1
        double ia = dv2 / det, ib = -du2 / det, ic = -dv1 / det, id = du1 / det;
        // Texels (0,0), (64,0), (0,64) on pixels (10,10), (138,10), (10,138) give det = 4096, xx =
        // yy = 2, xy = yx = 0 and offsets of 10: each texel covers two pixels.
        toPixel.xx = px1 * ia + px2 * ic;
        toPixel.xy = px1 * ib + px2 * id;
        toPixel.yx = py1 * ia + py2 * ic;
        toPixel.yy = py1 * ib + py2 * id;
        toPixel.x0 = pts[i0].x - (toPixel.xx * u0 + toPixel.xy * v0);
        toPixel.y0 = pts[i0].y - (toPixel.yx * u0 + toPixel.yy * v0);
        toTexel = toPixel;
        // A triangle that is flat in the target cannot be inverted and is left out too.
        if (cairo_matrix_invert(&toTexel) != CAIRO_STATUS_SUCCESS) continue;
        // The open path belongs to the old map, so it has to be painted before current changes.
        if (open && !same(toTexel, current)) flush();
        current = toTexel;
        open = true;
        cairo_move_to(cr_, pts[i0].x, pts[i0].y);
        cairo_line_to(cr_, pts[i1].x, pts[i1].y);
        cairo_line_to(cr_, pts[i2].x, pts[i2].y);
        cairo_close_path(cr_);
    }
    // No further triangle follows to trigger the last batch.
    flush();
    cairo_pattern_destroy(pattern);
    cairo_restore(cr_);
}

void Canvas::DrawPlaceholder(const engine::Rect& d) {
    FillRect(d, {1, 0, 1, 1});
    engine::Color dark{0.25f, 0, 0.25f, 1};
    StrokeRect(d, dark, 2);
    DrawLine({d.x, d.y}, {d.x + d.width, d.y + d.height}, dark, 2);
    DrawLine({d.x + d.width, d.y}, {d.x, d.y + d.height}, dark, 2);
}

void Canvas::DrawImage(const Image* image, const engine::Rect& source, const engine::Rect& dest,
                       const ImagePaint& paint, std::string_view name) {
    if (!image) {
        // Shared by all canvases, so each missing name is logged once in a run and not at each
        // frame; unnamed images share one entry.
        static std::set<std::string, std::less<>> reported;
        if (reported.find(name) == reported.end()) {
            reported.emplace(name);
            engine::Log::Warning("render: image " +
                                 (name.empty() ? std::string("(unnamed)") : "\"" + std::string(name) + "\"") +
                                 " is missing; drawing a placeholder");
        }
        DrawPlaceholder(dest);
        return;
    }
    if (dest.width <= 0 || dest.height <= 0) return;
    float alpha = std::clamp(paint.alpha, 0.f, 1.f) * state_->alpha;
    if (alpha <= 0 || paint.tint.a <= 0) return;
    engine::Rect src = source;
    // An empty source means the whole picture, which the shorter overload below relies on.
    if (src.width <= 0 || src.height <= 0) src = {0, 0, float(image->width()), float(image->height())};

    cairo_save(cr_);
    if (!ClipFill(cr_, dest, paint)) {
        cairo_restore(cr_);
        return;
    }
    cairo_surface_t* surface = image->TintedSurface(paint.tint);
    cairo_filter_t filter = paint.smooth ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST;
    if (!paint.slice9.empty()) {
        DrawSliced(cr_, surface, src, paint.slice9, dest, alpha, filter);
    } else {
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
        cairo_matrix_t m;
        // Cairo repeats or pads an entire surface, not a part of it, so only a whole picture can
        // be tiled; a part is stretched even when tiled is set.
        bool whole = src.x == 0 && src.y == 0 && src.width == image->width() && src.height == image->height();
        if (paint.tiled && whole) {
            // One picture pixel per unit, repeated from the destination's corner.
            cairo_matrix_init_translate(&m, -dest.x, -dest.y);
            cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
        } else {
            // Maps target pixels to picture pixels. For a source at x 32, 16 wide, drawn at x 100,
            // 64 wide, the right edge 164 gives (164 - 100) * 0.25 + 32 = 48.
            cairo_matrix_init_translate(&m, src.x, src.y);
            cairo_matrix_scale(&m, src.width / dest.width, src.height / dest.height);
            cairo_matrix_translate(&m, -dest.x, -dest.y);
            // Padding keeps the smooth filter from mixing transparency into the borders of a whole
            // picture.
            cairo_pattern_set_extend(pattern, whole ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
        }
        cairo_pattern_set_matrix(pattern, &m);
        cairo_pattern_set_filter(pattern, filter);
        cairo_set_source(cr_, pattern);
        cairo_rectangle(cr_, dest.x, dest.y, dest.width, dest.height);
        if (alpha >= 1) {
            cairo_fill(cr_);
        } else {
            cairo_clip(cr_);
            cairo_paint_with_alpha(cr_, alpha);
        }
        cairo_pattern_destroy(pattern);
    }
    cairo_restore(cr_);
}

void Canvas::DrawImage(const Image& image, const engine::Rect& dest, const ImagePaint& paint) {
    DrawImage(&image, {}, dest, paint);
}

void Canvas::DrawText(std::string_view text, const engine::Rect& box, const TextStyle& style) {
    TextLayout layout;
    // The box width limits the lines only when the style wraps and is not single-line; otherwise 0
    // is passed. The layout is built anew at each call.
    layout.Set(text, style, style.wrap && !style.singleLine ? box.width : 0);
    layout.Draw(*this, box);
}

}  // namespace vandra::render
