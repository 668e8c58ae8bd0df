// The facade's registry and properties as the game's scripts use them: ids, lookups,
// removal, and each operation's answer to a missing object or a wrong kind.
#include <gtest/gtest.h>

#include "UiFacadeFixture.h"
#include "ui/NTexture.h"
#include "ui/GImage.h"
#include "ui/GList.h"
#include "ui/GProgressBar.h"
#include "ui/GRoot.h"
#include "ui/GTextInput.h"
#include "uibridge/PackageManager.h"

using testsupport::UiFacadeFixture;

namespace {

// Drives the facade through Lua snippets and checks both what scripts get back and what the ui
// objects look like afterwards. SetUp creates a login view before each test, which takes object
// number 1, so the numbers expected later depend on the order in which a test asks for views and
// children. Ids are kept in Lua globals such as title and img, which stay set from one Run to the
// next within a test. ErrorOf gives an empty string when a call goes through, and Obj gives the ui
// object behind a global for checks in C++.
class PackageRegistryTest : public UiFacadeFixture {
protected:
    // The base SetUp has to run first, because the snippet needs pm and the Main package. The
    // child function reads the global login when it is called, so it searches the view created
    // here.
    void SetUp() override {
        UiFacadeFixture::SetUp();
        Run(R"(
            login = pm:CreateObject("Main", "Login")
            function child(name) return pm:GetFairyChildObject(login, name) end
        )");
    }
};

TEST_F(PackageRegistryTest, NumbersRunAcrossViewsAndChildrenKeepTheirIds) {
    Run(R"(
        bag = pm:CreateObject("Main", "Bag")
        login2 = pm:CreateObject("Main", "Login")
    )");
    EXPECT_EQ(Str("login"), "Main#Login/1");
    EXPECT_EQ(Str("bag"), "Main#Bag/2");
    EXPECT_EQ(Str("login2"), "Main#Login/3");
    // A view fills the root and follows its size.
    EXPECT_EQ(Num("pm:GetFairyWidth(login)"), vandra::ui::GRoot::inst().width());
    vandra::ui::GRoot::inst().SetSize(800, 1400);
    EXPECT_EQ(Num("pm:GetFairyWidth(login)"), 800);

    // A child is registered under the view key of the object it was found through, once.
    EXPECT_EQ(Str("child('title')"), "Main#Login/4");
    EXPECT_EQ(Str("child('title')"), "Main#Login/4");
    EXPECT_EQ(Num("pm.packageObjectCount"), 4);
    EXPECT_EQ(Str("child('nothing')"), "");
    EXPECT_EQ(Str("pm:GetFairyChildObject('Main#Login', 'title')"), "");
    // The same child through the second instance is another registration.
    EXPECT_EQ(Str("pm:GetFairyChildObject(login2, 'title')"), "Main#Login/5");
}

TEST_F(PackageRegistryTest, CreateFailsForAnUnknownViewOrOneThatIsNoComponent) {
    EXPECT_NE(ErrorOf("pm:CreateObject('Main', 'Nope')").find("PackageManager.CreateObject"), std::string::npos);
    EXPECT_NE(ErrorOf("pm:CreateObject('Other', 'Login')"), "");
    // The count is still the login from SetUp: a failed creation leaves no registration behind.
    EXPECT_EQ(Num("pm.packageObjectCount"), 1);
}

TEST_F(PackageRegistryTest, RemovalMakesLookupErrorsThenRemovingThePackageMakesIdsVanish) {
    Run("t = child('title')  i = child('input')");
    Run("pm:RemovePackageObject(t)");
    // The view key is still registered: the removed number is a lookup error, everywhere.
    EXPECT_NE(ErrorOf("pm:SetFairyText(t, 'x', false)").find("not registered"), std::string::npos);
    EXPECT_NE(ErrorOf("pm:GetFairyText(t)"), "");
    EXPECT_NE(ErrorOf("pm:RemovePackageObject(t)"), "");
    EXPECT_EQ(Str("child('title')"), "");  // disposed: no longer a child
    EXPECT_EQ(Str("pm:GetFairyText(i)"), "");

    Run("pm:RemovePackage(login)");
    // The whole view key is gone: ids of it resolve to nothing, calls do nothing.
    EXPECT_EQ(ErrorOf("pm:SetFairyText(i, 'x', false)"), "");
    EXPECT_EQ(Str("pm:GetFairyText(i)"), "");
    EXPECT_EQ(Num("pm:GetFairyObjectX(login)"), 0);
    EXPECT_EQ(vandra::ui::GRoot::inst().numChildren(), 0);
    // The package went with the view; added again, numbers are still never handed out twice.
    EXPECT_NE(ErrorOf("pm:CreateObject('Main', 'Login')"), "");
    AddMainPackage();
    EXPECT_EQ(Str("pm:CreateObject('Main', 'Login')"), "Main#Login/4");
}

TEST_F(PackageRegistryTest, RemovingTheViewThroughARemovedIdIsALookupError) {
    // In one chunk as in two: an id that resolved a moment ago is not answered from memory.
    Run("img = child('img')  bar = child('bar')");
    EXPECT_NE(ErrorOf("pm:RemovePackageObject(img) pm:RemovePackage(img)").find("not registered"), std::string::npos);
    Run("pm:RemovePackageObject(bar)");
    EXPECT_NE(ErrorOf("pm:RemovePackage(bar)").find("not registered"), std::string::npos);
    EXPECT_NE(ErrorOf("pm:GetFairyWidth(bar)").find("not registered"), std::string::npos);
    EXPECT_EQ(vandra::ui::GRoot::inst().numChildren(), 1);
    EXPECT_NE(Obj("login"), nullptr);
}

TEST_F(PackageRegistryTest, IdsThatDoNotResolveAreNotErrorsExceptForZ) {
    for (const char* id : {"''", "'Main#Login'", "'Main#Nope/1'", "'Nope/1'"}) {
        SCOPED_TRACE(id);
        // Holds a whole argument list, such as ('Main#Nope/1'). Getters append it as it is;
        // setters cut off the closing bracket and continue, which gives
        // pm:SetFairyObjectX('Main#Nope/1', 5).
        std::string at = std::string("(") + id + ")";
        EXPECT_EQ(ErrorOf("pm:SetFairyObjectX" + at.substr(0, at.size() - 1) + ", 5)"), "");
        EXPECT_EQ(Num("pm:GetFairyObjectX" + at), 0);
        // The answer must still have a readable x, so a script can take a position from an id that
        // resolves to nothing.
        EXPECT_EQ(Num("pm:GetFairyObjectXY" + at + ".x"), 0);
        EXPECT_EQ(Str("pm:GetFairyText" + at), "");
        EXPECT_NE(ErrorOf("pm:SetFairyObjectZ" + at.substr(0, at.size() - 1) + ", 1)"), "");
    }
    // Parts after the second are ignored: "Main#Login/1/x" names object 1.
    EXPECT_EQ(Str("pm:GetFairyText('Main#Login/1/whatever')"), Str("pm:GetFairyText(login)"));
}

// One row per operation of the property table: a call on an id that does not resolve, and
// calls on objects of a wrong kind: a text field, and the wrong kind nearest to the one the
// row needs (a slider where a progress bar is needed: the toolkit derives one from the other,
// but to scripts they are two kinds). wrongKindError: an error, or the call goes through.
struct KindRule {
    const char* call;  // with %s for the id
    bool wrongKindError;
    const char* near;  // the child of Login that is almost, but not, the kind needed
};

const KindRule kKindRules[] = {
    {"pm:SetFairyObjectScale(%s, 2, 2)", false, "img"},
    {"pm:SetFairyText(%s, 'p', true)", true, "title"},
    {"pm:SetFairyTitle(%s, 't')", true, "img"},
    {"pm:SetFairySelected(%s, true)", true, "combo"},
    {"pm:SetFairyControllerSelectedIndex(%s, 'c1', 1)", true, "loader"},
    {"pm:SetFairyItemSelectedIndex(%s, 1)", false, "combo"},
    {"pm:SetFairyItemSelected(%s, 1)", false, "combo"},
    {"pm:SetFairyListNumItems(%s, 3, false, 1)", false, "combo"},
    {"pm:SetFairyProgressValue(%s, 1, 2)", true, "slider"},
    {"pm:SetFairySliderValue(%s, 1, 2)", false, "img"},
    {"pm:SetFairySliderScrollPosX(%s, 1, false)", true, "panel"},
    {"pm:SetFairySliderScrollPosY(%s, 1, false)", true, "panel"},
    {"pm:SetFairySliderScrollPosXY(%s, 1, 1, false)", true, "panel"},
    {"pm:SetFairySliderScrollPageX(%s, 1)", true, "scroll"},
    {"pm:SetFairySliderScrollPageY(%s, 1)", true, "scroll"},
    {"pm:SetFairySliderScrollPageXY(%s, 1, 1)", true, "scroll"},
    {"pm:GetFairySliderScrollX(%s)", true, "panel"},
    {"pm:GetFairySliderScrollY(%s)", true, "panel"},
    {"pm:GetFairySliderContentHeightOrWidth(%s, 1)", true, "panel"},
    {"pm:GetFairySliderViewHeightOrWidth(%s, 1)", true, "panel"},
    {"pm:SetFairyFillAmount(%s, 1, 2)", true, "loader"},
    {"pm:SetFairyLoaderColor(%s, 1, 2, 3, 4)", true, "img"},
    {"pm:SetFairyImageColor(%s, 1, 1, 1, 1)", true, "loader"},
    {"pm:SetFairyTexture2D(%s, tex)", true, "loader"},
    {"pm:SetFairyNativeObject(%s, go)", true, "img"},
    {"pm:SetFairyBatching(%s, true)", false, "img"},
    {"pm:GetCachedTransform(%s)", false, "img"},
    {"pm:SetFairyComboBoxOnChange(%s, function() end)", true, "list"},
    {"pm:SetFairyInputTextOnFocusIn(%s, function() end)", true, "title"},
    {"pm:SetFairyInputTextOnFocusOut(%s, function() end)", true, "title"},
    {"pm:SetFairyInputOnChange(%s, function() end)", true, "title"},
    {"pm:SetFairySliderOnChange(%s, function() end)", true, "bar"},
    {"pm:SetFairySliderGripTouchEnd(%s, function() end)", true, "bar"},
    {"pm:SetFairySliderScroll(%s, function() end)", true, "panel"},
    {"pm:SetFairySliderScrollEnd(%s, function() end)", true, "panel"},
    {"pm:SetFairyTransitionPlay(%s, 't0', true, nil, nil, 1)", true, "img"},
    {"pm:SetFairyTransitionTimeScale(%s, 't0', 1)", true, "img"},
    {"pm:SetFairyTransitionStop(%s, 't0')", true, "img"},
    {"pm:SetFairyListClickItem(%s, function() end, -1, true)", false, "combo"},
    {"pm:SetFairyListRenderer(%s, function() end, 2, false)", false, "combo"},
};

TEST_F(PackageRegistryTest, MissingObjectsDoNothingAndWrongKindsFollowTheTable) {
    Run(R"(
        title = child('title')
        tex = TestTexture
    )");
    auto* slider = static_cast<vandra::ui::GProgressBar*>(Obj("child('slider')"));
    slider->SetMax(50);
    for (const KindRule& rule : kKindRules) {
        SCOPED_TRACE(rule.call);
        char missing[256], wrong[256], near[256];
        std::snprintf(missing, sizeof missing, rule.call, "'Main#Nope/1'");
        std::snprintf(wrong, sizeof wrong, rule.call, "title");
        std::snprintf(near, sizeof near, rule.call, ("child('" + std::string(rule.near) + "')").c_str());
        EXPECT_EQ(ErrorOf(missing), "");
        for (const char* call : {wrong, near}) {
            std::string error = ErrorOf(call);
            if (rule.wrongKindError)
                EXPECT_TRUE(error.find("not a ") != std::string::npos ||
                            error.find("no scroll pane") != std::string::npos)
                    << call << ": " << error;
            else
                EXPECT_EQ(error, "") << call;
        }
    }
    // The slider took nothing from the progress bar's operation.
    EXPECT_DOUBLE_EQ(slider->max(), 50);
}

TEST_F(PackageRegistryTest, AlphaVisibilityFillAndTexture) {
    Run("title = child('title')  img = child('img')");
    vandra::ui::GObject* title = Obj("title");
    Run("pm:SetFairyAlpha(title, 50)");
    EXPECT_FLOAT_EQ(title->alpha(), 0.5f);
    Run("pm:SetFairyAlpha(title, 0)");
    EXPECT_FLOAT_EQ(title->alpha(), 0);

    auto* image = static_cast<vandra::ui::GImage*>(Obj("img"));
    Run("pm:SetFairyFillAmount(img, 1, 4)");
    EXPECT_FLOAT_EQ(image->fillAmount(), 0.25f);
    Run("pm:SetFairyFillAmount(img, 0, 0)");
    EXPECT_FLOAT_EQ(image->fillAmount(), 0);

    // A texture goes only to an image that already shows one.
    EXPECT_EQ(image->texture(), nullptr);
    Run("pm:SetFairyTexture2D(img, TestTexture)");
    EXPECT_EQ(image->texture(), nullptr);
    image->SetTexture(std::make_shared<vandra::ui::NTexture>(nullptr, 2, 2));
    Run("pm:SetFairyTexture2D(img, TestTexture)");
    ASSERT_NE(image->texture(), nullptr);
    EXPECT_EQ(image->texture()->width(), 8);

    Run("pm:SetFairyImageColor(img, 1, 0.5, 0, 1)");
    EXPECT_FLOAT_EQ(image->color().g, 0.5f);
}

TEST_F(PackageRegistryTest, IntegersAreTruncatedTowardZeroAndArgumentsAreChecked) {
    // The values tell truncation from its neighbours: -3.7 gives -3 where flooring gives -4, and
    // 99.99 gives 99 where rounding gives 100.
    Run("title = child('title')  pm:SetFairyObjectXY(title, 10.9, -3.7)  pm:SetFairyWidth(title, 99.99)");
    EXPECT_EQ(Num("pm:GetFairyObjectX(title)"), 10);
    EXPECT_EQ(Num("pm:GetFairyObjectY(title)"), -3);
    EXPECT_EQ(Num("pm:GetFairyWidth(title)"), 99);
    EXPECT_NE(ErrorOf("pm:SetFairyObjectX(title, 'left')").find("SetFairyObjectX"), std::string::npos);
    EXPECT_NE(ErrorOf("pm:SetFairyText({}, 'x', false)").find("SetFairyText"), std::string::npos);
    // The count must match exactly, so one argument too many is refused like one too few. The pm
    // before the colon is not counted.
    EXPECT_NE(ErrorOf("pm:SetFairyText(title, 'x', false, 1)").find("SetFairyText: expected 3 arguments, got 4"),
              std::string::npos);
    EXPECT_NE(ErrorOf("pm:SetFairyClick(title)").find("SetFairyClick: expected 3 arguments, got 1"), std::string::npos);
}

// The hook below is a lambda without captures, so its count has to live outside the test body.
int g_invalidations = 0;

TEST_F(PackageRegistryTest, VisibilityIsWrittenOnlyWhenItChanges) {
    Run("title = child('title')");
    vandra::ui::GObject* title = Obj("title");
    auto savedHook = vandra::ui::DisplayHooks::invalidate;
    auto savedContext = vandra::ui::DisplayHooks::context;
    vandra::ui::DisplayHooks::invalidate = [](void*, const vandra::ui::GObject& o) {
        ++g_invalidations;
        o.redrawQueued = false;
    };
    g_invalidations = 0;
    Run("pm:SetFairyVisible(title, true)");
    EXPECT_EQ(g_invalidations, 0);
    Run("pm:SetFairyVisible(title, false)");
    EXPECT_FALSE(title->visible());
    EXPECT_GT(g_invalidations, 0);
    vandra::ui::DisplayHooks::invalidate = savedHook;
    vandra::ui::DisplayHooks::context = savedContext;
}

TEST_F(PackageRegistryTest, ListCountSelectionAndSliderOnABar) {
    Run("list = child('list')  bar = child('bar')  img = child('img')");
    auto* list = static_cast<vandra::ui::GList*>(Obj("list"));
    Run("pm:SetFairyListNumItems(list, 5, false, 2)");
    EXPECT_EQ(list->numItems(), 5);
    EXPECT_EQ(list->selectedIndex(), 2);
    Run("pm:SetFairyItemSelected(list, -1)");
    EXPECT_EQ(list->selectedIndex(), -1);
    Run("pm:SetFairyItemSelectedIndex(list, 3)");
    EXPECT_EQ(list->selectedIndex(), 3);
    // No items: the selection is cleared whatever index was asked for.
    Run("pm:SetFairyListNumItems(list, 0, false, 2)");
    EXPECT_EQ(list->numItems(), 0);
    EXPECT_EQ(list->selectedIndex(), -1);

    auto* bar = static_cast<vandra::ui::GProgressBar*>(Obj("bar"));
    Run("pm:SetFairySliderValue(bar, 30, 200)");
    EXPECT_DOUBLE_EQ(bar->max(), 200);
    EXPECT_DOUBLE_EQ(bar->value(), 30);
    Run("pm:SetFairyProgressValue(bar, 5, 10)");
    EXPECT_DOUBLE_EQ(bar->max(), 10);
    EXPECT_DOUBLE_EQ(bar->value(), 5);
    EXPECT_EQ(ErrorOf("pm:SetFairySliderValue(img, 1, 2)"), "");
}

TEST_F(PackageRegistryTest, ChildrenMoveBetweenComponentsAndControllersSwitchPages) {
    Run("bag = pm:CreateObject('Main', 'Bag')  title = child('title')");
    EXPECT_EQ(Str("pm:AddChildObject(bag, title)"), Str("title"));
    EXPECT_EQ(Obj("title")->parent(), Obj("bag"));
    EXPECT_EQ(Str("pm:AddChildObject(title, bag)"), "");  // a text field takes no children
    // The toolkit refuses an object inside itself or inside its own descendant: no id, a line.
    {
        vandra::engine::LogCapture log;
        Run("panel = child('panel')  inner = pm:GetFairyChildObject(panel, 'inner')");
        EXPECT_EQ(Str("pm:AddChildObject(bag, bag)"), "");
        EXPECT_EQ(Str("pm:AddChildObject(inner, panel)"), "");
        EXPECT_EQ(Obj("panel")->parent(), Obj("login"));
        EXPECT_EQ(Obj("inner")->parent(), Obj("panel"));
        EXPECT_EQ(log.Count("cannot be put into"), 2u);
    }
    EXPECT_EQ(Str("pm:AddChildObject(bag, 'Main#Nope/1')"), "");
    Run("pm:SetFairyControllerSelectedIndex(login, 'c1', 2)  pm:SetFairyControllerSelectedIndex(login, 'zz', 1)");
    EXPECT_EQ(static_cast<vandra::ui::GComponent*>(Obj("login"))->GetController("c1")->selectedIndex(), 2);
    // Prompt text only on a text input.
    Run("input = child('input')  pm:SetFairyText(input, 'your name', true)  pm:SetFairyText(input, 'bob', false)");
    auto* input = static_cast<vandra::ui::GTextInput*>(Obj("input"));
    EXPECT_EQ(input->promptText(), "your name");
    EXPECT_EQ(input->text(), "bob");
}

}  // namespace
