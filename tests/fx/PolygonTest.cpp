/*
 * Checks the six-cornered chart that DrawPolygon builds as a mesh on the "Image" child of a given
 * object. The constructor looks up and places that child, and DrawGraphics turns six values into
 * corner positions. The tests read the mesh through the child's MeshFilter, drive the same class
 * from scripts, and finally show a copy of the chart on a UI graph. Parts that are absent are
 * expected as error lines in the log, not as crashes.
 */
#include <gtest/gtest.h>

#include "engine/Log.h"
#include "fx/DrawPolygon.h"
#include "fx/bindings.h"
#include "render/MeshFilter.h"
#include "render/Renderer.h"
#include "support/ScriptFixture.h"
#include "uibridge/bindings.h"
#include "render/FrameBuffer.h"
#include "ui/GGraph.h"
#include "ui/GRoot.h"

namespace {

class Polygon : public testsupport::ScriptFixture {
protected:
    // The flags leave out the child or only its MeshFilter, for the cases where the chart lacks a
    // part. The runtime owns the objects; the caller gets a reference.
    vandra::engine::SceneObject& Chart(bool withImage = true, bool withFilter = true) {
        auto& ui = runtime.CreateObject("radar");
        if (withImage) {
            auto& image = runtime.CreateObject("Image", &ui);
            if (withFilter) image.AddComponent<vandra::render::MeshFilter>();
        }
        return ui;
    }
};

void ExpectCorners(const vandra::render::Mesh& mesh, const std::vector<vandra::engine::Vector2>& corners) {
    // Six corners and then the fan's centre at index 6. A failed assert leaves this helper only,
    // before the indexing below could run past the vertices; the calling test goes on.
    ASSERT_EQ(mesh.vertices.size(), 7u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(mesh.vertices[i].x, corners[i].x, 1e-4) << i;
        EXPECT_NEAR(mesh.vertices[i].y, corners[i].y, 1e-4) << i;
        EXPECT_EQ(mesh.vertices[i].z, 0);
    }
    EXPECT_NEAR(mesh.vertices[6].x, -0.5f, 1e-6);
    EXPECT_NEAR(mesh.vertices[6].y, -0.6f, 1e-6);
    // Each triangle joins the centre with two neighbouring corners, and the last one closes the
    // ring from corner 5 back to 0.
    EXPECT_EQ(mesh.triangles, (std::vector<int>{6, 0, 1, 6, 1, 2, 6, 2, 3, 6, 3, 4, 6, 4, 5, 6, 5, 0}));
}

}  // namespace

TEST_F(Polygon, TheSixCornersForAllOnesAndAllZeros) {
    auto& ui = Chart();
    vandra::fx::DrawPolygon chart(&ui);
    auto* image = ui.FindChild("Image");
    EXPECT_EQ(image->localPosition, (vandra::engine::Vector3{16, -15, 0}));
    chart.DrawGraphics(1, 1, 1, 1, 1, 1);
    auto* filter = image->GetComponent<vandra::render::MeshFilter>();
    // With all values at 1 these are the full extents; every other drawing scales each corner by
    // its own value.
    ExpectCorners(*filter->mesh, {{0, 84}, {74, 46}, {74, -48}, {0, -86}, {-72, -46}, {-76, 44}});
    EXPECT_NEAR(chart.point2.x, 74, 1e-4);
    chart.DrawGraphics(0, 0, 0, 0, 0, 0);
    ExpectCorners(*filter->mesh, std::vector<vandra::engine::Vector2>(6, {0, 0}));
    // Values go in unclamped.
    chart.DrawGraphics(2, 0, 0, 0, 0, -1);
    // The first value scales corner 0, 84 * 2 = 168, and the sixth scales corner 5, where -76 * -1
    // = 76 lands on the opposite side.
    EXPECT_NEAR(filter->mesh->vertices[0].y, 168, 1e-4);
    EXPECT_NEAR(filter->mesh->vertices[5].x, 76, 1e-4);
}

TEST_F(Polygon, MissingPartsAreErrorLinesAndBuildNothing) {
    vandra::engine::LogCapture log;
    vandra::fx::DrawPolygon none(nullptr);
    EXPECT_TRUE(log.Contains(vandra::engine::LogLevel::Error, "_trans value error"));
    // A chart built on nothing can still be called: drawing reports the absent filter and returns.
    none.DrawGraphics(1, 1, 1, 1, 1, 1);
    EXPECT_TRUE(log.Contains(vandra::engine::LogLevel::Error, "meshFilter value null"));

    // The log is emptied between cases so that a line from an earlier one cannot satisfy a later
    // check.
    log.Clear();
    vandra::fx::DrawPolygon noChild(&Chart(false));
    EXPECT_TRUE(log.Contains(vandra::engine::LogLevel::Error, "tempTran value null"));

    log.Clear();
    auto& ui = Chart(true, true);
    vandra::fx::DrawPolygon gone(&ui);
    // The filter vanishes after the chart has been built on it, so drawing must notice that it is
    // gone and not write through an old pointer.
    runtime.DestroyImmediate(*ui.FindChild("Image")->GetComponent<vandra::render::MeshFilter>());
    gone.DrawGraphics(1, 1, 1, 1, 1, 1);
    EXPECT_TRUE(log.Contains(vandra::engine::LogLevel::Error, "meshFilter value null"));
}

TEST_F(Polygon, ScriptsMakeAndDrawIt) {
    // Both sets of bindings go in before the script runs, as it uses DrawPolygon by name.
    vandra::uibridge::registerUibridgeBindings(host);
    vandra::fx::registerFxBindings(host);
    auto& ui = Chart();
    vandra::engine::LogCapture log;
    Run(R"(
        local chart = DrawPolygon.New(GameObject.Find("radar"))
        chart:DrawGraphics(1, 1, 1, 1, 1, 1)
        DrawPolygon.New(nil)
    )");
    EXPECT_TRUE(log.Contains("_trans value error"));
    auto* filter = ui.FindChild("Image")->GetComponent<vandra::render::MeshFilter>();
    ASSERT_TRUE(filter->mesh);
    EXPECT_NEAR(filter->mesh->vertices[0].y, 84, 1e-4);
    // Two values where six are needed must raise a script error.
    EXPECT_NE(ErrorOf("DrawPolygon.New(GameObject.Find('radar')):DrawGraphics(1, 2)"), "");
}

TEST_F(Polygon, ACopyOfTheChartShowsTheSameMesh) {
    auto& ui = Chart();
    ui.FindChild("Image")->AddComponent<vandra::render::MeshRenderer>().material()->color = {0, 1, 0, 1};
    // The chart is a temporary and is gone after this statement; the mesh lives on in the filter,
    // from where the copy gets it.
    vandra::fx::DrawPolygon(&ui).DrawGraphics(1, 1, 1, 1, 1, 1);
    auto& copy = runtime.Instantiate(ui);
    auto* image = copy.FindChild("Image");
    ASSERT_TRUE(image);
    auto* filter = image->GetComponent<vandra::render::MeshFilter>();
    ASSERT_TRUE(filter && filter->mesh);
    EXPECT_NEAR(filter->mesh->vertices[0].y, 84, 1e-4);
    EXPECT_EQ(image->GetComponent<vandra::render::MeshRenderer>()->sharedMaterial()->color,
              (vandra::engine::Color{0, 1, 0, 1}));
}

TEST_F(Polygon, TheChartShowsOnAUiGraph) {
    // Screen and graph are both 200 by 200, so one chart unit is one pixel and the pixel positions
    // below can be worked out by hand.
    runtime.GetScreen() = {200, 200};
    vandra::render::FrameBuffer::Of(runtime);
    auto& root = vandra::ui::GRoot::inst();
    root.FollowScreen();
    auto graph = std::make_shared<vandra::ui::GGraph>();
    graph->SetSize(200, 200);
    root.AddChild(graph);
    auto& chart = Chart();
    chart.FindChild("Image")->AddComponent<vandra::render::MeshRenderer>().material()->color = {0, 1, 0, 1};
    vandra::fx::DrawPolygon(&chart).DrawGraphics(1, 1, 1, 1, 1, 1);
    graph->SetNativeObject(runtime.Instantiate(chart).shared_from_this());
    runtime.Tick(1.0 / 60);
    const auto& frame = vandra::render::FrameBuffer::Of(runtime).image();
    // The fan's centre sits at the graph's centre moved by the child's (16, -15), y up.
    EXPECT_EQ(frame.GetPixel(116, 115), (vandra::render::Rgba8{0, 255, 0, 255}));
    // Rows count downwards, so 70 towards the first corner means 115 - 70 = 45. The corner lies 84
    // away, which keeps this pixel inside.
    EXPECT_EQ(frame.GetPixel(116, 115 - 70), (vandra::render::Rgba8{0, 255, 0, 255}));  // towards the first corner
    EXPECT_EQ(frame.GetPixel(5, 5).g, 0);
}
