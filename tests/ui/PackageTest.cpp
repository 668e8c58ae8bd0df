/*
 * Checks how JSON package descriptions become live views: what gets built, what is refused and
 * with which message. The tests write a description and its pictures into the fixture's directory
 * or a bundle, register them through AddPackage, then build views with CreateObject and compare
 * children, pages, sizes and textures. Packages sit in a shared registry keyed by name, so a name
 * has to be removed before it can be loaded afresh. Chain and FanOut generate descriptions at or
 * beyond the limits on depth and object count, and CountObjects measures the built tree against
 * them.
 */
#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/archive/Bundle.h"
#include "engine/Log.h"
#include "render/Image.h"
#include "support/BundleFiles.h"
#include "ui/GButton.h"
#include "ui/GImage.h"
#include "ui/GList.h"
#include "ui/GProgressBar.h"
#include "ui/GTextField.h"
#include "ui/InputSimulator.h"
#include "ui/Transition.h"

namespace {

using vandra::ui::GComponent;
using vandra::ui::UIPackage;

// The tests below depend on these numbers. Login has seven children; n21 and n22 overlap in the
// top left corner and are tied to pages 1 and 2 of c1, so page 0 shows neither. Bar defines max
// 200 and value 50, and its two uses in Login override the value, one of them also the width.
// Changing a size or position here shifts the expected bar widths and hit tests.
const char* kMain = R"({
  "name": "Main",
  "images": [ { "name": "bg", "file": "bg.png" } ],
  "components": [
    { "name": "Button1", "kind": "button", "width": 200, "height": 80, "mode": "check",
      "controllers": [ { "name": "button", "pages": ["up", "down"] } ],
      "children": [ { "name": "title", "kind": "text", "width": 200, "height": 80, "text": "OK" } ] },
    { "name": "Bar", "kind": "progressBar", "width": 400, "height": 20, "max": 200, "value": 50,
      "children": [ { "name": "bar", "kind": "graph", "width": 400, "height": 20, "shape": "rect" } ] },
    { "name": "Login", "width": 750, "height": 1334,
      "controllers": [ { "name": "c1", "pages": ["loading", "consent", "quit"] } ],
      "children": [
        { "name": "n0", "kind": "image", "image": "bg", "width": 750, "height": 1334, "relations": ["size"] },
        { "name": "n3", "kind": "text", "x": 10, "y": 20, "width": 300, "height": 40, "fontSize": 30, "color": "#ff0000" },
        { "name": "n19", "src": "Bar", "y": 100, "value": 25 },
        { "name": "wide", "src": "Bar", "y": 130, "width": 800, "value": 100 },
        { "name": "n21", "kind": "component", "width": 300, "height": 300, "gear": { "controller": "c1", "pages": [1] } },
        { "name": "n22", "kind": "component", "width": 300, "height": 300, "gear": { "controller": "c1", "pages": [2] } },
        { "name": "n8", "src": "Button1", "x": 100, "y": 600, "title": "确定" }
      ],
      "transitions": [ { "name": "t0", "items": [
        { "time": 0, "target": "n3", "type": "xy", "duration": 1, "ease": "Linear", "start": [10, 20], "end": [110, 20] } ] } ] }
  ]
})";

// Supplies the one file that kMain refers to, so that its tests need to write no more than the
// description.
class PackageTest : public UiTest {
protected:
    // The file has to exist, because adding a package checks that its image files are there. Its
    // content can be plain text: decoding waits until GetTexture asks for the picture, and the
    // budget test uses these same bytes to provoke the decoding error.
    void SetUp() override { dir.Write("Main/bg.png", "not really a picture"); }
};

// Walks through one Login view and compares it with kMain: overrides on child entries, the
// controller's pages, and what a touch finds on the page shown.
TEST_F(PackageTest, ComponentsComeWithChildrenControllersAndPerPageVisibility) {
    UIPackage* pkg = AddPackage("Main", kMain);
    ASSERT_NE(pkg, nullptr);
    EXPECT_EQ(pkg->name(), "Main");
    EXPECT_EQ(UIPackage::GetItemURL("Main", "Login"), "ui://Main/Login");
    // An unknown item gives an empty address rather than an error, so callers can test for it.
    EXPECT_EQ(UIPackage::GetItemURL("Main", "Nothing"), "");

    auto view = std::dynamic_pointer_cast<GComponent>(UIPackage::CreateObject("Main", "Login"));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->name(), "Login");
    // n0, n3, n19, wide, n21, n22 and n8: children on hidden pages are created and counted too, as
    // gears change their visibility and not their existence.
    EXPECT_EQ(view->numChildren(), 7);
    auto* text = dynamic_cast<vandra::ui::GTextField*>(view->GetChild("n3"));
    ASSERT_NE(text, nullptr);
    EXPECT_FLOAT_EQ(text->textFormat().size, 30);
    // The six-digit colour carries no alpha, and the result is fully opaque.
    EXPECT_EQ(text->textFormat().color, (vandra::engine::Color{1, 0, 0, 1}));

    auto* bar = dynamic_cast<vandra::ui::GProgressBar*>(view->GetChild("n19"));
    ASSERT_NE(bar, nullptr);
    // The child entry n19 gives no max, so the 200 comes from the Bar component.
    EXPECT_DOUBLE_EQ(bar->max(), 200);
    EXPECT_DOUBLE_EQ(bar->value(), 25);  // the child's own value wins over the component's
    // The inner bar is scaled by value over max: 25 / 200 of the full 400 is 50.
    EXPECT_FLOAT_EQ(bar->GetChild("bar")->width(), 50);
    // A wider instance keeps the bar's margins: its full width grows with the component.
    auto* wide = dynamic_cast<vandra::ui::GProgressBar*>(view->GetChild("wide"));
    // The instance is 800 wide where Bar was designed at 400, so the full width is 800 as well,
    // and 100 / 200 of it is 400.
    EXPECT_FLOAT_EQ(wide->GetChild("bar")->width(), 400);
    wide->SetValue(200);
    // At value 200, equal to max, the bar reaches its full width, which shows that the grown width
    // and not the designed 400 is the base.
    EXPECT_FLOAT_EQ(wide->GetChild("bar")->width(), 800);

    auto* button = dynamic_cast<vandra::ui::GButton*>(view->GetChild("n8"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "确定");
    // The title given on the child entry goes through the button to its "title" child and replaces
    // the "OK" written in Button1.
    EXPECT_EQ(button->GetChild("title")->text(), "确定");

    vandra::ui::Controller* c1 = view->GetController("c1");
    ASSERT_NE(c1, nullptr);
    // c1 names no selected page in the description, so it starts at the first one, "loading".
    EXPECT_EQ(c1->selectedIndex(), 0);
    EXPECT_FALSE(view->GetChild("n21")->IsShown());
    EXPECT_FALSE(view->GetChild("n22")->IsShown());
    c1->SetSelectedIndex(1);
    EXPECT_TRUE(view->GetChild("n21")->IsShown());
    EXPECT_FALSE(view->GetChild("n22")->IsShown());
    // Pages can be chosen by name as well: "quit" is the third page, hence index 2, and n22
    // follows just as it would for an index.
    c1->SetSelectedPage("quit");
    EXPECT_EQ(c1->selectedIndex(), 2);
    EXPECT_TRUE(view->GetChild("n22")->IsShown());
    c1->SetSelectedIndex(7);  // no such page: unchanged
    EXPECT_EQ(c1->selectedIndex(), 2);

    // A hidden page's children take no touches.
    root().AddChild(view);
    // The point lies inside n21 and n22, which both cover 0 to 300, and on the lower edge of
    // "wide", which spans 130 to 150. With both components hidden on page 0, the hit falls through
    // to the background n0; on page 1 n21 lies above it and takes the hit.
    c1->SetSelectedIndex(0);
    EXPECT_EQ(root().HitTest({150, 150}), view->GetChild("n0"));
    c1->SetSelectedIndex(1);
    EXPECT_EQ(root().HitTest({150, 150}), view->GetChild("n21"));

    ASSERT_NE(view->GetTransition("t0"), nullptr);
}

// Views built from one description must share no state, and a "check" button must flip on each
// click and report it.
TEST_F(PackageTest, TwoInstancesAreIndependentAndCheckButtonsToggle) {
    AddPackage("Main", kMain);
    auto a = std::dynamic_pointer_cast<GComponent>(UIPackage::CreateObject("Main", "Login"));
    auto b = std::dynamic_pointer_cast<GComponent>(UIPackage::CreateObject("Main", "Login"));
    // Moving a to its last page must leave b on its first: the controllers belong to the instance,
    // not to the package item.
    a->GetController("c1")->SetSelectedIndex(2);
    EXPECT_EQ(b->GetController("c1")->selectedIndex(), 0);
    // With a alone in the root, the path "Login/n8" has one match. The button at y 600 lies below
    // n22, which is visible on this page and ends at y 300, so the clicks reach it.
    root().AddChild(a);
    auto* button = dynamic_cast<vandra::ui::GButton*>(a->GetChild("n8"));
    int changes = 0;
    button->On(vandra::ui::EventType::Changed, [&] { ++changes; });
    vandra::ui::InputSimulator::ClickPath("Login/n8");
    EXPECT_TRUE(button->selected());
    // The button drives its own controller named "button": selecting it moves the page from "up"
    // to "down".
    EXPECT_EQ(button->GetController("button")->selectedPage(), "down");
    vandra::ui::InputSimulator::ClickPath("Login/n8");
    EXPECT_FALSE(button->selected());
    // One Changed event per click: the first selects, the second deselects.
    EXPECT_EQ(changes, 2);
}

// Adding a package that is already present hands back the existing object, so pointers held by
// earlier callers stay valid.
TEST_F(PackageTest, AddingTheSamePackageTwiceKeepsTheFirst) {
    UIPackage* first = AddPackage("Main", kMain);
    UIPackage* second = UIPackage::AddPackage(dir / "Main/Main");
    EXPECT_EQ(first, second);
    UIPackage::RemovePackage("Main");
    // After removal, lookup and creation both answer with null instead of throwing.
    EXPECT_EQ(UIPackage::GetByName("Main"), nullptr);
    EXPECT_EQ(UIPackage::CreateObject("Main", "Login"), nullptr);
}

// Runs a table of bad descriptions through AddPackage. Each must throw a PackageError whose text
// leads to the entry at fault, and must leave the registry empty.
TEST_F(PackageTest, BadDescriptionsNameThePackageAndTheItemAndAddNothing) {
    // The error is a fragment looked for inside the message, so a row can leave out the path of
    // the file or the leading package name.
    struct Case {
        const char* description;
        const char* error;
    };
    // Messages read from the outside in: package, component, child or transition, then the
    // problem. For A holding B and B holding A, the whole loop is printed as "A > B > A". A
    // property suggestion depends on the kind: "fontsize" on a text is offered "fontSize", while
    // the image row expects no more than that "fontSize" is unknown there.
    std::vector<Case> cases = {
        {"{", "Bad.json\": the description is not valid JSON"},
        {R"({"components": []})", "missing \"name\""},
        {R"({"name": "Bad", "components": [ { "name": "V", "children": [ { "name": "n1", "kind": "buton" } ] } ]})",
         "UI package \"Bad\": component \"V\": child \"n1\": unknown kind \"buton\""},
        {R"({"name": "Bad", "components": [ { "name": "V", "kind": "frame" } ]})",
         "UI package \"Bad\": component \"V\": unknown kind \"frame\""},
        {R"({"name": "Bad", "components": [ { "name": "V", "children": [ { "name": "n1" } ] } ]})",
         "child \"n1\": missing \"kind\""},
        {R"({"name": "Bad", "components": [ { "name": "V", "children": [ { "name": "n1", "kind": "text", "x": "10" } ] } ]})",
         "child \"n1\": \"x\" must be a number"},
        {R"({"name": "Bad", "images": [ { "name": "bg", "file": "gone.png" } ]})",
         "UI package \"Bad\": image \"bg\": missing image file \"gone.png\""},
        {R"({"name": "Bad", "images": [ { "name": "bg", "file": "../secret.png" } ]})",
         "image \"bg\": \"file\" must be a path inside the package"},
        {R"({"name": "Bad", "components": [ { "name": "V" }, { "name": "V" } ]})", "duplicate item name \"V\""},
        {R"({"name": "Bad", "components": [ { "name": "V", "children": [ { "name": "a", "kind": "text" }, { "name": "a", "kind": "text" } ] } ]})",
         "component \"V\": duplicate child name \"a\""},
        {R"({"name": "Bad", "components": [ { "name": "A", "children": [ { "name": "b", "src": "B" } ] },
                                           { "name": "B", "children": [ { "name": "a", "src": "A" } ] } ]})",
         "components contain each other: A > B > A"},
        {R"({"name": "Bad", "components": [ { "name": "V", "children": [ { "name": "n", "src": "Missing" } ] } ]})",
         "child \"n\": \"src\" names no component of the package: \"Missing\""},
        {R"({"name": "Bad", "components": [ { "name": "V", "children": [ { "name": "n", "kind": "image", "image": "none" } ] } ]})",
         "\"image\" names no image of the package: \"none\""},
        {R"({"name": "Bad", "components": [ { "name": "V", "children": [ { "name": "n", "kind": "text", "gear": { "controller": "c9", "pages": [0] } } ] } ]})",
         "\"gear\" names no controller of the component: \"c9\""},
        {R"({"name": "Bad", "components": [ { "name": "V", "transitions": [ { "name": "t", "items": [ { "target": "x", "type": "xy", "end": [1, 2] } ] } ] } ]})",
         "transition \"t\": keyframe 0: \"target\" names no child: \"x\""},
        {R"({"name": "Bad", "components": [ { "name": "V", "children": [ { "name": "n", "kind": "text", "color": "red" } ] } ]})",
         "\"color\" must be a colour"},
        // Misspelt properties name the nearest known one, for the entry's kind.
        {R"({"name": "Bad", "components": [ { "name": "V", "children": [ { "name": "t", "kind": "text", "fontsize": 40 } ] } ]})",
         "component \"V\": child \"t\": unknown property \"fontsize\" (did you mean \"fontSize\"?)"},
        {R"({"name": "Bad", "components": [ { "name": "V", "children": [ { "name": "i", "kind": "image", "fontSize": 40 } ] } ]})",
         "child \"i\": unknown property \"fontSize\""},
        {R"({"name": "Bad", "components": [ { "name": "V", "widht": 10 } ]})",
         "component \"V\": unknown property \"widht\" (did you mean \"width\"?)"},
        {R"({"name": "Bad", "components": [ { "name": "V", "controllers": [ { "name": "c", "page": ["a"] } ] } ]})",
         "controller \"c\": unknown property \"page\" (did you mean \"pages\"?)"},
        {R"({"name": "Bad", "components": [ { "name": "V", "transitions": [ { "name": "t", "items": [ { "type": "alpha", "valeu": 1 } ] } ] } ]})",
         "keyframe 0: unknown property \"valeu\" (did you mean \"value\"?)"},
        {R"({"name": "Bad", "component": []})",
         "UI package \"Bad\": unknown property \"component\" (did you mean \"components\"?)"},
        {R"({"name": "Bad", "components": [ { "name": "V", "children": [ { "name": "b", "kind": "button", "controller": "c" } ] } ]})",
         "child \"b\": \"controller\" names no controller of the component: \"c\""},
        {R"({"name": "Bad", "components": [ { "name": "V", "children": [ { "name": "c", "kind": "comboBox", "dropdown": "V" } ] } ]})",
         "child \"c\": \"dropdown\" component \"V\" has no list child \"list\""},
        {R"({"name": "Bad", "components": [ { "name": "V", "children": [ { "name": "p", "kind": "progressBar", "titleType": "ratio" } ] } ]})",
         "\"titleType\" must be one of percent, valueAndMax, value, max"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        // Every row overwrites the same file, which works because the row before it registered
        // nothing.
        dir.Write("Bad/Bad.json", c.description);
        try {
            UIPackage::AddPackage(dir / "Bad/Bad");
            // Reached when AddPackage returns normally, so a description that is wrongly accepted
            // fails the test rather than passing unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const vandra::ui::PackageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
        // Checked after each row: a package that fails halfway must not stay registered under its
        // name, or the next row would meet it.
        EXPECT_TRUE(UIPackage::PackageNames().empty());
    }
    // A description file that does not exist is reported with the same exception type, so callers
    // need one handler.
    EXPECT_THROW(UIPackage::AddPackage(dir / "Nowhere/Nowhere"), vandra::ui::PackageError);
}

// Four items of one large picture once took four times its pixels. A package's pictures
// share one budget, checked from each header before decoding; each refusal is one error line
// that names the item's file. Another package has a budget of its own.
TEST_F(PackageTest, ThePicturesOfAPackageShareOnePixelBudget) {
    // A 30x30 picture counts 900 pixels, so a budget of 2000 holds two of them (1800) and the
    // third would make 2700.
    auto png = vandra::render::Image::Create(30, 30)->EncodePng();
    // Builds four image entries that name the same file. The budget counts per item, so sharing
    // pic.png does not make the later ones free.
    std::string images;
    for (const char* item : {"a", "b", "c", "d"})
        images += std::string(images.empty() ? "" : ", ") + R"({ "name": ")" + item + R"(", "file": "pic.png" })";
    for (const char* name : {"Big", "Other"})
        dir.Write(std::string(name) + "/pic.png", std::string(png.begin(), png.end()));
    // Set before the packages are added, so that the limit is in place when the first texture is
    // requested.
    runtime.GetSettings().Set("ui.package_pixel_budget", "2000");
    vandra::engine::LogCapture log;
    UIPackage* big = AddPackage("Big", R"({"name": "Big", "images": [)" + images + "]}");
    EXPECT_TRUE(big->GetTexture("a"));
    EXPECT_TRUE(big->GetTexture("b"));
    EXPECT_FALSE(big->GetTexture("c"));
    // Asking again for the refused item must fail again without a second log line.
    EXPECT_FALSE(big->GetTexture("c"));
    EXPECT_FALSE(big->GetTexture("d"));
    // Two lines for three refused calls: one for "c", whose repeat stays quiet, and one for "d".
    EXPECT_EQ(log.Count("ui.package_pixel_budget"), 2u);
    EXPECT_TRUE(log.Contains(vandra::engine::LogLevel::Error,
                             "UI package \"Big\": image \"c\" (file \"pic.png\") cannot be decoded: 30x30 pixels would "
                             "pass the package's budget (1800 of 2000 pixels in use, ui.package_pixel_budget)"));
    // Uses the same items under another name. Both 900-pixel pictures fit again, which they could
    // not if the 1800 pixels of "Big" counted here.
    UIPackage* other = AddPackage("Other", R"({"name": "Other", "images": [)" + images + "]}");
    EXPECT_TRUE(other->GetTexture("a"));
    EXPECT_TRUE(other->GetTexture("b"));

    // What is no picture says why, naming its file too.
    AddPackage("Main", kMain);
    // The package itself was added without complaint; the text in bg.png is noticed here, on first
    // use, and costs a null texture and a log line, not an exception.
    EXPECT_FALSE(UIPackage::GetByName("Main")->GetTexture("bg"));
    EXPECT_TRUE(log.Contains(vandra::engine::LogLevel::Error,
                             "UI package \"Main\": image \"bg\" (file \"bg.png\") cannot be "
                             "decoded: not a PNG or JPEG picture"));
}

// The same description loaded from a bundle must give the same package, and the check for missing
// image files must look inside the bundle too.
TEST_F(PackageTest, PackagesComeFromBundlesToo) {
    std::string file = dir / "fairy_main.assetbundles";
    // bundle.json lists the description as a "uipackage" asset. The image needs no listing of its
    // own: it is found beside the description, as Main/bg.png.
    testsupport::WriteBundleFile(
        file, {{"bundle.json", R"({"assets":[{"name":"Main","type":"uipackage","path":"Main/Main.json"}]})"},
               {"Main/Main.json", kMain},
               {"Main/bg.png", "bytes"}});
    auto bundle = vandra::engine::archive::Bundle::Open(file, "fairy_main.assetbundles");
    UIPackage* pkg = UIPackage::AddPackage(bundle);
    ASSERT_NE(pkg, nullptr);
    EXPECT_EQ(pkg->name(), "Main");
    EXPECT_NE(UIPackage::CreateObject("Main", "Login"), nullptr);

    // An image missing from the bundle is an error naming it, and nothing is added.
    UIPackage::RemovePackage("Main");
    std::string broken = dir / "broken.assetbundles";
    // The same bundle without Main/bg.png. The first "Main" was removed above, as it would
    // otherwise still be in the registry when the final check expects it empty.
    testsupport::WriteBundleFile(
        broken, {{"bundle.json", R"({"assets":[{"name":"Main","type":"uipackage","path":"Main/Main.json"}]})"},
                 {"Main/Main.json", kMain}});
    try {
        UIPackage::AddPackage(vandra::engine::archive::Bundle::Open(broken, "broken.assetbundles"));
        ADD_FAILURE() << "no error";
    } catch (const vandra::ui::PackageError& e) {
        EXPECT_NE(std::string(e.what()).find("UI package \"Main\": image \"bg\": missing image file \"bg.png\""),
                  std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(UIPackage::PackageNames().empty());
}

}  // namespace

namespace {

// A package of `count` components, each holding the next: c0 > c1 > ... (zero-padded names
// keep them in the order they are read).
std::string Chain(int count) {
    // The first component is the outermost one and the last holds nothing: Chain(2) gives c000000,
    // with c000001 as its child "n".
    std::string out = R"({"name": "Chain", "components": [)";
    auto name = [](int i) {
        std::string n = std::to_string(i);
        // Pads to six digits, so 1 becomes c000001 and text order equals number order. Indexes
        // must not pass six digits, as the unsigned 6 - n.size() would wrap around.
        return "c" + std::string(6 - n.size(), '0') + n;
    };
    for (int i = 0; i < count; ++i) {
        out += i ? "," : "";
        out += R"({"name": ")" + name(i) + "\"";
        // The last component gets no children, since it would otherwise name a component that does
        // not exist.
        if (i + 1 < count) out += R"(, "children": [{"name": "n", "src": ")" + name(i + 1) + "\"}]";
        out += "}";
    }
    return out + "]}";
}

// `levels` components, each holding `fanOut` of the next.
std::string FanOut(int levels, int fanOut) {
    // Few entries describe a large tree: the number of objects is the sum of the powers of fanOut,
    // so 3 levels of 2 make 1 + 2 + 4 = 7.
    std::string out = R"({"name": "Fan", "components": [)";
    for (int i = 0; i < levels; ++i) {
        out += i ? "," : "";
        out += R"({"name": "L)" + std::to_string(i) + R"(", "children": [)";
        // The level test sits in the loop condition, so the last level comes out with an empty
        // children array.
        for (int k = 0; i + 1 < levels && k < fanOut; ++k)
            out += (k ? "," : "") + std::string(R"({"name": "n)") + std::to_string(k) + R"(", "src": "L)" +
                   std::to_string(i + 1) + "\"}";
        out += "]}";
    }
    return out + "]}";
}

// Counts an object and everything below it, the top included. An explicit stack takes the place of
// recursion, and the order of the visits does not matter for a count.
size_t CountObjects(vandra::ui::GObject& top) {
    size_t n = 0;
    std::vector<vandra::ui::GObject*> stack{&top};
    while (!stack.empty()) {
        vandra::ui::GObject* o = stack.back();
        stack.pop_back();
        ++n;
        // Objects that are not components have no children to follow and count as one.
        if (auto* c = dynamic_cast<GComponent*>(o))
            for (auto& k : c->children()) stack.push_back(k.get());
    }
    return n;
}

}  // namespace

// Descriptions that are well formed but too deep, too large or numerically out of range must be
// refused when added, before any view is built from them.
TEST_F(PackageTest, DeepWideAndOutOfRangePackagesAreRefusedNamingPackageAndItem) {
    // An unfinished description: each use appends the list's remaining properties and the closing
    // brackets.
    const std::string list =
        R"({"name": "Bad", "components": [ { "name": "Item", "width": 10, "height": 10 },
             { "name": "V", "height": 1000, "children": [ { "name": "list", "kind": "list", "defaultItem": "Item", )";
    struct Case {
        std::string description;
        std::string error;
    };
    // Depth is counted from the innermost component: c019999 is 1 deep and c019936 is 64, so
    // c019935 is the first to pass the limit. In FanOut(9, 10), L8 to L4 make 1, 11, 111, 1111 and
    // 11111 objects; L3 has 11112 after its child n0 and would have 22223 after n1, which is
    // therefore named. The number 1e300 parses and then fails the range check, while 1e400
    // overflows in the JSON parser already.
    std::vector<Case> cases = {
        {Chain(20000),
         "UI package \"Chain\": component \"c019935\": child \"n\": objects nest more than 64 levels deep"},
        {FanOut(9, 10), "UI package \"Fan\": component \"L3\": child \"n1\": the view makes more than 20000 objects"},
        {list + R"("numItems": 50000000 } ] } ]})",
         "UI package \"Bad\": component \"V\": child \"list\": the view makes more than 20000 objects"},
        // A list that makes its own items, which make lists of theirs.
        {R"({"name": "Bad", "components": [ { "name": "V", "kind": "list", "defaultItem": "V", "numItems": 2 } ]})",
         "UI package \"Bad\": component \"V\": components contain each other: V > V"},
        {R"({"name": "Bad", "components": [ { "name": "V", "controllers": [ { "name": "c", "pages": ["a"], "selected": 4294967296 } ] } ]})",
         "UI package \"Bad\": component \"V\": controller \"c\": \"selected\" is out of range: 4294967296"},
        {R"({"name": "Bad", "components": [ { "name": "V", "children": [ { "name": "n", "kind": "text", "sortingOrder": -9223372036854775808 } ] } ]})",
         "child \"n\": \"sortingOrder\" is out of range"},
        {R"({"name": "Bad", "components": [ { "name": "V", "children": [ { "name": "n", "kind": "text", "x": 1e300 } ] } ]})",
         "component \"V\": child \"n\": \"x\" is out of range: 1e+300"},
        {R"({"name": "Bad", "components": [ { "name": "V", "children": [ { "name": "n", "kind": "text", "x": 1e400 } ] } ]})",
         "UI package \"" + (dir / "Bad/Bad.json") +
             "\": the description is not valid JSON at components[0].children[0].x (byte 102): number overflow parsing "
             "'1e400'"},
    };
    for (const auto& c : cases) {
        // The trace is cut to 200 characters because the text of Chain(20000) runs to over a
        // million.
        SCOPED_TRACE(c.description.substr(0, 200));
        dir.Write("Bad/Bad.json", c.description);
        try {
            UIPackage::AddPackage(dir / "Bad/Bad");
            ADD_FAILURE() << "no error";
        } catch (const vandra::ui::PackageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
        EXPECT_TRUE(UIPackage::PackageNames().empty());
    }

    // Within the bounds: 64 levels; a virtual list of any length makes one screen of items.
    AddPackage("Chain", Chain(64));
    // Exactly 64 levels is still accepted, which pins the limit from the inside.
    EXPECT_EQ(CountObjects(*UIPackage::CreateObject("Chain", "c000000")), 64u);
    // A virtual list is exempt from counting its items, so the length that was refused above is
    // accepted here.
    AddPackage("Bad", list + R"("height": 1000, "virtual": true, "numItems": 50000000 } ] } ]})");
    auto view = std::dynamic_pointer_cast<GComponent>(UIPackage::CreateObject("Bad", "V"));
    auto* l = dynamic_cast<vandra::ui::GList*>(view->GetChild("list"));
    // numItems is the logical length, while numChildren counts the objects that exist.
    EXPECT_EQ(l->numItems(), 50000000);
    // A height of 1000 shows 100 items of height 10; the bound leaves room for two more at the
    // edges.
    EXPECT_LE(l->numChildren(), 102);
}

// The object limit must count a shared component once per use, and must also hold where a count
// was not possible when the package was added.
TEST_F(PackageTest, ObjectCountsFollowSharedComponentsAndBindViewsBuiltLater) {
    // Each level holds the next one twice: 2^levels - 1 objects.
    AddPackage("Fan", FanOut(14, 2));
    EXPECT_EQ(CountObjects(*UIPackage::CreateObject("Fan", "L0")), 16383u);
    // The item stores the count and depth worked out for it, and they must agree with the tree
    // that is really built.
    EXPECT_EQ(UIPackage::GetByName("Fan")->GetItem("L0")->objects, 16383u);
    EXPECT_EQ(UIPackage::GetByName("Fan")->GetItem("L0")->depth, 14);
    UIPackage::RemovePackage("Fan");
    // One more level makes 32767 objects, which passes the limit of 20000. "Fan" was removed
    // first, since adding a name already present returns the old package.
    dir.Write("Fan/Fan.json", FanOut(15, 2));
    EXPECT_THROW(UIPackage::AddPackage(dir / "Fan/Fan"), vandra::ui::PackageError);

    // Items of a package added after the check was made are bounded when the view is built.
    AddPackage("Main2", R"({"name": "Main2", "components": [ { "name": "V", "children": [
        { "name": "list", "kind": "list", "defaultItem": "ui://Items/Item", "numItems": 30000 } ] } ]})");
    // Added after Main2, whose list therefore could not be measured against this item when Main2
    // was checked.
    AddPackage("Items", R"({"name": "Items", "components": [ { "name": "Item" } ]})");
    try {
        UIPackage::CreateObject("Main2", "V");
        ADD_FAILURE() << "no error";
    } catch (const vandra::ui::PackageError& e) {
        // The error names the item being made when the count ran over, so it points at "Items"
        // although the view asked for belongs to Main2.
        EXPECT_NE(
            std::string(e.what()).find("UI package \"Items\": component \"Item\": the view makes more than 20000"),
            std::string::npos)
            << e.what();
    }
    // The next view starts its own count.
    EXPECT_NE(UIPackage::CreateObject("Items", "Item"), nullptr);
}
