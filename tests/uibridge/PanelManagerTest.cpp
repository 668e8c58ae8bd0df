// Closing panels as scripts do, with the modules' clean-up run before the objects go.
#include <gtest/gtest.h>

#include <string>

#include "engine/Runtime.h"
#include "framework/LuaManager.h"
#include "script/Bind.h"
#include "uibridge/PanelManager.h"
#include "uibridge/bindings.h"

namespace {

vandra::engine::SceneObject* g_camera = nullptr;

void PanelProbe(vandra::script::Host& host) {
    // Whether the panel object is still found under the camera (from inside OnDestroy).
    host.Table("Probe").Function(
        "Has", [](const std::string& name) { return g_camera && g_camera->FindChild(name) != nullptr; });
}

class PanelManagerTest : public ::testing::Test {
protected:
    vandra::engine::Runtime rt;
    vandra::engine::SceneObject* managers = nullptr;
    vandra::uibridge::PanelManager* panels = nullptr;

    void SetUp() override {
        static bool once = [] {
            vandra::script::Host::AddBinder(&vandra::uibridge::registerUibridgeBindings);
            vandra::script::Host::AddBinder(&PanelProbe);
            return true;
        }();
        (void)once;
        managers = &rt.CreateObject("GameManager");
        managers->AddComponent<vandra::framework::LuaManager>();
        panels = &managers->AddComponent<vandra::uibridge::PanelManager>();
        g_camera = nullptr;
    }
    void TearDown() override { g_camera = nullptr; }
    vandra::script::Host& Lua() { return *vandra::framework::LuaManager::mInst->host(); }
    void Run(const std::string& code) { Lua().DoString(code, "=test"); }
    std::string ErrorOf(const std::string& code) {
        try {
            Run(code);
        } catch (const vandra::script::Error& e) {
            return e.message();
        }
        return "";
    }
    double Num(const std::string& expr) {
        Run("__v = " + expr);
        return Lua().GetGlobal("__v").AsNumber();
    }
    std::string Str(const std::string& expr) {
        Run("__v = " + expr);
        return Lua().GetGlobal("__v").AsString();
    }
    vandra::engine::SceneObject& Camera() {
        auto& cam = rt.CreateObject("UICamera");
        cam.tag = "GuiCamera";
        g_camera = &cam;
        return cam;
    }
};

TEST_F(PanelManagerTest, ConstantsAndParentAsScriptsSeeThem) {
    EXPECT_EQ(Str("Vandra.PanelManager.LAYER_MASK_NAME"), "Mask");
    EXPECT_EQ(Str("Vandra.PanelManager.LAYER_DIALOG_NAME"), "Dialog");
    EXPECT_EQ(Str("Vandra.PanelManager.LAYER_EFFECT_NAME"), "Effect");
    EXPECT_EQ(Str("Vandra.PanelManager.mInst.SHADE_NAME"), "Shade");
    // No camera yet: no parent, and the lookup is repeated until one exists.
    Run("p1 = Vandra.PanelManager.mInst.Parent");
    EXPECT_TRUE(Lua().GetGlobal("p1").isNil());
    Camera();
    EXPECT_EQ(Str("Vandra.PanelManager.mInst.Parent.name"), "UICamera");
    // Constants are read-only.
    EXPECT_NE(ErrorOf("Vandra.PanelManager.LAYER_MASK_NAME = 'x'"), "");
}

TEST_F(PanelManagerTest, CloseRunsTheModulesOnDestroyBeforeTheObjectGoes) {
    auto& bag = rt.CreateObject("BagPanel", &Camera());
    Run(R"(
        calls, sawPanel = 0, nil
        BagPanel = {}
        function BagPanel.OnDestroy() calls = calls + 1; sawPanel = Probe.Has("BagPanel") end
    )");
    auto keep = bag.shared_from_this();
    // Twice in one frame: the object is destroyed only at the end of the frame, so both
    // calls find it and the module runs twice.
    Run("Vandra.PanelManager.mInst:ClosePanel('Bag') Vandra.PanelManager.mInst:ClosePanel('Bag')");
    EXPECT_EQ(Num("calls"), 2);
    EXPECT_EQ(Lua().GetGlobal("sawPanel").AsBool(), true);
    EXPECT_FALSE(bag.destroyed());
    rt.Tick(1.0 / 60);
    EXPECT_TRUE(keep->destroyed());
    // Gone now: a later close finds nothing and calls nothing.
    Run("Vandra.PanelManager.mInst:ClosePanel('Bag')");
    EXPECT_EQ(Num("calls"), 2);
}

TEST_F(PanelManagerTest, CloseWithoutModuleOrWithoutChildOrFailingModule) {
    auto& cam = Camera();
    auto shop = rt.CreateObject("ShopPanel", &cam).shared_from_this();
    auto mail = rt.CreateObject("MailPanel", &cam).shared_from_this();
    Run("MailPanel = { OnDestroy = function() error('mail is busy') end }");
    // No module: the close goes on. No such child: nothing.
    Run("Vandra.PanelManager.mInst:ClosePanel('Shop') Vandra.PanelManager.mInst:ClosePanel('Nope')");
    // A script error in OnDestroy reaches the caller and ends the close: the object stays.
    EXPECT_NE(ErrorOf("Vandra.PanelManager.mInst:ClosePanel('Mail')").find("mail is busy"), std::string::npos);
    rt.Tick(1.0 / 60);
    EXPECT_TRUE(shop->destroyed());
    EXPECT_FALSE(mail->destroyed());
}

TEST_F(PanelManagerTest, WithoutGuiCameraCreateAndCloseFailCloseAllDoesNothing) {
    rt.CreateObject("BagPanel");
    // The member is named once, in front of the reason.
    std::string closeError = ErrorOf("Vandra.PanelManager.mInst:ClosePanel('Bag')");
    EXPECT_NE(closeError.find("ClosePanel: no scene object tagged \"GuiCamera\""), std::string::npos) << closeError;
    EXPECT_EQ(closeError.find("ClosePanel"), closeError.rfind("ClosePanel")) << closeError;
    EXPECT_NE(ErrorOf("Vandra.PanelManager.mInst:CreatePanel('Bag', function() end)").find("GuiCamera"),
              std::string::npos);
    EXPECT_EQ(ErrorOf("Vandra.PanelManager.mInst:CloseAllPanel()"), "");
    // Argument checks name the member.
    EXPECT_NE(ErrorOf("Vandra.PanelManager.mInst:ClosePanel({})").find("ClosePanel"), std::string::npos);
}

TEST_F(PanelManagerTest, CreatePanelMakesNothingAndNeverCalls) {
    auto& cam = Camera();
    Run("called = false; Vandra.PanelManager.mInst:CreatePanel('Bag', function() called = true end)");
    rt.Tick(1.0 / 60);
    EXPECT_FALSE(Lua().GetGlobal("called").AsBool());
    EXPECT_TRUE(cam.children().empty());
    // Nothing registers panels, so closing them all finds nothing.
    Run("Vandra.PanelManager.mInst:CloseAllPanel()");
    EXPECT_EQ(panels->openCount(), 0);
}

}  // namespace
