/*
 * Builds the world the facade tests share: a runtime with a package manager component, a script
 * state with the bindings, and a package made from the JSON text below. SetUp must finish before
 * the helpers are used, because they rely on the native `pm` and on the Lua global of the same
 * name. Num, Str and Bool evaluate a Lua expression through the global `__v`; Obj turns an id
 * obtained that way into a native object, and Click sends touches to it. Packages and the root are
 * reached through static functions, not fixture members, so TearDown has to clear the packages.
 */
#include "UiFacadeFixture.h"

#include "ui/NTexture.h"
#include "script/Bind.h"
#include "ui/GRoot.h"
#include "ui/UIPackage.h"
#include "uibridge/PackageManager.h"
#include "uibridge/bindings.h"

namespace testsupport {
namespace {

// The views the tests build: every kind the facade's table names, a list with an item, a
// transition, a scroll pane.
const char* kMain = R"({
  "name": "Main",
  "components": [
    { "name": "Login", "kind": "component", "width": 750, "height": 1334,
      "controllers": [ { "name": "c1", "pages": ["a", "b", "c"] } ],
      "children": [
        { "name": "title", "kind": "text", "text": "hello", "x": 10, "y": 20, "width": 200, "height": 40 },
        { "name": "input", "kind": "input", "x": 10, "y": 80, "width": 400, "height": 60 },
        { "name": "btnLogin", "src": "Button", "x": 100, "y": 200, "width": 200, "height": 80 },
        { "name": "list", "kind": "list", "defaultItem": "ui://Main/Item", "x": 0, "y": 400,
          "width": 750, "height": 300 },
        { "name": "img", "kind": "image", "x": 0, "y": 720, "width": 50, "height": 50 },
        { "name": "bar", "src": "Bar", "x": 0, "y": 780, "width": 300, "height": 20 },
        { "name": "slider", "src": "Slider", "x": 0, "y": 820, "width": 300, "height": 20 },
        { "name": "combo", "src": "Combo", "x": 0, "y": 860, "width": 300, "height": 40 },
        { "name": "loader", "kind": "loader", "x": 400, "y": 720, "width": 50, "height": 50 },
        { "name": "graph", "kind": "graph", "x": 500, "y": 720, "width": 50, "height": 50 },
        { "name": "scroll", "src": "Scroller", "x": 0, "y": 920, "width": 300, "height": 100 },
        { "name": "panel", "src": "Panel", "x": 0, "y": 1100, "width": 750, "height": 200 }
      ],
      "transitions": [ { "name": "t0", "items": [
        { "time": 0, "target": "title", "type": "xy", "duration": 1, "start": [10, 20], "end": [110, 20] } ] } ] },
    { "name": "Bag", "kind": "component", "width": 750, "height": 1334 },
    { "name": "Panel", "kind": "component", "width": 750, "height": 200,
      "children": [ { "name": "inner", "src": "Button", "x": 10, "y": 10, "width": 100, "height": 50 } ] },
    { "name": "Scroller", "kind": "component", "scroll": "vertical", "width": 300, "height": 100,
      "children": [ { "name": "tall", "kind": "graph", "width": 300, "height": 500 } ] },
    { "name": "Button", "kind": "button", "width": 200, "height": 80,
      "children": [ { "name": "title", "kind": "text", "width": 200, "height": 80 } ] },
    { "name": "Item", "kind": "button", "width": 750, "height": 100,
      "children": [ { "name": "title", "kind": "text", "width": 750, "height": 100 } ] },
    { "name": "Bar", "kind": "progressBar", "width": 300, "height": 20,
      "children": [ { "name": "bar", "kind": "graph", "width": 300, "height": 20 } ] },
    { "name": "Slider", "kind": "slider", "width": 300, "height": 20,
      "children": [ { "name": "bar", "kind": "graph", "width": 300, "height": 20 },
                    { "name": "grip", "kind": "graph", "width": 20, "height": 20 } ] },
    { "name": "Combo", "kind": "comboBox", "width": 300, "height": 40, "items": ["one", "two", "three"],
      "children": [ { "name": "title", "kind": "text", "width": 300, "height": 40 } ] }
  ]
})";

}  // namespace

// The order matters: the component is added before the script reads `PackageManager.mInst`, and
// the bindings are registered before any script uses that name.
void UiFacadeFixture::SetUp() {
    vandra::engine::SceneObject& managers = rt.CreateObject("GameManager");
    pm = &managers.AddComponent<vandra::uibridge::PackageManager>();
    vandra::uibridge::registerUibridgeBindings(host);
    AddMainPackage();
    // Matches the 750 by 1334 size of the Login and Bag views.
    vandra::ui::GRoot::inst().SetSize(750, 1334);
    Run("pm = PackageManager.mInst");
    lua_State* L = host.L();
    // Push leaves the value on the Lua stack and `lua_setglobal` pops it, so each pair must stay
    // together to keep the stack level.
    host.Push(vandra::script::Value(std::make_shared<vandra::ui::NTexture>(nullptr, 8, 8)));
    lua_setglobal(L, "TestTexture");
    host.Push(vandra::script::Value(rt.CreateObject("Effect").shared_from_this()));
    lua_setglobal(L, "go");
}

// The lambda finds nothing for any name it is asked for, so the JSON text is the only content
// supplied.
void UiFacadeFixture::AddMainPackage() {
    vandra::ui::UIPackage::AddPackage(
        kMain, [](const std::string&) { return std::nullopt; }, "test");
}

void UiFacadeFixture::TearDown() { vandra::ui::UIPackage::RemoveAllPackages(); }

// Only script errors are turned into text; other exceptions pass through to the test. An empty
// result means the code ran without an error.
std::string UiFacadeFixture::ErrorOf(const std::string& code) {
    try {
        Run(code);
    } catch (const vandra::script::Error& e) {
        return e.message();
    }
    return "";
}

// The text is placed after `__v = `, so it must be an expression, not a statement; with several
// results Lua keeps the first.
double UiFacadeFixture::Num(const std::string& expr) {
    Run("__v = " + expr);
    return host.GetGlobal("__v").AsNumber();
}

std::string UiFacadeFixture::Str(const std::string& expr) {
    Run("__v = " + expr);
    return host.GetGlobal("__v").AsString();
}

bool UiFacadeFixture::Bool(const std::string& expr) {
    Run("__v = " + expr);
    return host.GetGlobal("__v").AsBool();
}

// The argument is Lua code, so a literal id needs its own quotes, and an expression that creates
// an object creates another on each call. The plain pointer returned doesn't keep the object
// alive.
vandra::ui::GObject* UiFacadeFixture::Obj(const std::string& idExpr) { return pm->GetFairyObject(Str(idExpr)).get(); }

void UiFacadeFixture::Click(const std::string& idExpr) {
    vandra::ui::GObject* o = Obj(idExpr);
    // ASSERT_NE returns from Click only, so the calling test carries on after the failure.
    ASSERT_NE(o, nullptr) << idExpr;
    vandra::ui::GRoot& root = vandra::ui::GRoot::inst();
    // The middle is taken in the object's own coordinates and then converted to root and screen
    // coordinates. For `btnLogin`, 200 by 80 at (100, 200), that is (100, 40) locally and (200,
    // 240) within Login.
    vandra::engine::Vector2 at = root.RootToScreen(o->LocalToRoot({o->width() / 2, o->height() / 2}));
    root.TouchBegin(at);
    root.TouchEnd(at);
}

void UiFacadeFixture::Frames(int n, double dt) {
    for (int i = 0; i < n; ++i) rt.Tick(dt);
}

// Counts functions stored under number keys, the form `luaL_ref` gives them; tables and other
// values held there are left out. Tests can compare the count before and after an action.
int UiFacadeFixture::RegistryRefs() {
    lua_State* L = host.L();
    // Collecting first lets unreachable handles give up their references, so that garbage isn't
    // counted.
    lua_gc(L, LUA_GCCOLLECT, 0);
    int n = 0;
    lua_pushnil(L);
    while (lua_next(L, LUA_REGISTRYINDEX)) {
        if (lua_type(L, -2) == LUA_TNUMBER && lua_type(L, -1) == LUA_TFUNCTION) ++n;
        // Pops the value but keeps the key, which `lua_next` needs to continue. The last call pops
        // that key too, leaving the stack as it was.
        lua_pop(L, 1);
    }
    return n;
}

}  // namespace testsupport
