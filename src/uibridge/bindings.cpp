// Script-visible tween helpers of the UI bridge.
#include "uibridge/bindings.h"

#include <string>

#include "engine/archive/Asset.h"
#include "engine/ComponentKinds.h"
#include "engine/Math.h"
#include "engine/Runtime.h"
#include "engine/SceneObject.h"
#include "engine/Template.h"
#include "core/bindings.h"
#include "engine/http/WWWForm.h"
#include "engine/archive/Bundle.h"
#include "engine/Files.h"
#include "paths/Utility.h"
#include "ui/NTexture.h"
#include "script/Bind.h"
#include "tween/Ease.h"
#include "tween/Tween.h"
#include "ui/NTexture.h"
#include "uibridge/DOTweenUtil.h"
#include "ui/EventContext.h"
#include "uibridge/EventContextView.h"
#include "uibridge/PackageManager.h"
#include "uibridge/PanelManager.h"
#include "uibridge/IconManager.h"
#include "uibridge/MyNewGLoader.h"
#include "uibridge/ResourceManager.h"
#include "uibridge/TweenUtils.h"

namespace vandra::uibridge {
namespace {

using tween::Tween;

// Reads field `key` of the table at the top of the stack as a number. The read is protected
// (a table whose __index raises gives its message); on failure the table is popped too.
float FieldOf(lua_State* L, const char* key, const char* expected) {
    // The caller's table is on top of the stack when this helper starts and still there when it
    // returns, but it is gone when the helper throws. A caller must therefore not pop it again
    // after an exception. When the read itself raises, the table is the one value left to drop.
    try {
        script::GetField(L, -1, key);
    } catch (...) {
        lua_pop(L, 1);
        throw;
    }
    // lua_type is strict, where lua_isnumber would also take numeric text: {x = "1", y = 2} fails
    // here with "Vector2 expected: field 'x' is not a number". A missing field reads as nil and
    // fails the same way.
    if (lua_type(L, -1) != LUA_TNUMBER) {
        // Two values go here: the field just read and the table below it. The message is built
        // from C++ strings alone, so it needs nothing from the stack any more.
        lua_pop(L, 2);
        throw std::runtime_error(std::string(expected) + " expected: field '" + key + "' is not a number");
    }
    // The number is taken off the stack before the pop and narrowed to float, so large or very
    // fine Lua numbers lose digits here. The pop then leaves the table on top for the next field.
    float v = static_cast<float>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return v;
}

// A vector argument: a bound Vector2 / Vector3, or a table with numeric x, y (and z).
template <class V>
V ToVector(const script::Value& value, const char* expected) {
    // A bound vector and a table both arrive as a reference into a script host. Any other value,
    // nil included, and a reference without a host skip this block and end at the error on the
    // last line.
    if (value.type() == script::Value::Type::Ref && value.AsRef().host()) {
        lua_State* L = value.AsRef().host()->L();
        // From here on one value lies on the Lua stack, and each way out has to take it off again:
        // the bound-vector return, the table return, the fall-through, and the exceptions raised
        // while fields are read.
        value.AsRef().Push(L);
        // The bound object is tried before the table. A box that is no longer alive, or one that
        // does not resolve to V (a Vector3 where a Vector2 is wanted, if the two are unrelated),
        // is not an error yet: it goes on to the table test and then to the common error.
        script::Box* box = script::ToBox(L, -1);
        if (box && box->alive()) {
            if (V* v = script::ResolveBox<V>(L, -1, box)) {
                // The vector is copied while its box is still on the stack, because the pop may
                // drop the last reference that keeps the pointed-to object from being collected.
                // The copy also cuts the tie to the script's object: changing that one later does
                // not change the result.
                V copy = *v;
                lua_pop(L, 1);
                return copy;
            }
        }
        // Fields are read by name, so {x = 1, y = 2} gives (1, 2), while the list form {1, 2} has
        // no x and raises. Extra fields are ignored.
        if (lua_type(L, -1) == LUA_TTABLE) {
            V out;
            // If either read throws, FieldOf has already popped the table, so there is no catch
            // around these two lines. Adding one that pops would take a value belonging to the
            // caller.
            out.x = FieldOf(L, "x", expected);
            out.y = FieldOf(L, "y", expected);
            // This branch is compiled just for vector types with a z member, which lets one
            // template serve both Vector2 and Vector3. A Vector2 argument given as {x = 1, y = 2,
            // z = 3} becomes (1, 2) and its z is never looked at.
            if constexpr (requires { out.z; }) {
                try {
                    // z does not go through FieldOf because it is optional, but the read can still
                    // raise through __index. The table then has to be popped here before the
                    // exception goes on, as FieldOf does for x and y.
                    script::GetField(L, -1, "z");
                } catch (...) {
                    lua_pop(L, 1);
                    throw;
                }
                // A z that is missing or no number is accepted silently, unlike x and y: out.z
                // keeps what the default construction of V gave it.
                if (lua_type(L, -1) == LUA_TNUMBER) out.z = static_cast<float>(lua_tonumber(L, -1));
                // This pop takes z, whatever its type was; the next one takes the table.
                lua_pop(L, 1);
            }
            lua_pop(L, 1);
            return out;
        }
        // The value was a reference but neither a usable vector nor a table, for instance a
        // function. It is popped so the error below leaves the stack as it was found.
        lua_pop(L, 1);
    }
    throw std::runtime_error(std::string(expected) + " expected");
}

// Turns the plain number a script passes into the enum. The test has to come before the cast,
// since the cast itself would accept any integer and hand the tween code a curve that does not
// exist. The upper limit in the message is the number of InOutBounce, so a curve added after that
// one needs a new limit here.
tween::Ease CheckEase(int ease) {
    if (!tween::IsKnownEase(ease))
        throw std::runtime_error("unknown ease " + std::to_string(ease) + " (valid: 0 to " +
                                 std::to_string(static_cast<int>(tween::Ease::InOutBounce)) + ")");
    return static_cast<tween::Ease>(ease);
}

// Both vector classes are looked up by C++ type, not by script name, and each has its own test: a
// host that already knows Vector2 but not Vector3 gets just the second.
void RegisterVectors(script::Host& host) {
    // Other subsystems may carry vectors too: whoever comes first registers them.
    using engine::Vector2;
    using engine::Vector3;
    // The constructor takes both components. Scripts that want to skip the object can pass a table
    // where a function converts its argument with ToVector.
    if (!host.FindClass(script::TypeTag<Vector2>()))
        host.Class<Vector2>("Vector2",
                            "A 2-D vector (x, y); functions that take one also accept a table {x = 1, y = 2}.")
            .Constructor([](float x, float y) {
                // The script receives a shared_ptr to a new vector of its own, so writing to v.x
                // changes that object alone.
                return std::make_shared<Vector2>(Vector2{x, y});
            })
            .Params("x, y")
            .Doc("a new vector")
            .Property("x", &Vector2::x)
            .Doc("the x component")
            .Property("y", &Vector2::y)
            .Doc("the y component");
    // x, y and z are bound as member pointers, so a script reads and writes the fields of the
    // vector directly, with no check on the numbers.
    if (!host.FindClass(script::TypeTag<Vector3>()))
        host.Class<Vector3>("Vector3",
                            "A 3-D vector (x, y, z); functions that take one also accept a table "
                            "{x = 1, y = 2, z = 3}.")
            .Constructor([](float x, float y, float z) {
                // All three components are named in the initialiser, so a vector made by this
                // constructor has no field left to a default.
                return std::make_shared<Vector3>(Vector3{x, y, z});
            })
            .Params("x, y, z")
            .Doc("a new vector")
            .Property("x", &Vector3::x)
            .Doc("the x component")
            .Property("y", &Vector3::y)
            .Doc("the y component")
            .Property("z", &Vector3::z)
            .Doc("the z component");
}

// Turns a borrowed pointer into a handle that a script may keep, with null becoming nil.
// shared_from_this needs an object that a shared_ptr already owns; for one on the stack it would
// throw. A kept handle holds the memory, not the scene object's life: the object can be destroyed
// while a script still has it.
std::shared_ptr<engine::SceneObject> Shared(engine::SceneObject* o) { return o ? o->shared_from_this() : nullptr; }

// The lambdas below read PanelManager::mInst and the layer names when a script asks for them, not
// now. The bindings can therefore be registered before the instance exists, and a script that asks
// too early sees nil.
void RegisterPanelManager(script::Host& host) {
    using uibridge::PanelManager;
    // Params and Doc describe the member named just before them, so an entry has to be moved or
    // removed together with its two followers. The script names are the strings given here, so
    // renaming a C++ method leaves scripts alone, while changing a string breaks them.
    host.Class<PanelManager>("Vandra.PanelManager",
                             "Panels on the layers of the GUI camera; the one instance is mInst.")
        .CheckArgumentCounts()
        .StaticProperty("mInst", [] { return PanelManager::mInst.get(); })
        .Doc("the instance, made at start-up (nil before)")
        .StaticProperty("LAYER_MASK_NAME", [] { return std::string(PanelManager::LAYER_MASK_NAME); })
        .Doc("\"Mask\", the rendering layer of masks")
        .StaticProperty("LAYER_DIALOG_NAME", [] { return std::string(PanelManager::LAYER_DIALOG_NAME); })
        .Doc("\"Dialog\", the rendering layer of dialogs")
        .StaticProperty("LAYER_EFFECT_NAME", [] { return std::string(PanelManager::LAYER_EFFECT_NAME); })
        .Doc("\"Effect\", the rendering layer of effects")
        .ReadOnly("SHADE_NAME", [](PanelManager& p) { return p.SHADE_NAME; })
        .Doc("\"Shade\", the name of the shade mask behind dialogs")
        .ReadOnly("Parent", [](PanelManager& p) { return Shared(p.Parent()); })
        .Doc("the scene object tagged \"GuiCamera\" that holds the panels; nil while there is none")
        .Method("CreatePanel",
                [](PanelManager& p, const std::string& name, script::Function func) { p.CreatePanel(name, func); })
        .Params("name, func")
        .Doc("looks for the panel `name` under Parent and does nothing else: it creates no panel and never calls func")
        .Method("ClosePanel", [](PanelManager& p, const std::string& name) { p.ClosePanel(name); })
        .Params("name")
        .Doc(
            "closes the panel object `name` .. \"Panel\": calls the script function OnDestroy() of the module named "
            "like it, unregisters it and destroys it; no such panel does nothing")
        .Method("CloseAllPanel", [](PanelManager& p) { p.CloseAllPanel(); })
        .Doc("closes every open panel as ClosePanel does: the last layer first, and in a layer the last opened first");
}

// Shipped bundles for scripts (a UI package to hand to PackageManager:AddPackage): a name
// inside the streaming-assets folder, never a path that leaves it.
std::shared_ptr<engine::archive::Bundle> LoadShippedBundle(const std::string& name) {
    // The name is checked before it is joined to the folder, because the join is plain text: a
    // name with ".." in it would otherwise be followed out of the folder when the file is opened.
    if (!paths::Utility::IsContainedName(name))
        throw std::runtime_error("bundle name must stay inside the shipped files: " + name);
    // A runtime has to be current, since the folder comes from its platform. With the folder
    // "/data" and the name "main.ab" the path is "/data/main.ab".
    std::string path = engine::Runtime::Current()->GetPlatform().streamingAssetsPath + "/" + name;
    // Testing for the file first gives the script an error with the short name it passed rather
    // than whatever Open reports. A folder of that name is refused too.
    if (!engine::Files::IsFile(path)) throw std::runtime_error("no bundle " + name);
    // The bundle gets both texts: the full path to read from, and the script's name as the one it
    // is known by.
    return engine::archive::Bundle::Open(path, name);
}

// An asset of a bundle by name, of the given type ("template", "text"...) or of whatever type
// the first asset of that name has; nil when the bundle has none.
std::shared_ptr<engine::archive::Asset> LoadBundleAsset(engine::archive::Bundle& b, const std::string& name,
                                                        const std::optional<std::string>& type) {
    // The kind has no starting value: each way to the load at the end either sets it or leaves the
    // function first. A new branch has to keep to that.
    engine::archive::AssetType t;
    if (type) {
        // A kind that was given but is not known is a mistake in the script and raises, with the
        // valid names in the message. A known kind the bundle lacks for this name is left to
        // LoadAsset.
        auto parsed = engine::archive::ParseAssetType(*type);
        if (!parsed)
            throw std::runtime_error("unknown asset type \"" + *type +
                                     "\" (types: " + engine::archive::AssetTypeNames() + ")");
        t = *parsed;
    } else {
        // Without a kind the bundle's own listing decides. If "hero" is listed first as a texture
        // and then as a text, nil gives the texture, and the text can be had just by naming its
        // kind.
        const engine::archive::BundleAssetInfo* info = b.Find(name);
        // No asset of that name means nil for the script, not an error, so a script can probe a
        // bundle for optional content.
        if (!info) return nullptr;
        t = info->type;
    }
    return b.LoadAsset(name, t);
}

// The Asset class that LoadAsset and LoadAllAssets hand out is registered by RegisterResources,
// which registerUibridgeBindings runs before this function.
void RegisterWebTypes(script::Host& host) {
    // The test covers the AssetBundle class alone. The form binding at the end is registered
    // whether or not the class was already there.
    if (!host.FindClass(script::TypeTag<engine::archive::Bundle>()))
        host.Class<engine::archive::Bundle>("AssetBundle",
                                            "A resource bundle from the shipped files: its assets by name.")
            .CheckArgumentCounts()
            .Static("LoadFromFile", &LoadShippedBundle)
            .Params("name")
            .Doc(
                "opens the bundle `name` of the shipped (streaming-assets) folder; a name leaving that folder or a "
                "missing file raises an error")
            .ReadOnly("name", [](engine::archive::Bundle& b) { return b.name(); })
            .Doc("the bundle's name")
            .Method("GetAllAssetNames", [](engine::archive::Bundle& b) { return b.GetAllAssetNames(); })
            .Doc("the names of its assets")
            .Method("LoadAsset", [](engine::archive::Bundle& b, const std::string& name,
                                    std::optional<std::string> type) { return LoadBundleAsset(b, name, type); })
            .Params("name, type")
            .Doc(
                "the asset `name` of kind `type` (\"template\", \"text\"...; nil for whatever kind it has); nil when "
                "the "
                "bundle has none such; an unknown kind raises an error")
            .Method("LoadAllAssets",
                    [](engine::archive::Bundle& b, std::optional<std::string> type) {
                        // The result keeps the order of the bundle's listing, and it is an empty
                        // table, not nil, when nothing matches. A kind name that does not exist
                        // also matches nothing and gives an empty table, where LoadAsset would
                        // raise.
                        std::vector<std::shared_ptr<engine::archive::Asset>> all;
                        // The loop runs over a copy of the listing, so a load that touched the
                        // bundle's own list could not upset the iteration. The kind is passed on
                        // with each name: if "a" exists as a text and as a texture, asking by name
                        // alone would return the first one twice.
                        for (const auto& a : std::vector(b.assets()))
                            if (!type || *type == engine::archive::AssetTypeName(a.type))
                                all.push_back(LoadBundleAsset(b, a.name, engine::archive::AssetTypeName(a.type)));
                        return all;
                    })
            .Params("type")
            .Doc("every asset, or every asset of kind `type` when not nil")
            .ReadOnly("unloaded", [](engine::archive::Bundle& b) { return b.unloaded(); })
            .Doc("true once Unload ran")
            .Method("Unload", [](engine::archive::Bundle& b, bool all) { b.Unload(all); })
            .Params("all")
            .Doc("closes the bundle; `all` true also unloads the assets loaded from it");
    // This adds the form class whose objects scripts pass as wwwForm to the web requests of
    // PackageManager. It lives with the core bindings and is only called from here.
    core::registerFormBinding(host);
}

// Scripts get the view class, not the toolkit's context itself. The members ask the view for its
// context at the moment a script reads them, so a handler sees the state at that time.
void RegisterEventContext(script::Host& host) {
    using V = EventContextView;
    // x, y and touchId come out of the same input event, so they describe one touch together. All
    // but StopPropagation are read-only: a handler cannot rewrite the event for the handlers that
    // run after it.
    host.Class<V>("EventContext",
                  "What an input handler is told: the event, where it happened and whether it should go "
                  "on to the parents.")
        .ReadOnly("type", [](V& v) { return std::string(ui::EventTypeName(v.context().type)); })
        .Doc("the event's name (\"onClick\", \"onTouchBegin\"...)")
        .ReadOnly("x", [](V& v) { return v.context().inputEvent.position.x; })
        .Doc("the touch or pointer x on the screen, in pixels")
        .ReadOnly("y", [](V& v) { return v.context().inputEvent.position.y; })
        .Doc("the touch or pointer y on the screen, in pixels (downwards)")
        .ReadOnly("touchId", [](V& v) { return v.context().inputEvent.touchId; })
        .Doc("the touch's id (0 for the mouse)")
        .ReadOnly("data", [](V& v) { return v.context().dataText; })
        .Doc("the event's text, e.g. the link of an \"onClickLink\"")
        .ReadOnly("isPropagationStopped", [](V& v) { return v.context().isPropagationStopped(); })
        .Doc("whether StopPropagation was called")
        .Method("StopPropagation", [](V& v) { v.context().StopPropagation(); })
        .Doc("keeps the event from reaching the parent objects");
}

// A vector argument that may be left out (nil): the tweens that take a single number.
engine::Vector2 OptionalVector(const script::Value& v) {
    // nil becomes (0, 0), and the callee cannot tell the two apart. That suits the tweens driven
    // by a single number, but "TweenResize" or "TweenMoveX" are not told apart here, so nil given
    // to a vector form means a target of (0, 0).
    if (v.isNil()) return {0, 0};
    // Anything other than nil has to be a real vector, even when the chosen tween will not use it.
    return ToVector<engine::Vector2>(v, "Vector2");
}

using P = PackageManager;
using PackageManagerClass = script::ClassBuilder<P>;

// The packages and the id registry.
void BindPackages(PackageManagerClass& c) {
    // These entries are bare member pointers, so the script's arguments map one to one onto the
    // C++ parameters; changing a signature in PackageManager changes what scripts must pass. Where
    // an id is returned, it is text, and scripts hold that text rather than the object, which the
    // UI tree owns.
    c.Method("AddPackage", &P::AddPackage)
        .Params("bundle")
        .Doc("adds the UI package held in the bundle (from AssetBundle.LoadFromFile); nil adds nothing")
        .Method("AddPackageObject", &P::AddPackageObject)
        .Params("bundle, packageName, viewName")
        .Doc("AddPackage(bundle), then CreateObject(packageName, viewName); returns the new object's id")
        .Method("CreateObject", &P::CreateObject)
        .Params("packageName, viewName")
        .Doc(
            "creates the view `viewName` of the package full screen, on top of the root, sized with the screen; "
            "returns its id. A view that is missing or no component raises an error")
        .Method("AddChildObject", &P::AddChildObject)
        .Params("comName, childComName")
        .Doc(
            "moves the object `childComName` into the component `comName`; returns childComName, or \"\" when either "
            "is missing or `comName` is no component")
        .Method("GetFairyChildObject", &P::GetFairyChildObject)
        .Params("comName, childName")
        .Doc("the id of the direct child named `childName` of the component `comName`, \"\" when there is none")
        .Method("RemovePackageObject", &P::RemovePackageObject)
        .Params("comName")
        .Doc("disposes the object and forgets its id")
        .Method("RemovePackage", &P::RemovePackage)
        .Params("comName")
        .Doc("disposes the object, forgets every id of its view and removes its UI package with its loaded assets")
        .Method("GetFairyItemURL", &P::GetFairyItemURL)
        .Params("packageName, itemName")
        .Doc("the resource address (\"ui://...\") of an item of a package, for SetFairyIcon");
}

// The property getters and setters (list selection and scroll pages among them).
void BindProperties(PackageManagerClass& c) {
    // What a setter or getter does for an id without an object, or for an object of another kind,
    // is decided by the helpers in UiTarget.h, not in this table. The strings are the script
    // interface, so spellings such as SetFairyHeigh have to stay. Two entries use lambdas because
    // their results need converting: GetFairyObjectXY puts its vector into a new shared object
    // that the script may keep and change, and GetCachedTransform turns a pointer into a handle.
    c.Method("SetFairyObjectRotation", &P::SetFairyObjectRotation)
        .Params("comName, rotation")
        .Doc("rotation in degrees")
        .Method("SetFairyObjectX", &P::SetFairyObjectX)
        .Params("comName, x")
        .Doc("x position in pixels")
        .Method("SetFairyObjectY", &P::SetFairyObjectY)
        .Params("comName, y")
        .Doc("y position in pixels (downwards)")
        .Method("SetFairyObjectXY", &P::SetFairyObjectXY)
        .Params("comName, x, y")
        .Doc("position in pixels")
        .Method("GetFairyObjectX", &P::GetFairyObjectX)
        .Params("comName")
        .Doc("x position in pixels; 0 when the id is missing")
        .Method("GetFairyObjectY", &P::GetFairyObjectY)
        .Params("comName")
        .Doc("y position in pixels; 0 when the id is missing")
        .Method("GetFairyObjectXY",
                [](P& p, const std::string& id) { return std::make_shared<engine::Vector2>(p.GetFairyObjectXY(id)); })
        .Params("comName")
        .Doc("the position as a Vector2; (0, 0) when the id is missing")
        .Method("SetFairyObjectZ", &P::SetFairyObjectZ)
        .Params("comName, z")
        .Doc("z position; a missing id raises an error")
        .Method("SetFairyObjectScale", &P::SetFairyObjectScale)
        .Params("comName, x, y")
        .Doc("horizontal and vertical scale of a component (1 is unscaled)")
        .Method("SetFairyWidth", &P::SetFairyWidth)
        .Params("comName, width")
        .Doc("width in pixels")
        .Method("SetFairyHeigh", &P::SetFairyHeigh)
        .Params("comName, height")
        .Doc("height in pixels")
        .Method("GetFairyWidth", &P::GetFairyWidth)
        .Params("comName")
        .Doc("width in pixels; 0 when the id is missing")
        .Method("GetFairyHeigh", &P::GetFairyHeigh)
        .Params("comName")
        .Doc("height in pixels; 0 when the id is missing")
        .Method("SetFairyAlpha", &P::SetFairyAlpha)
        .Params("comName, alpha")
        .Doc("opacity in percent: 100 opaque, 0 invisible")
        .Method("SetFairyVisible", &P::SetFairyVisible)
        .Params("comName, visible")
        .Doc("shows or hides the object")
        .Method("SetFairyGrayed", &P::SetFairyGrayed)
        .Params("comName, grayed")
        .Doc("the greyed-out look")
        .Method("SetFairyTouchable", &P::SetFairyTouchable)
        .Params("comName, touchable")
        .Doc("whether the object takes touches")
        .Method("SetFairySortingOrder", &P::SetFairySortingOrder)
        .Params("comName, sortingOrder")
        .Doc("drawing order among its siblings (higher on top)")
        .Method("SetFairyText", &P::SetFairyText)
        .Params("comName, value, isPromptText")
        .Doc("the object's text; with `isPromptText` true the placeholder text of a text input instead")
        .Method("GetFairyText", &P::GetFairyText)
        .Params("comName")
        .Doc("the object's text; \"\" when the id is missing")
        .Method("SetFairyTitle", &P::SetFairyTitle)
        .Params("comName, value")
        .Doc("the title of a component (what buttons and labels show)")
        .Method("SetFairyIcon", &P::SetFairyIcon)
        .Params("comName, icon")
        .Doc("the icon address (\"ui://...\" or an external address the icon manager loads)")
        .Method("SetFairyItemIcon", &P::SetFairyItemIcon)
        .Params("comName, packageName, itemName")
        .Doc("the icon, from an item of a package")
        .Method("SetFairySelected", &P::SetFairySelected)
        .Params("comName, isSelected")
        .Doc("a button's selected state")
        .Method("SetFairyControllerSelectedIndex", &P::SetFairyControllerSelectedIndex)
        .Params("comName, controllerName, selectedIndex")
        .Doc(
            "selects page `selectedIndex` (from 0) of the component's controller `controllerName`; an unknown "
            "controller does nothing")
        .Method("SetFairyItemSelectedIndex", &P::SetFairyItemSelectedIndex)
        .Params("comName, selectedIndex")
        .Doc("a list's selected index (from 0)")
        .Method("SetFairyItemSelected", &P::SetFairyItemSelected)
        .Params("comName, selectedIndex")
        .Doc("adds item `selectedIndex` of a list to the selection and scrolls it into view; -1 clears the selection")
        .Method("SetFairyListNumItems", &P::SetFairyListNumItems)
        .Params("comName, numItems, isVirtual, selectedIndex")
        .Doc(
            "sets a list's item count (the renderer fills the items); `isVirtual` true recycles item objects while "
            "scrolling; then selects `selectedIndex`, or clears the selection for -1 or an empty list")
        .Method("SetFairyProgressValue", &P::SetFairyProgressValue)
        .Params("comName, minValue, maxValue")
        .Doc("a progress bar's value `minValue` out of `maxValue` (the first number is the current value)")
        .Method("SetFairySliderValue", &P::SetFairySliderValue)
        .Params("comName, minValue, maxValue")
        .Doc("a slider's (or else a progress bar's) value `minValue` out of `maxValue`")
        .Method("SetFairySliderScrollPosX", &P::SetFairySliderScrollPosX)
        .Params("comName, scrollPosX, ani")
        .Doc("horizontal scroll position in pixels, animated when `ani` is true")
        .Method("SetFairySliderScrollPosY", &P::SetFairySliderScrollPosY)
        .Params("comName, scrollPosY, ani")
        .Doc("vertical scroll position in pixels, animated when `ani` is true")
        .Method("SetFairySliderScrollPosXY", &P::SetFairySliderScrollPosXY)
        .Params("comName, scrollPosX, scrollPosY, ani")
        .Doc("both scroll positions in pixels, animated when `ani` is true")
        .Method("SetFairySliderScrollPageX", &P::SetFairySliderScrollPageX)
        .Params("comName, pageX")
        .Doc("a list's horizontal page (from 0)")
        .Method("SetFairySliderScrollPageY", &P::SetFairySliderScrollPageY)
        .Params("comName, pageY")
        .Doc("a list's vertical page (from 0)")
        .Method("SetFairySliderScrollPageXY", &P::SetFairySliderScrollPageXY)
        .Params("comName, pageX, pageY")
        .Doc("a list's horizontal, then vertical page")
        .Method("GetFairySliderScrollX", &P::GetFairySliderScrollX)
        .Params("comName")
        .Doc("the horizontal scroll position in pixels")
        .Method("GetFairySliderScrollY", &P::GetFairySliderScrollY)
        .Params("comName")
        .Doc("the vertical scroll position in pixels")
        .Method("GetFairySliderContentHeightOrWidth", &P::GetFairySliderContentHeightOrWidth)
        .Params("comName, type")
        .Doc("the scrolled content's height for `type` 1, its width for any other")
        .Method("GetFairySliderViewHeightOrWidth", &P::GetFairySliderViewHeightOrWidth)
        .Params("comName, type")
        .Doc("the visible view's height for `type` 1, its width for any other")
        .Method("SetFairyFillAmount", &P::SetFairyFillAmount)
        .Params("comName, fillAmount, fillTotalAmount")
        .Doc("an image's fill: `fillAmount` out of `fillTotalAmount` (a total of 0 fills nothing)")
        .Method("SetFairyLoaderColor", &P::SetFairyLoaderColor)
        .Params("comName, r, g, b, a")
        .Doc("a loader's tint, each channel 0 to 255")
        .Method("SetFairyImageColor", &P::SetFairyImageColor)
        .Params("comName, r, g, b, a")
        .Doc("an image's tint, each channel 0 to 1")
        .Method("SetFairyTexture2D", &P::SetFairyTexture2D)
        .Params("comName, texture")
        .Doc("shows `texture` in an image that already shows a texture (else nothing)")
        .Method("SetFairyNativeObject", &P::SetFairyNativeObject)
        .Params("comName, go")
        .Doc("shows a copy of the scene object `go` in a graph object")
        .Method("SetFairyBatching", &P::SetFairyBatching)
        .Params("comName, fairyBatching")
        .Doc("a component's draw-batching flag")
        .Method("GetCachedTransform", [](P& p, const std::string& id) { return Shared(p.GetCachedTransform(id)); })
        .Params("comName")
        .Doc(
            "always nil: the UI toolkit draws its own tree, so no UI object has a scene object behind it "
            "(an id that is a lookup error still raises)");
}

// The web requests.
void BindWebRequests(PackageManagerClass& c) {
    // The calls return before the answer is there, so a script has to carry on inside callFun or
    // errorFun. The texture handed over by the image form is of the class NTexture, which
    // RegisterIcons adds to the host unless it is already known.
    c.Method("GetWebRequest_Text", &P::GetWebRequest_Text)
        .Params("url, wwwForm, callFun, errorFun, timeout")
        .Doc(
            "requests `url` (a GET, or a POST of `wwwForm` when not nil) with a time-out in whole seconds and returns "
            "at once; later callFun(text) gets the answer, or errorFun() runs on failure (either may be nil)")
        .Method("GetWebRequest_Image", &P::GetWebRequest_Image)
        .Params("url, wwwForm, callFun, errorFun, timeout")
        .Doc("as GetWebRequest_Text, and callFun(texture) gets the answer decoded as an image (an NTexture)");
}

// The event bindings (list item clicks and renderer among them).
void BindEvents(PackageManagerClass& c) {
    // Handlers follow two rules. Those that replace can be bound again freely, while the drag
    // handlers and SetFairyListClickItem pile up: a view that binds its drag start on each of
    // three openings without being recreated gets three calls per drag. The meaning of nil differs
    // as well: it clears a click or touch handler but leaves a combo box or text input handler in
    // place, so the latter cannot be unbound by passing nil.
    c.Method("SetFairyClick", &P::SetFairyClick)
        .Params("comName, onClick, stopPropagation")
        .Doc(
            "calls onClick() when the object is clicked, replacing earlier click handlers; `stopPropagation` true "
            "keeps the click from reaching the parent objects. nil clears the handlers (the flag still applies)")
        .Method("SetFairyTouchBegin", &P::SetFairyTouchBegin)
        .Params("comName, callback")
        .Doc(
            "calls callback(context) with an EventContext when a touch begins on the object; replaces the earlier one, "
            "nil clears it")
        .Method("SetFairyTouchEnd", &P::SetFairyTouchEnd)
        .Params("comName, callback")
        .Doc("calls callback(context) when a touch on the object ends; replaces the earlier one, nil clears it")
        .Method("SetFairyBtnOnTouchBegainOrOut", &P::SetFairyBtnOnTouchBegainOrOut)
        .Params("comName, callback, isOver")
        .Doc(
            "calls callback() when a touch begins on the object (`isOver` true) or ends (false); replaces the earlier "
            "one")
        .Method("SetFairyGlobalTouchBegin", &P::SetFairyGlobalTouchBegin)
        .Params("comName, callback")
        .Doc(
            "calls callback(context) when a touch begins anywhere on the screen, replacing every earlier screen-wide "
            "one (the id must resolve, it is not the target)")
        .Method("SetFairyGlobalTouchEnd", &P::SetFairyGlobalTouchEnd)
        .Params("comName, callback")
        .Doc(
            "calls callback(context) when a touch ends anywhere on the screen, replacing every earlier screen-wide one")
        .Method("SetFairyOnDragStart", &P::SetFairyOnDragStart)
        .Params("comName, callback")
        .Doc("adds callback() for a drag start (each call adds one more)")
        .Method("SetFairyOnDragMove", &P::SetFairyOnDragMove)
        .Params("comName, callback")
        .Doc("adds callback() for each drag move (each call adds one more)")
        .Method("SetFairyOnDragEnd", &P::SetFairyOnDragEnd)
        .Params("comName, callback")
        .Doc("adds callback() for a drag end (each call adds one more)")
        .Method("SetFairyGObjectFun", &P::SetFairyGObjectFun)
        .Params("comName, funName, callback")
        .Doc(
            "calls callback(context) for the object's event `funName`: \"onAddedToStage\", \"onClickLink\", "
            "\"onDragEnd\", \"onDragMove\", \"onDragStart\", \"OnGearStop\", \"onKeyDown\", \"onPositionChanged\", "
            "\"onRemovedFromStage\", \"onRightClick\", \"onRollOut\", \"onRollOver\" or \"onSizeChanged\" (any other "
            "does nothing); replaces the earlier one")
        .Method("SetFairyListClickItem", &P::SetFairyListClickItem)
        .Params("comName, callback, selectedIndex, activeReturnIndex")
        .Doc(
            "adds a handler for a click on an item of a list: callback(index) with the selected index when "
            "`activeReturnIndex` is true, else callback(context); first selects `selectedIndex` unless it is -1")
        .Method("SetFairyListRenderer", &P::SetFairyListRenderer)
        .Params("comName, callback, numItems, isVirtual")
        .Doc(
            "sets the list's item renderer: callback(index, itemId) fills item `index` (from 0), whose id works with "
            "every call here (a virtual list reuses ids). `isVirtual` true recycles items; `numItems` >= 0 sets the "
            "item count, -1 keeps it")
        .Method("SetFairyComboBoxOnChange", &P::SetFairyComboBoxOnChange)
        .Params("comName, callback")
        .Doc(
            "calls callback(index) with the selected index when a combo box's selection changes; nil keeps the earlier "
            "one")
        .Method("SetFairyInputTextOnFocusIn", &P::SetFairyInputTextOnFocusIn)
        .Params("comName, callback")
        .Doc("calls callback() when a text input gains focus; nil keeps the earlier one")
        .Method("SetFairyInputTextOnFocusOut", &P::SetFairyInputTextOnFocusOut)
        .Params("comName, callback")
        .Doc("calls callback() when a text input loses focus; nil keeps the earlier one")
        .Method("SetFairyInputOnChange", &P::SetFairyInputOnChange)
        .Params("comName, callback")
        .Doc("calls callback() when a text input's text changes; nil keeps the earlier one")
        .Method("SetFairySliderOnChange", &P::SetFairySliderOnChange)
        .Params("comName, callBack")
        .Doc("calls callBack(value) with the slider's value when it changes")
        .Method("SetFairySliderGripTouchEnd", &P::SetFairySliderGripTouchEnd)
        .Params("comName, callBack")
        .Doc("calls callBack(value) with the slider's value when its grip is released")
        .Method("SetFairySliderScroll", &P::SetFairySliderScroll)
        .Params("comName, callback")
        .Doc("calls callback() while the component's scroll pane scrolls")
        .Method("SetFairySliderScrollEnd", &P::SetFairySliderScrollEnd)
        .Params("comName, callback")
        .Doc("calls callback() when its scrolling ends");
}

// The transitions and object tweens.
void BindTransitions(PackageManagerClass& c) {
    // SetFairyGObjectTween is the one entry here that goes through a lambda. It takes its last
    // argument as a raw script value so that OptionalVector can accept nil, a Vector2 or a table.
    // A value that is none of these raises "Vector2 expected" before PackageManager is called,
    // even for a tween such as "TweenRotate" that uses param1 alone.
    c.Method("SetFairyTransitionPlay", &P::SetFairyTransitionPlay)
        .Params("comName, transitionName, isPlayer, playCallbackFun, reverseCallbackFun, timeScale")
        .Doc(
            "plays the component's transition once at speed `timeScale` (1 normal): forward when `isPlayer` is true, "
            "then playCallbackFun(); in reverse when false, then reverseCallbackFun() (either may be nil). A "
            "transition that is missing or already playing is left alone")
        .Method("SetFairyTransitionTimeScale", &P::SetFairyTransitionTimeScale)
        .Params("comName, transitionName, timeScale")
        .Doc("the transition's speed (1 normal)")
        .Method("SetFairyTransitionStop", &P::SetFairyTransitionStop)
        .Params("comName, transitionName")
        .Doc("stops the transition at its end state, without its completion function")
        .Method("SetFairyGObjectTween",
                [](P& p, const std::string& id, const std::string& name, float durate, float param1,
                   script::Value vect) { p.SetFairyGObjectTween(id, name, durate, param1, OptionalVector(vect)); })
        .Params("comName, tweenName, duration, param1, vect")
        .Doc(
            "tweens a property from its current value to a target over `duration` seconds: \"TweenMoveX\", "
            "\"TweenMoveY\" move to x or y = `param1`; \"TweenFade\" moves to position `vect` (it does not fade); "
            "\"TweenResize\" to size `vect`; \"TweenRotate\" to `param1` degrees; \"TweenScale\" to scale `vect`; "
            "\"TweenScaleX\", \"TweenScaleY\" to `param1`. `vect` is a Vector2 or {x, y}, nil for the number forms; "
            "other names do nothing");
}

void RegisterPackageManager(script::Host& host) {
    // The builder is kept in a variable because the class is filled in by several functions. They
    // take it by reference, so all of them add to this one class.
    PackageManagerClass c = host.Class<P>(
        "PackageManager",
        "UI packages and their objects, reached by text ids. "
        "CreateObject returns an id \"<package>#<view>/<number>\"; children and list items get ids under the same "
        "view. A call on an id that resolves to nothing does nothing (getters answer 0 or \"\"), a call on the "
        "wrong kind of object raises an error; the one instance is mInst.");
    // The argument count check is switched on before any member is added. Unlike the mInst of
    // PanelManager, ResourceManager and IconManager, this one has a setter too, so code that keeps
    // the pointer across script calls may be left with an instance that is no longer the current
    // one.
    c.CheckArgumentCounts()
        .StaticProperty(
            "mInst", [] { return P::mInst.get(); }, [](P* p) { P::mInst = p; })
        .Doc("the instance, made at start-up (nil before); scripts may set it")
        .ReadOnly("packageObjectCount", [](P& p) { return p.registry().packageObjectCount; })
        .Doc("the last object number handed out");
    // The groups are split by topic and do not depend on each other. A new script call belongs in
    // the group whose subject it shares.
    BindPackages(c);
    BindProperties(c);
    BindWebRequests(c);
    BindEvents(c);
    BindTransitions(c);
}

// Scripts see a curve as a plain integer: Ease.OutQuad is read from this table, passed to SetEase
// and turned back into the enum by CheckEase.
void RegisterEases(script::Host& host) {
    using E = tween::Ease;
    // The row order has no meaning, since each name carries its own enum value. A curve added to
    // the enum but not here has no name in scripts, although its number could still be accepted by
    // CheckEase.
    static const std::pair<const char*, E> kNames[] = {
        {"Unset", E::Unset},           {"Linear", E::Linear},
        {"InSine", E::InSine},         {"OutSine", E::OutSine},
        {"InOutSine", E::InOutSine},   {"InQuad", E::InQuad},
        {"OutQuad", E::OutQuad},       {"InOutQuad", E::InOutQuad},
        {"InCubic", E::InCubic},       {"OutCubic", E::OutCubic},
        {"InOutCubic", E::InOutCubic}, {"InQuart", E::InQuart},
        {"OutQuart", E::OutQuart},     {"InOutQuart", E::InOutQuart},
        {"InQuint", E::InQuint},       {"OutQuint", E::OutQuint},
        {"InOutQuint", E::InOutQuint}, {"InExpo", E::InExpo},
        {"OutExpo", E::OutExpo},       {"InOutExpo", E::InOutExpo},
        {"InCirc", E::InCirc},         {"OutCirc", E::OutCirc},
        {"InOutCirc", E::InOutCirc},   {"InElastic", E::InElastic},
        {"OutElastic", E::OutElastic}, {"InOutElastic", E::InOutElastic},
        {"InBack", E::InBack},         {"OutBack", E::OutBack},
        {"InOutBack", E::InOutBack},   {"InBounce", E::InBounce},
        {"OutBounce", E::OutBounce},   {"InOutBounce", E::InOutBounce},
    };
    // The table holds constants and no functions; the loop below fills it and gives each constant
    // a description made from its name.
    auto table = host.Table("Ease",
                            "The easing curves of TweenUtils.SetEase: In starts slowly, Out ends slowly, "
                            "InOut does both; Back overshoots, Elastic and Bounce spring at the end.");
    // Each row gives one constant. The description is derived from the name, so new names have to
    // keep the In, Out or InOut prefix for the text to come out right.
    for (auto& [name, value] : kNames) {
        std::string_view n = name;
        // Cuts the prefix off to get the family: "InOutSine" loses 5 characters, "OutSine" 3 and
        // "InSine" 2, and each leaves "Sine". InOut has to be tested ahead of the plain In case,
        // which would turn "InOutSine" into "OutSine". Unset and Linear have no prefix and yield a
        // meaningless rest that the next statement does not use. A name shorter than 2 characters
        // would make substr throw.
        std::string family = std::string(n.substr(n.starts_with("InOut") ? 5 : n.starts_with("Out") ? 3 : 2));
        // The two names without a prefix are picked out first, as they would otherwise fall
        // through to the In text. "InOutQuad" gives "Quad curve, slow at both ends" and "OutQuad"
        // gives "Quad curve, slowing down at the end".
        std::string text = n == "Unset" || n == "Linear" ? std::string("constant speed")
                           : n.starts_with("InOut")      ? family + " curve, slow at both ends"
                           : n.starts_with("Out")        ? family + " curve, slowing down at the end"
                                                         : family + " curve, starting slowly";
        // The number is the enum's own value, the same one CheckEase tests, so the two directions
        // cannot drift apart.
        table.Constant(name, static_cast<int>(value)).Doc(text);
    }
}

// ---------------------------------------------------------------- resources

using engine::SceneObject;
using engine::archive::Asset;
using ObjectHandle = std::shared_ptr<SceneObject>;

// A script's handle keeps the C++ object in memory after the scene has destroyed it, so the
// pointer is valid but the object is dead. Members of GameObject go through this check to raise a
// clear error with the object's name instead of working on a dead object; `destroyed` itself must
// not, or a script could not ask.
SceneObject& Live(SceneObject& o) {
    if (o.destroyed()) throw std::runtime_error("GameObject '" + o.name() + "' was destroyed");
    return o;
}

// For arguments that must be a live object: nil and destroyed get different messages. It returns a
// reference borrowed from the handle, good for as long as the caller holds that handle. It has
// nothing to do with the Need<T> of UiTarget.h, which checks UI object kinds.
SceneObject& Need(const ObjectHandle& o) {
    if (!o) throw std::runtime_error("GameObject expected, got nil");
    return Live(*o);
}

// The scene object counterpart of a nil-able result: null becomes nil, and otherwise the script
// shares ownership with the present owners. It does not test for destroyed objects; that happens
// when the script uses the handle.
ObjectHandle Handle(SceneObject* o) { return o ? o->shared_from_this() : nullptr; }

// Serves both Instantiate forms that start from an asset. A null parent puts the new object at the
// top of the scene.
ObjectHandle InstantiateAsset(const std::shared_ptr<Asset>& asset, SceneObject* parent) {
    if (!asset) throw std::runtime_error("template expected, got nil");
    auto t = asset->GetTemplate();  // throws for an unloaded asset
    // An asset of another kind has no template and gives null here, so passing a texture called
    // "logo" raises "asset 'logo' is a texture, not a template".
    if (!t)
        throw std::runtime_error("asset '" + asset->name() + "' is a " + engine::archive::AssetTypeName(asset->type()) +
                                 ", not a template");
    // Instantiate returns a reference to an object that already has an owner, which is what lets
    // Handle add the script as a further one.
    return Handle(&engine::Runtime::Current()->Instantiate(*t, parent));
}

// Scripts get the loaded objects as one array (a table from 1, nil where an asset is missing).
void CallWithObjects(const script::Function& f, const uibridge::AssetArray& objects) {
    script::Host* h = f.host();
    // An empty function, or one whose host is not there, is skipped without an error: a load that
    // finishes with nobody to tell simply ends.
    if (!h) return;
    // The base marks where this call starts on the Lua stack. Once BeginCall has run, the call
    // must be ended by exactly one of AbortCall and FinishCall, otherwise its leftovers stay on
    // the stack.
    const int base = script::detail::BeginCall(*h, f);
    try {
        // Pushing the array builds a Lua table and can fail partway, with an unfinished table on
        // the stack. AbortCall gets the base so that it can clear whatever was pushed, and the
        // error then goes on to the loader.
        script::Stack<uibridge::AssetArray>::Push(h->L(), objects);
    } catch (...) {
        script::detail::AbortCall(*h, base);
        throw;
    }
    // The whole array counts as a single argument, so three loaded assets still mean a count of 1.
    // This line stands outside the try, so an error from the script function itself is not
    // followed by a second clean-up through AbortCall.
    script::detail::FinishCall(*h, base, 1);
}

std::function<void(const uibridge::AssetArray&)> Wrap(script::Function f) {
    // An empty script function becomes an empty std::function rather than a wrapper that does
    // nothing, so the loader can see that no callback was given.
    if (!f) return nullptr;
    // The function is captured by value because the load ends frames later, when the binding call
    // that supplied it has long returned.
    return [f](const uibridge::AssetArray& objects) { CallWithObjects(f, objects); };
}

void RegisterResources(script::Host& host) {
    // ResourceManager gets this pointer for script functions that reach it unwrapped, as
    // LoadPrefabArray_Lua passes them. It is set before the class is registered, so no script can
    // start such a load without it.
    uibridge::ResourceManager::scriptCaller = &CallWithObjects;

    // Most of what a script does with an asset is to pass it on, to GameObject.Instantiate for a
    // template. The members are all read-only; `unloaded` lets a script test an asset it has kept
    // before using it.
    host.Class<Asset>("Asset", "An asset loaded from a resource bundle (a template object, a text, a texture...).")
        .ReadOnly("name", [](Asset& a) { return a.name(); })
        .Doc("the asset's name in its bundle")
        .ReadOnly("type", [](Asset& a) { return std::string(engine::archive::AssetTypeName(a.type())); })
        .Doc("its kind: \"template\", \"texture\", \"audio\", \"text\", \"bytes\", \"uipackage\" or \"manifest\"")
        .ReadOnly("bundleName", [](Asset& a) { return a.bundleName(); })
        .Doc("the name of the bundle it came from")
        .ReadOnly("unloaded", [](Asset& a) { return a.unloaded(); })
        .Doc("true once its bundle was unloaded with everything loaded from it")
        .ReadOnly("text", [](Asset& a) { return a.bytes(); })
        .Doc("the asset's bytes as a string (the content of a text asset)")
        .ReadOnly("objectCount",
                  [](Asset& a) {
                      // GetTemplate raises for an unloaded asset, so this property does too, while
                      // an asset of another kind gives null and counts as 0.
                      auto t = a.GetTemplate();
                      // Both branches are doubles, the number type scripts use, so the count does
                      // not depend on how the host would convert a size_t.
                      return t ? static_cast<double>(t->ObjectCount()) : 0.0;
                  })
        .Doc("the number of scene objects a template makes (0 for other kinds)");

    // The four Instantiate entries share a name and differ in the number of arguments and in
    // whether the first is an Asset or a GameObject. A fifth form has to differ in the same way to
    // be told apart.
    if (!host.FindClass(script::TypeTag<SceneObject>()))
        host.Class<SceneObject>("GameObject", "A scene object; Instantiate makes one from a template asset.")
            .Static("Instantiate", [](std::shared_ptr<Asset> a) { return InstantiateAsset(a, nullptr); })
            .Params("asset")
            .Doc("a new scene object made from a template asset, at the top of the scene")
            .Static("Instantiate",
                    [](ObjectHandle o) { return Handle(&engine::Runtime::Current()->Instantiate(Need(o))); })
            .Params("original")
            .Doc("a copy of the scene object `original`, with its children")
            .Static("Instantiate",
                    [](std::shared_ptr<Asset> a, ObjectHandle parent) {
                        // nil is tested before Need is called, since Need would raise for it. A
                        // parent that was given but is already destroyed still raises, rather than
                        // quietly placing the object at the top of the scene.
                        return InstantiateAsset(a, parent ? &Need(parent) : nullptr);
                    })
            .Params("asset, parent")
            .Doc("a new scene object from a template, under `parent` (nil for the top of the scene)")
            .Static(
                "Instantiate",
                [](ObjectHandle o, ObjectHandle parent) {
                    // Both objects are checked before the copy starts, so a bad argument leaves
                    // the scene unchanged. C++ does not fix which of the two is checked first, so
                    // with both destroyed either message may appear.
                    return Handle(&engine::Runtime::Current()->Instantiate(Need(o), parent ? &Need(parent) : nullptr));
                })
            .Params("original, parent")
            .Doc("a copy of `original` under `parent` (nil for the top of the scene)")
            .Static("Find", [](std::string name) { return Handle(engine::Runtime::Current()->Find(name)); })
            .Params("name")
            .Doc("the first active scene object named `name`, nil when there is none")
            .Static("Destroy",
                    [](ObjectHandle o) {
                        // The test is written out here because Need raises for nil and for
                        // destroyed objects, and destroying twice is meant to be harmless for
                        // scripts. The handle stays usable for reading `destroyed` afterwards.
                        if (o && !o->destroyed()) engine::Runtime::Current()->Destroy(*o);
                    })
            .Params("object")
            .Doc(
                "destroys the object and its children at the end of the frame; nil or an object already destroyed does "
                "nothing")
            .ReadOnly("destroyed", [](SceneObject& o) { return o.destroyed(); })
            .Doc("true once the object was destroyed; every other member then raises an error")
            .Property(
                "name", [](SceneObject& o) { return Live(o).name(); },
                [](SceneObject& o, std::string name) { Live(o).SetName(std::move(name)); })
            .Doc("the object's name")
            .Property(
                "tag", [](SceneObject& o) { return Live(o).tag; },
                [](SceneObject& o, std::string tag) { Live(o).tag = std::move(tag); })
            .Doc("the object's tag")
            .Property(
                "layer", [](SceneObject& o) { return Live(o).layer; },
                [](SceneObject& o, int layer) { Live(o).layer = layer; })
            .Doc("its rendering layer (a number)")
            .ReadOnly("activeSelf", [](SceneObject& o) { return Live(o).activeSelf(); })
            .Doc("whether the object itself is active")
            .ReadOnly("activeInHierarchy", [](SceneObject& o) { return Live(o).activeInHierarchy(); })
            .Doc("whether it and all its parents are active")
            .ReadOnly("childCount", [](SceneObject& o) { return static_cast<double>(Live(o).children().size()); })
            .Doc("the number of its children")
            .ReadOnly("parent", [](SceneObject& o) { return Handle(Live(o).parent()); })
            .Doc("its parent, nil at the top of the scene")
            .ReadOnly("componentKinds",
                      [](SceneObject& o) {
                          // The names are collected into a fresh list, so what the script gets is
                          // a snapshot that does not follow later changes to the object.
                          std::vector<std::string> kinds;
                          // Components already destroyed but still in the object's list are passed
                          // over. An object with three components, one of them destroyed, gives
                          // two names. Two live components of one kind give that name twice.
                          for (const auto& c : Live(o).components())
                              if (!c->destroyed()) {
                                  // A registered kind supplies its own name; a component without
                                  // one gets the runtime's general name for it, so no live
                                  // component is dropped from the list.
                                  const auto* kind = engine::ComponentKinds::KindOf(*c);
                                  kinds.push_back(kind ? kind->name : engine::Runtime::KindName(*c));
                              }
                          return kinds;
                      })
            .Doc("the kinds of its live components (\"AudioSource\", script components by their names)")
            .Method("SetActive", [](SceneObject& o, bool active) { Live(o).SetActive(active); })
            .Params("active")
            .Doc("activates or deactivates the object (and so its children)")
            .Method("GetChild",
                    [](SceneObject& o, int index) {
                        // The children are borrowed by reference, not copied, so nothing between
                        // here and the return may add or remove a child.
                        const auto& kids = Live(o).children();
                        // Negative numbers are refused first, as the later cast to size_t would
                        // turn -1 into a huge index. With 3 children the valid indices are 0 to 2,
                        // and 3 raises "child index 3 out of range (0 to 2)". Scripts count from 0
                        // here, although Lua tables start at 1.
                        if (index < 0 || index >= static_cast<int>(kids.size()))
                            throw std::runtime_error("child index " + std::to_string(index) + " out of range (0 to " +
                                                     std::to_string(static_cast<int>(kids.size()) - 1) + ")");
                        // The child is returned by value, so the script holds its own handle and
                        // not a place in the parent's list.
                        return kids[static_cast<size_t>(index)];
                    })
            .Params("index")
            .Doc("the child at `index`, from 0; out of range raises an error")
            .Method("FindChild", [](SceneObject& o, std::string path) { return Handle(Live(o).FindChild(path)); })
            .Params("path")
            .Doc("the descendant at the path of names (\"a/b\"), nil when there is none");

    using RM = uibridge::ResourceManager;
    // The load functions come in two forms. LoadPrefab and LoadPrefabArray wrap the script
    // function into a C++ callback, while LoadPrefabArray_Lua hands it over as it is; both call
    // the script with one table. A script should pair each load with an UnloadAssetBundle, since a
    // bundle stays loaded while uses of it are counted.
    host.Class<RM>("Vandra.ResourceManager",
                   "Template objects out of resource bundles; bundles counted and unloaded with their dependencies.")
        .StaticProperty("mInst", [] { return RM::mInst.get(); })
        .Doc("the instance, made at start-up (nil before)")
        .Method("Initialize",
                [](RM& m, std::string manifestName, script::Function initOK) {
                    // The std::function type is spelled out because a lambda and nullptr have no
                    // common type for the conditional. An absent initOK thus arrives as an empty
                    // callback that can be tested.
                    m.Initialize(manifestName, initOK ? std::function<void()>([initOK] { initOK.Run(); }) : nullptr);
                })
        .Params("manifestName, initOK")
        .Doc("calls initOK() at once when not nil; the manifest is read on the first load")
        .Method("LoadPrefab", [](RM& m, std::string abName, std::string assetName,
                                 script::Function func) { m.LoadPrefab(abName, assetName, Wrap(std::move(func))); })
        .Params("abName, assetName, func")
        .Doc(
            "loads the template `assetName` from the bundle `abName` (and the bundles it depends on) over the next "
            "frames, then calls func(assets) with a table holding the template Asset (nil where missing), for "
            "GameObject.Instantiate")
        .Method("LoadPrefabArray",
                [](RM& m, std::string abName, std::vector<std::string> names, script::Function func) {
                    // Wrap gives an empty callback for nil, so a script may load assets ahead of
                    // time without wanting to be told.
                    m.LoadPrefabArray(abName, names, Wrap(std::move(func)));
                })
        .Params("abName, assetNames, func")
        .Doc("as LoadPrefab for several names: func(assets) gets them in the order of `assetNames`")
        .Method("LoadPrefabArray_Lua",
                [](RM& m, std::string abName, std::vector<std::string> names, script::Function func) {
                    // The function is passed without Wrap, so the resource manager sees the script
                    // function itself and needs the caller set at the top of RegisterResources to
                    // run it.
                    m.LoadPrefabArray_Lua(abName, names, std::move(func));
                })
        .Params("abName, assetNames, func")
        .Doc("as LoadPrefabArray")
        .Method("UnloadAssetBundle",
                [](RM& m, std::string abName, bool isThorough) { m.UnloadAssetBundle(abName, isThorough); })
        .Params("abName, isThorough")
        .Doc(
            "releases one use of the bundle and of its dependencies; a bundle no longer used is unloaded, with the "
            "assets loaded from it when `isThorough` is true");
}

}  // namespace

// The icon pool and the shell's loader class.
void RegisterIcons(script::Host& host) {
    // This function lies outside the unnamed namespace, so other source files can call it as well.
    // The texture class may already have been registered by another subsystem, so it is looked up
    // first; the two classes after it have no such test.
    if (!host.FindClass(script::TypeTag<ui::NTexture>()))
        host.Class<ui::NTexture>("NTexture",
                                 "A texture of the UI toolkit (an icon, a downloaded image), counted by its "
                                 "users.")
            .ReadOnly("width", [](ui::NTexture& t) { return t.width(); })
            .Doc("width in pixels")
            .ReadOnly("height", [](ui::NTexture& t) { return t.height(); })
            .Doc("height in pixels")
            .ReadOnly("refCount", [](ui::NTexture& t) { return t.refCount; })
            .Doc("how many users hold it; the icon manager unloads icons at 0")
            .ReadOnly("disposed", [](ui::NTexture& t) { return t.disposed(); })
            .Doc("true once it was disposed");

    // Loading and unloading are tied by the user count of a texture. UnloadIcon respects it and
    // spares icons in use, while UnloadSingleIcon does not, so a script calling the latter must
    // know that nothing still shows the icon.
    host.Class<IconManager>(
            "IconManager",
            "Icons loaded from their own bundles (\"<name>.assetbundles\" in the download "
            "folder or the shipped files), pooled by address and counted by users; the one instance is mInst.")
        .Method("LoadIcon",
                [](IconManager& m, const std::string& url, script::Function onSuccess, script::Function onFail) {
                    // Both callbacks start empty and are filled only for functions the script
                    // gave, so LoadIcon can tell a missing callback from a real one.
                    LoadCompleteCallback ok;
                    LoadErrorCallback fail;
                    // The script function is captured by value because the icon arrives in a later
                    // frame, after this call has ended. The script gets the pooled texture itself,
                    // not a copy of its pixels, so other users of the same address share it.
                    if (onSuccess) ok = [onSuccess](const ui::NTexturePtr& t) { onSuccess.Run(t); };
                    if (onFail) fail = [onFail](const std::string& e) { onFail.Run(script::Value(e)); };
                    // The callbacks are moved since they are not needed here again. LoadIcon takes
                    // the address as text, which is also the key for cancelling it with
                    // UnloadSingleIcon.
                    m.LoadIcon(url, std::move(ok), std::move(fail));
                })
        .Params("url, onSuccess, onFail")
        .Doc(
            "queues the icon `url`; at the earliest the next frame, onSuccess(texture) gets it as an NTexture (pooled "
            "icons count one more user). A missing icon logs an error; onFail is not called. Either callback may be "
            "nil")
        .Method("UnloadSingleIcon", &IconManager::UnloadSingleIcon)
        .Params("url")
        .Doc("drops the first queued request for `url` and unloads that icon, however many use it")
        .Method("UnloadIcon", &IconManager::UnloadIcon)
        .Doc("cancels every queued request and unloads the pooled icons nothing uses")
        .StaticProperty("mInst", [] { return IconManager::mInst.get(); })
        .Doc("the instance, made at start-up (nil before)");

    // A loader made by this constructor belongs to the script's handle and has no parent in the UI
    // tree until it is put there. Assigning url goes through SetURL, so it can start a load
    // instead of merely storing text, and texture may still be nil right after it. Dispose gives
    // the texture's use back, which lets UnloadIcon drop the icon later.
    host.Class<MyNewGLoader>("MyNewGLoader",
                             "The shell's loader object: an external address (not \"ui://\") is loaded "
                             "through IconManager.")
        .Constructor([] { return std::make_shared<MyNewGLoader>(); })
        .Doc("a loader with no address")
        .Property(
            "url", [](MyNewGLoader& l) { return l.url(); },
            [](MyNewGLoader& l, const std::string& url) { l.SetURL(url); })
        .Doc("the address it shows; setting an external one loads it through IconManager.mInst, \"\" clears it")
        .ReadOnly("texture", [](MyNewGLoader& l) { return l.texture(); })
        .Doc("the texture it shows, nil when none")
        .Method("Dispose", [](MyNewGLoader& l) { l.Dispose(); })
        .Doc("lets the loader go; its texture counts one user less");
}

// Registers the script interface of the UI bridge on one host. It creates none of the managers:
// their instances are looked up when a script reads mInst.
void registerUibridgeBindings(script::Host& host) {
    // A Section call names the group that the registrations after it belong to, and naming an
    // earlier group again returns to it. A new Register call therefore has to stand after the
    // right Section line, or its classes are listed under the wrong heading.
    host.Section("User interface",
                 "Screens made in the UI editor and shipped as UI packages. PackageManager.mInst "
                 "creates a package's views and hands out text ids for their objects; every property, event and "
                 "transition call takes such an id. Positions and sizes are in pixels, y downwards, and "
                 "event handlers run on the main thread.");
    // The vectors come first because later classes use them: GetFairyObjectXY returns a Vector2,
    // and the vector tweens hand their current value to scripts as one.
    RegisterVectors(host);
    host.Section("Tweens",
                 "Values animated over time, stepped once a frame on game time: TweenUtils makes tweens of "
                 "numbers and vectors and sets their options, DOTweenUtil stops them, Ease names the curves.");
    RegisterEases(host);
    host.Section("Scene objects and resources",
                 "Resource bundles, their assets and the scene objects made from "
                 "templates. ResourceManager loads templates with the bundles they depend on over the next frames; "
                 "AssetBundle opens a shipped bundle at once.");
    // This comes ahead of RegisterWebTypes, whose bundle methods return Asset objects.
    RegisterResources(host);
    host.Section("User interface", "");
    RegisterPanelManager(host);
    host.Section("Scene objects and resources", "");
    RegisterWebTypes(host);
    host.Section("User interface", "");
    // The context class is in place before PackageManager, whose touch handlers pass an
    // EventContext to the script.
    RegisterEventContext(host);
    RegisterPackageManager(host);
    RegisterIcons(host);
    host.Section("Tweens", "");

    // Scripts hold a tween by shared pointer, so a Tweener kept after its end can still be asked
    // for isActive. An omitted or nil argument to Kill counts as false, which stops the tween
    // where it is and does not bring it to its end state.
    host.Class<Tween>("Tweener", "A running tween, returned by the TweenUtils functions.")
        .ReadOnly("isActive", [](Tween& t) { return t.IsActive(); })
        .Doc("true until the tween completed or was killed")
        .ReadOnly("isComplete", [](Tween& t) { return t.IsComplete(); })
        .Doc("true once it reached its end")
        .ReadOnly("completedLoops", [](Tween& t) { return t.CompletedLoops(); })
        .Doc("the loops it has completed")
        .Method("Kill", [](Tween& t, std::optional<bool> complete) { return t.Kill(complete.value_or(false)); })
        .Params("complete")
        .Doc(
            "stops the tween; with `complete` true it first jumps to its end state (running its completion function); "
            "returns whether it was running");

    using Handle = std::shared_ptr<Tween>;
    // In this function Handle means the tween pointer declared just above and hides the function
    // of the same name that wraps scene objects. The check is a lambda that captures nothing, and
    // the entries below copy it: they run long after this function has returned, when a reference
    // to it would dangle.
    auto need = [](const Handle& t) -> Tween& {
        // A script gets here with nil when it passes a variable that was never set; without the
        // check the option functions would dereference a null pointer.
        if (!t) throw std::runtime_error("tween expected, got nil");
        return *t;
    };
    // The option functions take the tweener as their first argument and are called with a dot, as
    // in TweenUtils.SetEase(t, Ease.OutQuad). OnComplete and SetLoops appear twice, told apart by
    // the number of arguments: two or three.
    host.Table("TweenUtils",
               "Tweens of numbers and vectors whose every step goes to a script function, and their "
               "options (ease, delay, loops, target, completion).")
        .Function("TweenFloat", &TweenUtils::TweenFloat)
        .Params("startValue, endValue, duration, onUpdate")
        .Doc(
            "tweens a number from startValue to endValue over `duration` seconds (linear), calling onUpdate(value) at "
            "every step; returns the Tweener")
        .Function("TweenVector2",
                  [](script::Value start, script::Value end, float duration, script::Function f) {
                      // Both ends are converted to plain vectors before the tween is made. A wrong
                      // argument therefore raises without leaving a half-made tween behind, and
                      // changing the script's table or Vector2 afterwards does not move the start
                      // or the end.
                      return TweenUtils::TweenVector2(ToVector<engine::Vector2>(start, "Vector2"),
                                                      ToVector<engine::Vector2>(end, "Vector2"), duration,
                                                      std::move(f));
                  })
        .Params("startValue, endValue, duration, onUpdate")
        .Doc(
            "tweens a Vector2 (or {x, y}) over `duration` seconds; onUpdate(v) each frame gets the same "
            "Vector2 object every time, holding the current value (copy it to keep one)")
        .Function("TweenVector3",
                  [](script::Value start, script::Value end, float duration, script::Function f) {
                      // The conversion is the same as for Vector2, except that z may be left out
                      // of a table: {x = 1, y = 2} is accepted here without an error.
                      return TweenUtils::TweenVector3(ToVector<engine::Vector3>(start, "Vector3"),
                                                      ToVector<engine::Vector3>(end, "Vector3"), duration,
                                                      std::move(f));
                  })
        .Params("startValue, endValue, duration, onUpdate")
        .Doc("as TweenVector2, for a Vector3 (or {x, y, z})")
        .Function("SetEase", [need](Handle t, int ease) { TweenUtils::SetEase(need(t), CheckEase(ease)); })
        .Params("tweener, ease")
        .Doc("sets the tween's easing curve, a value of Ease; an unknown value raises an error")
        .Function("OnComplete", [need](Handle t, script::Function f) { TweenUtils::OnComplete(need(t), std::move(f)); })
        .Params("tweener, func")
        .Doc(
            "calls func() when the tween completes (replacing an earlier completion function); an error in func is "
            "logged")
        .Function("OnComplete",
                  [need](Handle t, script::Function f, script::Value self) {
                      // The extra value is moved into the completion so that a method can be given
                      // with its object: OnComplete(t, obj.Done, obj) ends in obj.Done(obj), as
                      // obj:Done() would.
                      TweenUtils::OnComplete(need(t), std::move(f), std::move(self));
                  })
        .Params("tweener, func, self")
        .Doc("calls func(self) when the tween completes")
        .Function("SetDelay", [need](Handle t, float delay) { TweenUtils::SetDelay(need(t), delay); })
        .Params("tweener, delay")
        .Doc("waits `delay` seconds before the tween starts")
        .Function("SetLoops", [need](Handle t, int loops) { TweenUtils::SetLoops(need(t), loops); })
        .Params("tweener, loops")
        .Doc("runs the tween `loops` times (-1 for ever), each restarting from the start value")
        .Function("SetLoops", [need](Handle t, int loops, bool yoyo) { TweenUtils::SetLoops(need(t), loops, yoyo); })
        .Params("tweener, loops, yoyo")
        .Doc(
            "runs the tween `loops` times (-1 for ever); `yoyo` true plays every second loop backwards (2 loops go "
            "there and back), false restarts each from the start value")
        .Function("SetTarget", [need](Handle t, script::Value target) { TweenUtils::SetTarget(need(t), target); })
        .Params("tweener, target")
        .Doc("tags the tween with `target` (any value) for DOTweenUtil.Kill");

    // Kill finds tweens by the value given to SetTarget, so a tween never tagged can be stopped
    // through its own Tweener or by KillAll, which also reaches tweens other scripts started.
    host.Table("DOTweenUtil", "Stops running tweens.")
        .Function("Kill",
                  [](script::Value targetOrId, std::optional<bool> complete) {
                      // Leaving out complete means false: the tweens stop at their current values.
                      // With true, two tweens tagged "menu" are both brought to their ends and the
                      // result is 2.
                      return DOTweenUtil::Kill(targetOrId, complete.value_or(false));
                  })
        .Params("targetOrId, complete")
        .Doc(
            "stops every tween tagged with `targetOrId` (see TweenUtils.SetTarget); `complete` true first brings each "
            "to its end state; returns how many stopped")
        .Function("KillAll",
                  [](std::optional<bool> complete) { return DOTweenUtil::KillAll(complete.value_or(false)); })
        .Params("complete")
        .Doc("stops every running tween the same way; returns how many stopped");
}

}  // namespace vandra::uibridge
