#pragma once
// Immediate drawing into an Image with Cairo: shapes, images (source rectangle, alpha, tint,
// fill amount), text, clipping, transforms, layers with opacity and a grey look.
//
// Coordinates are pixels, x to the right and y down. Colours are engine::Color (0..1, straight
// alpha). Angles are degrees, clockwise on screen. Everything drawn is multiplied by the
// current opacity (SetAlpha, layers). Save/Restore (or Canvas::Scope) bracket changes of
// transform, clip and opacity.
#include <memory>
#include <span>
#include <string_view>

#include "engine/Math.h"
#include "render/Image.h"
#include "render/TextLayout.h"

typedef struct _cairo cairo_t;

namespace vandra::render {

// How an image is partly shown (an image's "fill amount"). Origins per method:
//   Horizontal: 0 left, 1 right.   Vertical: 0 top, 1 bottom.
//   Radial90:   0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right (the pie's centre).
//   Radial180:  0 top, 1 bottom, 2 left, 3 right (the edge the pie's centre sits on).
//   Radial360:  0 top, 1 bottom, 2 left, 3 right (where the sweep starts).
enum class FillMethod { None, Horizontal, Vertical, Radial90, Radial180, Radial360 };

// Edges of a picture, in its pixels (a nine-slice grid's insets).
struct Insets {
    float left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return left <= 0 && top <= 0 && right <= 0 && bottom <= 0; }
    bool operator==(const Insets&) const = default;
};

struct ImagePaint {
    float alpha = 1;
    engine::Color tint{1, 1, 1, 1};  // multiplies the image's colours
    FillMethod fill = FillMethod::None;
    int fillOrigin = 0;
    float fillAmount = 1;  // 0..1
    bool fillClockwise = true;
    bool smooth = true;  // bilinear filtering; false: nearest
    // Nine-slice: the corners keep their size, the edges stretch along one axis and the
    // centre along both (corners shrink in proportion when the destination is smaller
    // than they are). Applies to the source rectangle.
    Insets slice9;
    // Repeats the source at its own size from the destination's top-left instead of
    // stretching it (ignored with a nine-slice grid).
    bool tiled = false;
};

// How a textured mesh is painted: texture coordinates are 0..1 with the origin at the bottom
// left, shifted by `uvOffset` after scaling by `uvScale`, and repeat outside 0..1.
struct MeshPaint {
    const Image* texture = nullptr;   // null: plain colour
    engine::Color color{1, 1, 1, 1};  // multiplies the texture
    engine::Vector2 uvOffset{0, 0};
    engine::Vector2 uvScale{1, 1};
    bool additive = false;
};

class Canvas {
public:
    explicit Canvas(Image& target);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    Image& target() { return target_; }
    int width() const { return target_.width(); }
    int height() const { return target_.height(); }

    // Replaces every pixel (ignores transform, clip and opacity).
    void Clear(const engine::Color& color = {0, 0, 0, 0});

    // State.
    void Save();
    void Restore();
    struct Scope {
        explicit Scope(Canvas& c) : canvas(c) { c.Save(); }
        ~Scope() { canvas.Restore(); }
        Canvas& canvas;
    };
    void Translate(float x, float y);
    void Scale(float sx, float sy);
    void Rotate(float degrees);
    void RotateAbout(float degrees, engine::Vector2 pivot);
    void ResetTransform();
    // Multiplies the opacity of everything drawn until Restore.
    void SetAlpha(float alpha);
    float alpha() const;
    // Narrows the clip to a rectangle (in current coordinates) until Restore.
    void ClipRect(const engine::Rect& rect);
    // Whether the rectangle (current coordinates) can show anything inside the clip.
    bool IsVisible(const engine::Rect& rect) const;

    // Layers: what is drawn between BeginLayer and EndLayer is composed as one picture with
    // `alpha`, and shown in grey when `grayed` (a greyed-out UI object and its children).
    void BeginLayer(float alpha, bool grayed);
    void EndLayer();

    // Shapes.
    void FillRect(const engine::Rect& rect, const engine::Color& color);
    void StrokeRect(const engine::Rect& rect, const engine::Color& color, float lineWidth = 1);
    void FillRoundedRect(const engine::Rect& rect, float radius, const engine::Color& color);
    void StrokeRoundedRect(const engine::Rect& rect, float radius, const engine::Color& color, float lineWidth = 1);
    void FillEllipse(const engine::Rect& rect, const engine::Color& color);
    // The outline inside the rectangle, as StrokeRect draws a rectangle's.
    void StrokeEllipse(const engine::Rect& rect, const engine::Color& color, float lineWidth = 1);
    void DrawLine(engine::Vector2 from, engine::Vector2 to, const engine::Color& color, float lineWidth = 1);
    void FillPolygon(std::span<const engine::Vector2> points, const engine::Color& color);
    void StrokePolygon(std::span<const engine::Vector2> points, const engine::Color& color, float lineWidth = 1,
                       bool closed = true);
    // Triangles given by vertex indices (three per triangle), filled with one colour.
    void FillTriangles(std::span<const engine::Vector2> vertices, std::span<const int> indices,
                       const engine::Color& color);

    // Triangles (three indices each) at pixel positions `points`, textured through `uv`
    // (one per point; ignored without a texture).
    void DrawMesh(std::span<const engine::Vector2> points, std::span<const engine::Vector2> uv,
                  std::span<const int> indices, const MeshPaint& paint);

    // Images. `source` is a rectangle of the image in its pixels (width or height <= 0: the
    // whole image), drawn stretched into `dest`. A null image draws the missing-image
    // placeholder (magenta box with a cross) and logs once per `name`.
    void DrawImage(const Image* image, const engine::Rect& source, const engine::Rect& dest,
                   const ImagePaint& paint = {}, std::string_view name = {});
    void DrawImage(const Image& image, const engine::Rect& dest, const ImagePaint& paint = {});
    void DrawPlaceholder(const engine::Rect& dest);

    // Text in a box (see TextLayout for the style). For text drawn every frame, keep a
    // TextLayout and call its Draw.
    void DrawText(std::string_view text, const engine::Rect& box, const TextStyle& style);

    // The Cairo context (for the drawing layer's own parts).
    cairo_t* cairo() const { return cr_; }

private:
    Image& target_;
    cairo_t* cr_;
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace vandra::render
