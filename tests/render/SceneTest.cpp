#include <gtest/gtest.h>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/Template.h"
#include "render/Camera.h"
#include "render/FrameBuffer.h"
#include "render/MeshFilter.h"
#include "render/RenderKinds.h"
#include "render/Renderer.h"
#include "render/SceneRenderer.h"
#include "render/Textures.h"
#include "render/TrailRenderer.h"

using vandra::render::Rgba8;

namespace {

const Rgba8 kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255};

// An 8x8 texture, one colour per 4x4 quadrant (row 0 is the top).
std::shared_ptr<vandra::render::Image> Quadrants() {
    auto image = vandra::render::Image::Create(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) image->SetPixel(x, y, y < 4 ? (x < 4 ? kRed : kGreen) : (x < 4 ? kBlue : kWhite));
    return image;
}

struct Scene : testing::Test {
    vandra::engine::Runtime runtime;
    Scene() {
        runtime.GetScreen() = {40, 40};
        vandra::render::RegisterRenderKinds();
    }
    vandra::render::Camera& AddCamera(const char* name, vandra::engine::Color background, float size = 1) {
        auto& cam = runtime.CreateObject(name).AddComponent<vandra::render::Camera>();
        cam.backgroundColor = background;
        cam.orthographicSize = size;
        return cam;
    }
    // A quad filling a 2x2 area of world units around `at`.
    vandra::engine::SceneObject& AddQuad(vandra::engine::Vector3 at, std::shared_ptr<vandra::render::Image> texture) {
        auto& o = runtime.CreateObject("quad");
        o.localPosition = at;
        o.localScale = {2, 2, 1};
        o.AddComponent<vandra::render::MeshFilter>().mesh =
            std::make_shared<vandra::render::Mesh>(vandra::render::Mesh::Quad());
        auto& r = o.AddComponent<vandra::render::MeshRenderer>();
        r.material()->mainTexture = std::move(texture);
        return o;
    }
    const vandra::render::Image& Frame() { return vandra::render::FrameBuffer::Of(runtime).image(); }
};

}  // namespace

TEST_F(Scene, ACameraShowsATexturedQuadTheRightWayUp) {
    AddCamera("cam", {0, 0, 0, 1});
    auto& quad = AddQuad({0, 0, 0}, Quadrants());
    runtime.Tick(1.0 / 60);
    // The quad fills the whole view (size 1 = half-height of 1 unit, the quad is 2 units).
    EXPECT_EQ(Frame().GetPixel(5, 5), kRed);
    EXPECT_EQ(Frame().GetPixel(35, 5), kGreen);
    EXPECT_EQ(Frame().GetPixel(5, 35), kBlue);
    EXPECT_EQ(Frame().GetPixel(35, 35), kWhite);

    // Half a texture of offset to the right: the texture repeats, so the left half shows green.
    quad.GetComponent<vandra::render::MeshRenderer>()->material()->mainTextureOffset = {0.5f, 0};
    runtime.Tick(1.0 / 60);
    EXPECT_EQ(Frame().GetPixel(5, 5), kGreen);
    EXPECT_EQ(Frame().GetPixel(35, 5), kRed);

    // Moved off to the right, and half the size: the background shows where it was.
    quad.localPosition = {0.5f, 0, 0};
    quad.localScale = {1, 1, 1};
    runtime.Tick(1.0 / 60);
    EXPECT_EQ(Frame().GetPixel(5, 20), (Rgba8{0, 0, 0, 255}));
    EXPECT_EQ(Frame().GetPixel(30, 20).a, 255);
    EXPECT_NE(Frame().GetPixel(30, 20), (Rgba8{0, 0, 0, 255}));
}

TEST_F(Scene, CamerasDrawInDepthOrderIntoTheirViewports) {
    auto& left = AddCamera("left", {1, 0, 0, 1});
    auto& right = AddCamera("right", {0, 0, 1, 1});
    left.rect = {0, 0, 0.5f, 1};
    right.rect = {0.5f, 0, 0.5f, 1};
    auto& top = AddCamera("top", {0, 1, 0, 1});
    top.rect = {0, 0.5f, 1, 0.5f};  // viewports count from the bottom: this is the top half
    top.depth = 1;
    runtime.Tick(1.0 / 60);
    EXPECT_EQ(Frame().GetPixel(5, 5), kGreen);
    EXPECT_EQ(Frame().GetPixel(35, 5), kGreen);
    EXPECT_EQ(Frame().GetPixel(5, 35), kRed);
    EXPECT_EQ(Frame().GetPixel(35, 35), kBlue);

    top.depth = -1;  // now drawn first, and covered by the other two
    runtime.Tick(1.0 / 60);
    EXPECT_EQ(Frame().GetPixel(5, 5), kRed);
}

TEST_F(Scene, TargetsAreDrawnOffScreenAndReadBackThroughTheActiveTarget) {
    auto& cam = AddCamera("cam", {1, 1, 1, 1});
    auto target = std::make_shared<vandra::render::RenderTarget>(8, 6, 24);
    cam.targetTexture = target;
    AddQuad({0, 0, 0}, nullptr).GetComponent<vandra::render::MeshRenderer>()->material()->color = {0, 0, 1, 0.5f};
    runtime.Tick(1.0 / 60);
    auto& scene = vandra::render::SceneRenderer::Of(runtime);
    scene.activeTarget = target;
    auto read = scene.ReadPixels();
    ASSERT_EQ(read->width(), 8);
    Rgba8 mixed = read->GetPixel(4, 3);  // half blue over white
    EXPECT_NEAR(mixed.r, 127, 2);
    EXPECT_EQ(mixed.b, 255);
    EXPECT_EQ(mixed.a, 255);
    scene.activeTarget = nullptr;
    EXPECT_EQ(scene.ReadPixels()->width(), 40);                  // the screen
    EXPECT_EQ(Frame().GetPixel(20, 20), (Rgba8{0, 0, 0, 255}));  // the camera did not draw there
}

TEST_F(Scene, ATrailLeavesARibbonAsWideAsItsWidths) {
    AddCamera("cam", {0, 0, 0, 1}, 10);  // 2 pixels per unit
    auto& mover = runtime.CreateObject("mover");
    auto& trail = mover.AddComponent<vandra::render::TrailRenderer>();
    trail.time = 10;
    trail.startWidth = trail.endWidth = 4;  // 8 pixels
    trail.trailColor = {1, 0, 0, 1};
    for (int i = 0; i <= 10; ++i) {
        mover.localPosition = {-8.f + i, 0, 0};
        runtime.Tick(0.1);
    }
    EXPECT_GE(trail.pointCount(), 10u);
    // From x = -8 to 2 units along y = 0: pixels 4..24 across, 16..24 down.
    EXPECT_EQ(Frame().GetPixel(10, 20), kRed);
    EXPECT_EQ(Frame().GetPixel(10, 17), kRed);
    EXPECT_EQ(Frame().GetPixel(10, 13), (Rgba8{0, 0, 0, 255}));
    EXPECT_EQ(Frame().GetPixel(30, 20), (Rgba8{0, 0, 0, 255}));
}

TEST_F(Scene, RenderersComeFromTemplatesWithTheirFields) {
    vandra::render::Textures::Of(runtime).Add("quads", Quadrants());
    auto t = vandra::engine::Template::Parse(R"({"name": "fx", "scale": [2, 2, 1], "components": [
        {"kind": "MeshFilter", "fields": {"mesh": "Quad"}},
        {"kind": "MeshRenderer", "fields": {"texture": "quads", "tintColor": [1, 0, 0, 1], "textureOffset": [0.5, 0]}}]})",
                                             "test");
    auto& fx = runtime.Instantiate(*t);
    AddCamera("cam", {0, 0, 0, 1});
    runtime.Tick(1.0 / 60);
    // Green and white tinted red, shifted by half: top-left shows green * red = black.
    EXPECT_EQ(Frame().GetPixel(5, 5), (Rgba8{0, 0, 0, 255}));
    EXPECT_EQ(Frame().GetPixel(5, 35), kRed);  // white * red
    auto m = fx.GetComponent<vandra::render::MeshRenderer>()->sharedMaterial();
    EXPECT_TRUE(m->HasColor("_TintColor"));

    // A texture that is not there draws a placeholder and says so once.
    vandra::engine::LogCapture log;
    auto missing = vandra::engine::Template::Parse(R"({"name": "fx2", "components": [
        {"kind": "MeshFilter", "fields": {"mesh": "Quad"}},
        {"kind": "MeshRenderer", "fields": {"texture": "nowhere"}}]})",
                                                   "test");
    runtime.Instantiate(*missing);
    EXPECT_EQ(log.Count("nowhere"), 1u);
    runtime.Tick(1.0 / 60);
    runtime.Tick(1.0 / 60);
    EXPECT_EQ(log.Count("nowhere"), 1u);
}

TEST_F(Scene, WithoutCamerasAnUnchangedFrameStillDrawsNothing) {
    auto& fb = vandra::render::FrameBuffer::Of(runtime);
    runtime.Tick(1.0 / 60);
    runtime.Tick(1.0 / 60);
    EXPECT_EQ(fb.framesDrawn, 1u);
    AddCamera("cam", {0, 0, 0, 1});
    runtime.Tick(1.0 / 60);
    runtime.Tick(1.0 / 60);
    EXPECT_EQ(fb.framesDrawn, 3u);  // a live scene is drawn every frame
}

TEST_F(Scene, AnObjectTreeDrawsOntoACanvasInPixelsWithYUp) {
    auto& chart = runtime.CreateObject("chart");
    auto& image = runtime.CreateObject("Image", &chart);
    image.localPosition = {10, -5, 0};
    auto mesh = std::make_shared<vandra::render::Mesh>();
    mesh->vertices = {{0, 0, 0}, {8, 0, 0}, {0, 8, 0}};  // a right triangle pointing up
    mesh->triangles = {0, 1, 2};
    image.AddComponent<vandra::render::MeshFilter>().mesh = mesh;
    image.AddComponent<vandra::render::MeshRenderer>().material()->color = {0, 1, 0, 1};
    auto canvasImage = vandra::render::Image::Create(40, 40);
    {
        vandra::render::Canvas canvas(*canvasImage);
        canvas.Translate(0, 20);
        vandra::render::DrawObjectTree(canvas, chart);
    }
    // The triangle's corner sits at (10, 20 + 5) and it rises to y = 17.
    EXPECT_EQ(canvasImage->GetPixel(11, 24), kGreen);
    EXPECT_EQ(canvasImage->GetPixel(11, 19), kGreen);
    EXPECT_EQ(canvasImage->GetPixel(11, 27), (Rgba8{}));
    EXPECT_EQ(canvasImage->GetPixel(17, 18), (Rgba8{}));
}

TEST_F(Scene, AskingForTheMainCameraBeforeAnyExistsDoesNotKeepLaterOnesOffScreen) {
    EXPECT_EQ(vandra::render::Camera::main(runtime), nullptr);
    auto& cam = AddCamera("cam", {0, 0, 1, 1});
    cam.gameObject().tag = "MainCamera";
    runtime.Tick(1.0 / 60);
    EXPECT_EQ(vandra::render::Camera::main(runtime), &cam);
    EXPECT_EQ(Frame().GetPixel(20, 20), kBlue);
}
