#include "ui/UIPackage.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <cmath>
#include <limits>
#include <set>
#include <tuple>

#include "engine/archive/Bundle.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "render/BitmapFont.h"
#include "render/FontRegistry.h"
#include "render/Image.h"
#include "ui/GButton.h"
#include "ui/GGraph.h"
#include "ui/GImage.h"
#include "ui/GList.h"
#include "ui/GLoader.h"
#include "ui/GProgressBar.h"
#include "ui/GRichTextField.h"
#include "ui/GTextInput.h"
#include "ui/Gear.h"
#include "ui/ScrollPane.h"
#include "ui/Transition.h"
#include "ui/UIObjectFactory.h"

namespace vandra::ui {

using json = nlohmann::json;

// A replaceable hook: GetTexture calls whatever function is set here, and reports that there is no
// decoder if it is empty. A null result means failure, with the reason left in error for the log.
std::function<NTexturePtr(const std::vector<uint8_t>&, const std::string&, std::string*)> UIPackage::decodeImage =
    [](const std::vector<uint8_t>& bytes, const std::string& name, std::string* error) -> NTexturePtr {
    auto image = render::Image::Decode(bytes, error);
    if (!image) return nullptr;
    // The name goes on before the move, since image is empty once the texture has taken it.
    image->name = name;
    return NTexture::Create(std::move(image));
};

// A package's private data: the parsed description, tables that point into it, the raw file bytes,
// and the caches GetTexture fills. The description must stay unchanged once Load has filled
// components, as those pointers lead to entries inside it.
struct UIPackage::Impl {
    // Kept for the package's whole life, because CreateObject reads a component's entry afresh for
    // each object it builds.
    json description;
    // Images, fonts and components share this one table, so a name can stand for one item only.
    // Map nodes do not move, so the pointers GetItem hands out hold for as long as the package
    // exists.
    std::map<std::string, PackageItem> items;
    // A component's own entry by name, pointing into description. Load fills it together with
    // items, so a name found here is in items as well.
    std::map<std::string, const json*> components;
    // Undecoded file contents, by image name or PageKey. They stay after decoding.
    std::map<std::string, std::vector<uint8_t>> imageBytes;
    // GetTexture's cache. A null entry records a picture that could not be made, which keeps it
    // from being tried on each request.
    std::map<std::string, NTexturePtr> textures;
    // Names whose failure has been logged already, so that one bad picture gives one log line.
    std::set<std::string> undecodable;
    uint64_t decodedPixels = 0;  // of the textures above, against the package's budget
    // TrueType/OpenType files by font item, added to the font registry with the package.
    std::map<std::string, std::vector<uint8_t>> fontBytes;
    // Bitmap font pages, kept among imageBytes under PageKey: their files, for messages.
    std::map<std::string, std::string> pageFiles;
};

namespace {

// The packages of one runtime and the counters of the view being built in it. The counters live
// here rather than in a Builder because a view may pass through several packages, each with a
// Builder of its own.
struct Registry {
    std::map<std::string, std::unique_ptr<UIPackage>> packages;
    // The view being built now: list items and components of other packages built inside it
    // count in it too.
    int builds = 0;
    // Levels open at this moment, raised and lowered by the Level guards.
    int level = 0;
    // Objects made since the outermost build began. It does not go down when a level closes; the
    // next outermost build resets it.
    uint64_t objects = 0;
};
Registry& Packages() {
    engine::Runtime* rt = engine::Runtime::Current();
    if (!rt) throw std::logic_error("UI packages need a runtime");
    return rt->Singleton<Registry>();
}

// --- reading the description, with errors that say where ---

struct Where {
    // Holds the source until Load has read the package's name, and the name from then on.
    std::string package;
    std::vector<std::string> path;      // "component \"Login\"", "child \"n4\"", ...
    std::vector<std::string> building;  // components being built (cycle check)
    // True while Load tries out components: held components are then made as shells, pictures are
    // not fetched for image objects, and the Builder adds up counts itself instead of through the
    // registry.
    bool checkOnly = false;

    // Joins the path into one message and throws. With package "Main" and a path of component
    // "Login" and child "n4", the text reads: UI package "Main": component "Login": child "n4":
    // "x" must be a number. Being noreturn, it lets callers use a value straight after testing it.
    [[noreturn]] void Fail(const std::string& message) const {
        std::string text = "UI package \"" + package + "\"";
        for (auto& p : path) text += ": " + p;
        throw PackageError(text + ": " + message);
    }
};

// Adds one step to the error path for the length of a C++ scope. The destructor also runs while an
// exception unwinds, which does no harm to the message, as Fail has put its text together before
// throwing.
struct Scope {
    Where& w;
    Scope(Where& where, std::string part) : w(where) { w.path.push_back(std::move(part)); }
    ~Scope() { w.path.pop_back(); }
};

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

// Where a bitmap font's page sits among the package's pictures (apart from the image items).
std::string PageKey(const std::string& font, size_t page) { return "\x1f" + font + "\x1f" + std::to_string(page); }

// Null means that the key is absent, or that j is not an object. A key whose value is JSON null
// still gives a pointer, so the typed readers below refuse it instead of taking the default. The
// pointer leads into j and lives as long as that entry.
const json* Field(const json& j, const char* key) {
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}

// Every number a package gives ends up in a float or an int: one that does not fit is an error,
// never a wrapped or infinite value.
double FloatValue(const Where& w, const json& v, const char* key) {
    if (!v.is_number()) w.Fail(Quote(key) + " must be a number");
    double d = v.get<double>();
    // The comparison is written negated so that NaN, which compares false with everything, is
    // refused too. For example 1e39 is a valid double but above the largest float, about 3.4e38,
    // and fails here.
    if (!(std::fabs(d) <= std::numeric_limits<float>::max())) w.Fail(Quote(key) + " is out of range: " + v.dump());
    return d;
}

// A whole number that fits an int, if `v` is one.
std::optional<int> AsInt(const json& v) {
    // Unsigned values are compared as uint64_t first. Read as int64_t, 18446744073709551615 would
    // turn into -1 and pass for a valid int.
    if (v.is_number_unsigned())
        return v.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int>::max())
                   ? std::optional<int>(static_cast<int>(v.get<uint64_t>()))
                   : std::nullopt;
    // The stored JSON type decides, not the value: 3 is accepted, while 3.0 is held as a floating
    // number and gives no result.
    if (!v.is_number_integer()) return std::nullopt;
    int64_t i = v.get<int64_t>();
    // The range is tested on the 64-bit value, before the cast could cut it down.
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(i);
}

// Tells two mistakes apart: 2.5 "must be a whole number", while 3000000000 is whole but "out of
// range" for an int.
int IntValue(const Where& w, const json& v, const char* key) {
    if (!v.is_number_integer()) w.Fail(Quote(key) + " must be a whole number");
    auto i = AsInt(v);
    if (!i) w.Fail(Quote(key) + " is out of range: " + v.dump());
    return *i;
}

// The default stands in for an absent key only. A value of the wrong type or out of range fails,
// so a mistake cannot pass as the default.
double Number(const Where& w, const json& j, const char* key, double def) {
    const json* v = Field(j, key);
    return v ? FloatValue(w, *v, key) : def;
}

int Integer(const Where& w, const json& j, const char* key, int def) {
    const json* v = Field(j, key);
    return v ? IntValue(w, *v, key) : def;
}

// Only true and false are taken; the numbers 0 and 1 are refused.
bool Boolean(const Where& w, const json& j, const char* key, bool def) {
    const json* v = Field(j, key);
    if (!v) return def;
    if (!v->is_boolean()) w.Fail(Quote(key) + " must be true or false");
    return v->get<bool>();
}

// An empty text that is present comes back as it is, not as def. Where a name is needed,
// RequiredText is the one to call.
std::string Text(const Where& w, const json& j, const char* key, const std::string& def = {}) {
    const json* v = Field(j, key);
    if (!v) return def;
    if (!v->is_string()) w.Fail(Quote(key) + " must be a text");
    return v->get<std::string>();
}

// Reports three cases apart: the key is missing, it is not a text, or the text is empty.
std::string RequiredText(const Where& w, const json& j, const char* key) {
    if (!Field(j, key)) w.Fail("missing " + Quote(key));
    std::string s = Text(w, j, key);
    if (s.empty()) w.Fail(Quote(key) + " is empty");
    return s;
}

// An empty result means that the key is absent, which callers use to leave a property alone. If
// the key is there, the result has between minCount and maxCount values, so after asking for 2 and
// 2 a caller may index both without another test.
std::vector<float> Numbers(const Where& w, const json& j, const char* key, size_t minCount, size_t maxCount) {
    const json* v = Field(j, key);
    if (!v) return {};
    if (!v->is_array() || v->size() < minCount || v->size() > maxCount)
        w.Fail(Quote(key) + " must be a list of " + std::to_string(minCount) +
               (maxCount != minCount ? " to " + std::to_string(maxCount) : "") + " numbers");
    std::vector<float> out;
    for (auto& e : *v) {
        if (!e.is_number()) w.Fail(Quote(key) + " must be a list of numbers");
        out.push_back(static_cast<float>(FloatValue(w, e, key)));
    }
    return out;
}

// A missing key and an empty list both give an empty result. Callers to whom the difference
// matters, such as the combo box's "items", ask Field first.
std::vector<std::string> Texts(const Where& w, const json& j, const char* key) {
    const json* v = Field(j, key);
    if (!v) return {};
    if (!v->is_array()) w.Fail(Quote(key) + " must be a list of texts");
    std::vector<std::string> out;
    for (auto& e : *v) {
        if (!e.is_string()) w.Fail(Quote(key) + " must be a list of texts");
        out.push_back(e.get<std::string>());
    }
    return out;
}

// Reads "#rrggbb" or "#rrggbbaa" with digits in either case. "#ff8000" gives 255, 128, 0 and alpha
// 255, so {1, 0.502, 0, 1}. Anything else gives no value, and the caller words the error.
std::optional<engine::Color> ParseColor(const std::string& s) {
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return std::nullopt;
    // Reads the two digits at i, or gives -1 if one is not hexadecimal. It looks at i + 1 without
    // a test, which the length check above makes valid for positions 1, 3, 5 and, with nine
    // characters, 7.
    auto hex = [&](size_t i) -> int {
        auto d = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        int a = d(s[i]), b = d(s[i + 1]);
        return a < 0 || b < 0 ? -1 : a * 16 + b;
    };
    int r = hex(1), g = hex(3), b = hex(5), a = s.size() == 9 ? hex(7) : 255;
    if (r < 0 || g < 0 || b < 0 || a < 0) return std::nullopt;
    return engine::Color{r / 255.f, g / 255.f, b / 255.f, a / 255.f};
}

// No value means that the key is absent, as a malformed colour fails here. Callers that know the
// key is present may therefore dereference the result directly.
std::optional<engine::Color> ColorField(const Where& w, const json& j, const char* key) {
    if (!Field(j, key)) return std::nullopt;
    std::string s = Text(w, j, key);
    auto c = ParseColor(s);
    if (!c) w.Fail(Quote(key) + " must be a colour \"#rrggbb\" or \"#rrggbbaa\", got " + Quote(s));
    return c;
}

// Maps a text to an enum value by exact, case-sensitive match. The default applies to an absent
// key only; an unknown text fails. The list of names for that message grows during the search, so
// it is complete just when nothing has matched.
template <class E>
E Choice(const Where& w, const json& j, const char* key, std::initializer_list<std::pair<const char*, E>> choices,
         E def) {
    if (!Field(j, key)) return def;
    std::string s = Text(w, j, key);
    std::string names;
    for (auto& [name, value] : choices) {
        if (s == name) return value;
        names += (names.empty() ? "" : ", ") + std::string(name);
    }
    w.Fail(Quote(key) + " must be one of " + names + ", got " + Quote(s));
}

// The kinds a description can name. A kind left out here, such as ObjectKind::Object, which font
// items carry, cannot be asked for by a package.
const std::vector<std::pair<const char*, ObjectKind>>& KindNames() {
    static const std::vector<std::pair<const char*, ObjectKind>> names = {
        {"component", ObjectKind::Component},
        {"button", ObjectKind::Button},
        {"label", ObjectKind::Label},
        {"text", ObjectKind::TextField},
        {"richText", ObjectKind::RichTextField},
        {"input", ObjectKind::TextInput},
        {"progressBar", ObjectKind::ProgressBar},
        {"slider", ObjectKind::Slider},
        {"list", ObjectKind::List},
        {"comboBox", ObjectKind::ComboBox},
        {"image", ObjectKind::Image},
        {"loader", ObjectKind::Loader},
        {"graph", ObjectKind::Graph},
    };
    return names;
}

// Matches exactly, case included. Callers report an unknown name themselves, as they know whether
// it came from a component or a child.
std::optional<ObjectKind> KindByName(const std::string& s) {
    for (auto& [n, k] : KindNames())
        if (s == n) return k;
    return std::nullopt;
}

// Load lets a component have one of these kinds only, and the Builder relies on that when it casts
// the new object to GComponent without a test. A kind added here must therefore be made as a
// GComponent by the factory.
bool IsComponentKind(ObjectKind k) {
    switch (k) {
        case ObjectKind::Component:
        case ObjectKind::Button:
        case ObjectKind::Label:
        case ObjectKind::ProgressBar:
        case ObjectKind::Slider:
        case ObjectKind::List:
        case ObjectKind::ComboBox: return true;
        default: return false;
    }
}

// --- the properties each entry may have ------------------------------------------------------
// Every property the builder reads is listed here, so a misspelt one is an error naming the
// nearest known property instead of a silent default.

using Keys = std::vector<const char*>;

const Keys kPackageKeys = {"name", "images", "fonts", "components"};
// "slice9" and "tile" may both be spelt here, but ReadStretch refuses an image that has the two
// together.
const Keys kImageKeys = {"name", "file", "slice9", "tile"};
const Keys kFontKeys = {"name", "file", "tint"};
const Keys kControllerKeys = {"name", "pages", "selected"};
// For "gear", the single object that ties a child's display to controller pages. The entries of
// the "gears" list, which set properties page by page, use the next set.
const Keys kGearKeys = {"controller", "pages"};
const Keys kGearsKeys = {"controller", "type", "values", "tween"};
const Keys kGearTweenKeys = {"duration", "ease", "delay"};
const Keys kLookKeys = {"alpha", "rotation", "grayed"};
const Keys kRelationKeys = {"target", "type"};
const Keys kTransitionKeys = {"name", "items", "repeat", "yoyo", "labels"};
// Shared by keyframes of every type. "controller" is read just for the type "controller", and
// "value" is taken when there is no "end".
const Keys kKeyframeKeys = {"time", "target", "type", "duration", "ease", "start", "end", "value", "controller"};
// A component's own entry, and a child (of any kind).
const Keys kEntryKeys = {"name", "kind", "width", "height", "controllers", "children", "transitions"};
// What a child may hold whatever its kind. "src" is here and not in kEntryKeys, because only a
// child can stand for another component.
const Keys kChildKeys = {"name",    "kind",         "src",       "x",     "y",       "width",  "height",
                         "scale",   "pivot",        "rotation",  "alpha", "visible", "grayed", "touchable",
                         "enabled", "sortingOrder", "draggable", "text",  "icon",    "color",  "relations",
                         "gear",    "gears"};
// By kind.
const Keys kComponentKeys = {"scroll",    "pageMode",    "inertia",     "deceleration",     "bounceBack",
                             "wheelStep", "vtScrollBar", "hzScrollBar", "scrollBarDisplay", "clip",
                             "opaque",    "title",       "page"};
const Keys kTextKeys = {"font",   "fontSize",    "align",       "valign",       "bold",
                        "italic", "underline",   "singleLine",  "lineSpacing",  "letterSpacing",
                        "stroke", "strokeColor", "shadowColor", "shadowOffset", "overflow"};
const Keys kInputKeys = {"prompt", "maxLength", "editable", "password"};
const Keys kImageObjectKeys = {"image", "fillMethod", "fillOrigin", "fillAmount", "fillClockwise"};
const Keys kLoaderKeys = {"url", "fill", "autoSize", "fillMethod", "fillOrigin", "fillAmount"};
const Keys kGraphKeys = {"shape", "fillColor", "lineColor", "lineSize"};
const Keys kButtonKeys = {"mode", "selected"};
// Taken by a button as a child, not in a button component's own entry: the controller meant is one
// of the parent, which the component itself does not know.
const Keys kButtonChildKeys = {"controller", "controllerPage"};
const Keys kProgressKeys = {"min", "max", "value", "titleType"};
const Keys kComboKeys = {"items", "values", "selectedIndex", "dropdown", "visibleItemCount"};
const Keys kListKeys = {"defaultItem", "layout",        "lineGap", "columnGap", "columnCount",
                        "lineCount",   "selectionMode", "virtual", "numItems"};

// What an entry of `kind` may hold: a component's own entry, or a child.
std::vector<const Keys*> KeysOf(ObjectKind kind, bool child) {
    // Starts from the base set and adds those of the kind. A button used as a child gets four:
    // kChildKeys, kComponentKeys, kButtonKeys and kButtonChildKeys. A property newly read by the
    // builder needs a place in one of these sets, or Load refuses the packages that use it.
    std::vector<const Keys*> out{child ? &kChildKeys : &kEntryKeys};
    switch (kind) {
        case ObjectKind::TextField:
        case ObjectKind::RichTextField: out.push_back(&kTextKeys); break;
        case ObjectKind::TextInput: out.insert(out.end(), {&kTextKeys, &kInputKeys}); break;
        case ObjectKind::Image: out.push_back(&kImageObjectKeys); break;
        case ObjectKind::Loader: out.push_back(&kLoaderKeys); break;
        case ObjectKind::Graph: out.push_back(&kGraphKeys); break;
        case ObjectKind::Button:
            out.insert(out.end(), {&kComponentKeys, &kButtonKeys});
            if (child) out.push_back(&kButtonChildKeys);
            break;
        case ObjectKind::ProgressBar:
        case ObjectKind::Slider: out.insert(out.end(), {&kComponentKeys, &kProgressKeys}); break;
        case ObjectKind::ComboBox: out.insert(out.end(), {&kComponentKeys, &kComboKeys}); break;
        case ObjectKind::List: out.insert(out.end(), {&kComponentKeys, &kListKeys}); break;
        default:
            // Of the kinds a package can name, Component and Label come this way, as the others
            // have cases above.
            if (IsComponentKind(kind)) out.push_back(&kComponentKeys);
            break;
    }
    return out;
}

// Edits (insert, delete, replace; a change of letter case costs nothing) from one name to another.
size_t Distance(const std::string& a, const std::string& b) {
    // std::tolower is undefined for negative values, which a plain char may have for non-ASCII
    // bytes; hence the step through unsigned char.
    auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    // One row of the edit distance table is enough: after pass i, row[j] is the distance from the
    // first i letters of a to the first j of b. Swapped letters count as two edits, so "widht" is
    // 2 away from "width".
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // diag keeps the previous row's value one column to the left, which the loop is about to
        // overwrite.
        size_t diag = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // Saved before row[j] changes, because the next column needs the old value as its
            // diagonal.
            size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1)});
            diag = up;
        }
    }
    return row[b.size()];
}

// Fails on the first key of j that is in none of the sets; values are left to the readers. Callers
// make sure beforehand that j is an object, since items() on a list would give its positions as
// keys.
void CheckKeys(const Where& w, const json& j, const std::vector<const Keys*>& sets) {
    for (auto& [key, value] : j.items()) {
        bool known = false;
        for (const Keys* set : sets)
            for (const char* k : *set) known = known || key == k;
        if (known) continue;
        // The nearest by its first 64 bytes: a hostile key costs no more than a long name.
        const std::string head = key.substr(0, 64);
        // On equal distance the key listed first stays, as only a strictly smaller one replaces
        // it. A child's "widht" leads to the hint "width", with a distance of 2.
        const char* nearest = nullptr;
        size_t best = 0;
        for (const Keys* set : sets)
            for (const char* k : *set)
                if (size_t d = Distance(head, k); !nearest || d < best) nearest = k, best = d;
        // Long or odd keys are shown cut short and escaped.
        std::string shown = json(key.size() > 60 ? key.substr(0, 60) + "..." : key)
                                .dump(-1, ' ', false, json::error_handler_t::replace);
        w.Fail("unknown property " + shown + (nearest ? " (did you mean " + Quote(nearest) + "?)" : std::string()));
    }
}

// The position in the table plus one is cast to the enum: "Linear" gives 1, and "OutQuad", at
// position 5, gives 6. The table must therefore keep the order of tween::Ease without gaps, or
// names would silently select other curves.
tween::Ease EaseByName(const Where& w, const std::string& s) {
    static const char* names[] = {
        "Linear",       "InSine",     "OutSine",   "InOutSine", "InQuad",     "OutQuad",   "InOutQuad",  "InCubic",
        "OutCubic",     "InOutCubic", "InQuart",   "OutQuart",  "InOutQuart", "InQuint",   "OutQuint",   "InOutQuint",
        "InExpo",       "OutExpo",    "InOutExpo", "InCirc",    "OutCirc",    "InOutCirc", "InElastic",  "OutElastic",
        "InOutElastic", "InBack",     "OutBack",   "InOutBack", "InBounce",   "OutBounce", "InOutBounce"};
    for (int i = 0; i < static_cast<int>(std::size(names)); ++i)
        if (s == names[i]) return static_cast<tween::Ease>(i + 1);
    w.Fail("unknown ease " + Quote(s));
}

// --- building objects ---

std::string TooDeep() {
    // Used by Level in a view and by Count in a check, so that both report the bound in the same
    // words.
    return "objects nest more than " + std::to_string(UIPackage::MAX_NESTING_DEPTH) + " levels deep";
}
std::string TooMany() {
    return "the view makes more than " + std::to_string(UIPackage::MAX_VIEW_OBJECTS) + " objects (list items included)";
}

// Counts that stop just past the bound, so no product or sum of them can wrap.
constexpr uint64_t kCountCap = UIPackage::MAX_VIEW_OBJECTS + 1;
// The sum cannot wrap, because the counts passed in are themselves held to the cap.
uint64_t CappedAdd(uint64_t a, uint64_t b) { return std::min(a + b, kCountCap); }
// Dividing the cap first shows whether the product would pass it, so the multiplication runs only
// when it fits. With a cap of 101, 30 times 4 is cut to 101 because 30 is more than 101 / 4 = 25,
// while 25 times 4 gives 100. The test for zero also guards the division.
uint64_t CappedMul(uint64_t a, uint64_t b) {
    return a == 0 || b == 0 ? 0 : a > kCountCap / b ? kCountCap : std::min(a * b, kCountCap);
}

// A view built for the shell (not a check): its objects and levels count against the bounds as
// they are made, list items and other packages' components included.
struct ViewBuild {
    Registry& reg;
    explicit ViewBuild(Registry& r) : reg(r) {
        // Only the outermost build resets the counters. A nested CreateObject, for a list item or
        // another package's component, finds builds above zero and goes on counting in the same
        // view.
        if (reg.builds++ == 0) {
            reg.level = 0;
            reg.objects = 0;
        }
    }
    // Runs on failure too, so that a view given up halfway does not make the next one look nested.
    ~ViewBuild() { --reg.builds; }
};

// Holds one nesting level open while an object and its contents are made. With a null registry, as
// in a check, it does nothing, and Count watches the depth instead.
struct Level {
    Registry* reg;
    Level(Registry* r, const Where& w) : reg(r) {
        // A constructor that throws does not get its destructor run, so after this failure the
        // level stays raised until the outermost ViewBuild starts again from 0.
        if (reg && ++reg->level > UIPackage::MAX_NESTING_DEPTH) w.Fail(TooDeep());
    }
    ~Level() {
        if (reg) --reg->level;
    }
};

// Builds one component and, in a view, the components of the same package held in it, through the
// same instance. Within a component the order is fixed: own properties, controllers, children,
// relations, transitions, kind properties. Later steps look up by name what earlier ones have
// made, so moving one may turn valid names into errors.
class Builder {
public:
    Builder(UIPackage& pkg, UIPackage::Impl& impl, Where& where)
        : pkg_(pkg), impl_(impl), w_(where), reg_(where.checkOnly ? nullptr : &Packages()) {}

    // A check builds each component once, with the components it holds made as shells (see
    // Shell), and adds up what building it for the shell would make: objects and depth.
    uint64_t objects = 1;
    // Both start at 1 for the component itself. Load copies them into the package item, from where
    // the components that hold this one take them.
    int depth = 1;

    // Makes the named component with everything in it, or throws. CreateObject and Load start
    // here, and in a view BuildChild and ScrollBar come back here for components of the same
    // package.
    GObjectPtr BuildComponent(const std::string& name) {
        auto it = impl_.components.find(name);
        if (it == impl_.components.end()) w_.Fail("no component " + Quote(name));
        // building lists the components open above this one, so finding the name again means a
        // cycle: with A holding B and B holding A, the message ends in "A > B > A". The list does
        // not reach across packages, as each CreateObject starts a new Where; a cycle through two
        // packages runs into the level bound instead.
        if (std::find(w_.building.begin(), w_.building.end(), name) != w_.building.end()) {
            std::string chain;
            for (auto& b : w_.building) chain += b + " > ";
            w_.Fail("components contain each other: " + chain + name);
        }
        // Taken off again only at the successful end. A failure leaves it in place, which is
        // harmless because Load and CreateObject both let the exception out and drop this Where.
        w_.building.push_back(name);
        Scope scope(w_, "component " + Quote(name));
        Level level(reg_, w_);
        const json& c = *it->second;
        // at() finds the item, since Load enters a component in both tables.
        ObjectKind kind = impl_.items.at(name).kind;
        // The allowed properties depend on the kind, hence the lookup before this. In a view the
        // entry has been through the check already.
        if (w_.checkOnly) CheckKeys(w_, c, KeysOf(kind, false));
        GObjectPtr obj = NewObject(kind);
        // Valid without a test because Load accepts component kinds only here.
        auto* com = static_cast<GComponent*>(obj.get());
        com->SetName(name);
        com->resourceURL = "ui://" + pkg_.name() + "/" + name;
        com->SetSize(static_cast<float>(Number(w_, c, "width", 0)), static_cast<float>(Number(w_, c, "height", 0)));
        ApplyComponentProps(c, *com);
        // Before the children, because their gears and radio bindings look up this component's
        // controllers while they are built.
        BuildControllers(c, *com);
        if (const json* kids = Field(c, "children")) {
            if (!kids->is_array()) w_.Fail("\"children\" must be a list");
            // Relations and keyframes find a child by name, so two children with one name would
            // leave the target unclear.
            std::set<std::string> names;
            for (auto& kj : *kids) {
                if (!kj.is_object()) w_.Fail("\"children\" must be a list of objects");
                std::string kname = RequiredText(w_, kj, "name");
                if (!names.insert(kname).second) w_.Fail("duplicate child name " + Quote(kname));
                BuildChild(kj, *com);
            }
            // Once every child is there, as a relation may name a sibling further down.
            for (auto& kj : *kids) BuildRelations(kj, *com);
            // Texts are fitted after the relations are in place. Done earlier, a relation would be
            // set up against the fitted size instead of the box the package gives.
            for (auto& child : com->children())
                if (auto* t = dynamic_cast<GTextField*>(child.get())) t->FitBox();
        }
        // After the children, as each keyframe target must name one that exists.
        if (const json* trans = Field(c, "transitions")) BuildTransitions(*trans, *com);
        // Last of the properties, so that the title, the selected state and the pages chosen under
        // "page" meet a component whose children and controllers are there.
        ApplyKindProps(c, *com);
        com->ConstructParts();
        w_.building.pop_back();
        return obj;
    }

private:
    // A check's stand-in for a component that another one holds: its own properties and
    // controllers, which the holder's entry and transitions may use, without its children. It
    // was checked before the holder, so nothing here fails.
    GObjectPtr Shell(const std::string& name) {
        const json& c = *impl_.components.at(name);
        // Made directly by the factory and not counted here: BuildChild adds the component's whole
        // stored count, which includes this object.
        GObjectPtr obj = UIObjectFactory::NewObject(impl_.items.at(name).kind);
        auto* com = static_cast<GComponent*>(obj.get());
        com->SetName(name);
        com->resourceURL = "ui://" + pkg_.name() + "/" + name;
        com->SetSize(static_cast<float>(Number(w_, c, "width", 0)), static_cast<float>(Number(w_, c, "height", 0)));
        bool counting = counting_;
        counting_ = false;  // its own list items are in its item's count
        ApplyComponentProps(c, *com);
        BuildControllers(c, *com);
        // For a list component with "virtual" this sets shellVirtual_, so that "numItems" given on
        // the holder's entry is counted as for a virtual list.
        ApplyKindProps(c, *com);
        counting_ = counting;
        return obj;
    }

    GObjectPtr NewObject(ObjectKind kind) {
        // Counts before making, so the object past the bound is not created; exactly
        // MAX_VIEW_OBJECTS are allowed. In a check reg_ is null and Count does this work.
        if (reg_ && ++reg_->objects > UIPackage::MAX_VIEW_OBJECTS) w_.Fail(TooMany());
        return UIObjectFactory::NewObject(kind);
    }

    // A check: the objects at `level` (1: the component, 2: a child) make `count` more
    // objects reaching `levels` deeper.
    void Count(uint64_t count, int levels) {
        objects = CappedAdd(objects, count);
        // levels is a depth measured from the component being checked, not an amount to add. Two
        // children with depths 2 and 3 reach 1 + 2 = 3 and 1 + 3 = 4, so depth becomes 4. Object
        // counts, in contrast, add up.
        depth = std::max(depth, levels);
        if (depth > UIPackage::MAX_NESTING_DEPTH) w_.Fail(TooDeep());
        if (objects > UIPackage::MAX_VIEW_OBJECTS) w_.Fail(TooMany());
    }

    // A check: what the items a list makes while it is built add to the count.
    void CountListItems(const GList& l, int n, bool isVirtual) {
        // Nothing to add in a view, where objects are counted as they are made, nor for a shell's
        // own entry, nor for a list without items or without a default item.
        if (!w_.checkOnly || !counting_ || n <= 0 || l.defaultItem.empty()) return;
        const PackageItem* item = nullptr;
        // Items of this package are looked up directly, because during the check it is not in the
        // registry yet and GetItemByURL would not find it.
        std::string own = "ui://" + pkg_.name() + "/";
        if (l.defaultItem.rfind(own, 0) == 0) {
            auto it = impl_.items.find(l.defaultItem.substr(own.size()));
            if (it != impl_.items.end()) item = &it->second;
        } else {
            item = UIPackage::GetItemByURL(l.defaultItem);
        }
        if (!item) return;  // another package not added yet: nothing is made
        // The count for an ordinary list, which makes all its items at once.
        uint64_t made = static_cast<uint64_t>(n);
        if (isVirtual) {
            // Only the items in view are made: as many as fit in the list's length, and one more.
            // In a flow, each line of them holds its count of items, or as many as fit across.
            bool column = l.scrollsVertically();
            // The distance from one item to the next along the scrolling direction, taken from the
            // size the item's component gives itself.
            double step = column ? item->height + l.lineGap : item->width + l.columnGap;
            double length = column ? l.height() : l.width();
            double perLine = 1;
            if (l.layout == ListLayout::FlowHorizontal || l.layout == ListLayout::FlowVertical) {
                bool rows = l.layout == ListLayout::FlowHorizontal;
                int count = rows ? l.columnCount : l.lineCount;
                double across = rows ? item->width + l.columnGap : item->height + l.lineGap;
                double room = rows ? l.width() + l.columnGap : l.height() + l.lineGap;
                // The gap is added to the room as well, because n items need only n - 1 gaps. In a
                // list 200 wide with a gap of 10 and items 60 wide, 210 / 70 gives 3 per line. An
                // explicit count wins, and even a list narrower than one item has one per line.
                perLine = count > 0 ? count : std::max(1.0, std::floor(std::max(room, 0.0) / std::max(across, 1.0)));
            }
            // A list 300 high with items of 50 and a gap of 10 has a step of 60: 300 / 60 + 2 = 7
            // lines. With one item per line, 1000 items then count as 7. Raising the step to at
            // least 1 keeps a zero or negative sum of size and gap from breaking the division.
            double fit = (std::floor(std::max(length, 0.0) / std::max(step, 1.0)) + 2) * perLine;
            // Compared as doubles before the cast, as a fit too large for uint64_t could not be
            // converted. A list shorter than its view keeps its own number.
            if (fit < static_cast<double>(made)) made = static_cast<uint64_t>(fit);
        }
        // Seven items of 4 objects each add 28. For a list that is a child, level_ is 2, so items
        // with a depth of 1 reach level 3.
        Count(CappedMul(made, item->objects), level_ + item->depth);
    }

    // Adds the component's controllers with their pages and the page selected at first. It runs in
    // BuildComponent and again for a Shell, since a holder's entry and keyframes may name a held
    // component's controllers.
    void BuildControllers(const json& c, GComponent& com) {
        if (const json* ctrls = Field(c, "controllers")) {
            if (!ctrls->is_array()) w_.Fail("\"controllers\" must be a list");
            for (auto& cj : *ctrls) {
                if (!cj.is_object()) w_.Fail("\"controllers\" must be a list of objects");
                std::string cname = RequiredText(w_, cj, "name");
                Scope cs(w_, "controller " + Quote(cname));
                if (w_.checkOnly) CheckKeys(w_, cj, {&kControllerKeys});
                // Controllers are looked up by name throughout, so a second one with the same name
                // could not be reached.
                if (com.GetController(cname)) w_.Fail("duplicate controller name");
                auto pages = Texts(w_, cj, "pages");
                Controller* ctrl = com.AddController(cname, pages);
                // The first page is selected unless the entry says otherwise, or -1, no page, if
                // there are none. With two pages -1, 0 and 1 are accepted and 2 fails.
                int sel = Integer(w_, cj, "selected", pages.empty() ? -1 : 0);
                if (sel < -1 || sel >= static_cast<int>(pages.size())) w_.Fail("\"selected\" is not a page");
                ctrl->SetSelectedIndex(sel);
            }
        }
    }

    // Applied to a component's own entry first and then to the entry of a child that stands for
    // it. Absent keys keep the present value, so the child's entry overrides just what it names.
    void ApplyComponentProps(const json& c, GComponent& com) {
        // The pane must exist before ApplyScrollProps runs, which refuses scroll settings on a
        // component without one.
        if (Field(c, "scroll")) {
            ScrollPane* pane = com.EnsureScrollPane();
            pane->scrollType = Choice<ScrollType>(w_, c, "scroll",
                                                  {{"vertical", ScrollType::Vertical},
                                                   {"horizontal", ScrollType::Horizontal},
                                                   {"both", ScrollType::Both}},
                                                  ScrollType::Vertical);
        }
        ApplyScrollProps(c, com);
        com.SetClipChildren(Boolean(w_, c, "clip", com.clipChildren()));
        com.opaque = Boolean(w_, c, "opaque", com.opaque);
    }

    // How a component with a scroll pane (a list has one) scrolls and shows its scroll bars.
    void ApplyScrollProps(const json& c, GComponent& com) {
        ScrollPane* pane = com.scrollPane();
        static const char* const keys[] = {"pageMode",  "inertia",     "deceleration", "bounceBack",
                                           "wheelStep", "vtScrollBar", "hzScrollBar",  "scrollBarDisplay"};
        // Scroll settings on a component that cannot scroll are an error, so they do not vanish
        // without notice.
        if (!pane) {
            for (const char* key : keys)
                if (Field(c, key)) w_.Fail(Quote(key) + " needs a component that scrolls (\"scroll\")");
            return;
        }
        pane->pageMode = Boolean(w_, c, "pageMode", pane->pageMode);
        pane->inertia = Boolean(w_, c, "inertia", pane->inertia);
        pane->bounceBack = Boolean(w_, c, "bounceBack", pane->bounceBack);
        double decel = Number(w_, c, "deceleration", pane->deceleration);
        // Zero is refused here, while "wheelStep" below may be zero.
        if (!(decel > 0)) w_.Fail("\"deceleration\" must be more than 0");
        pane->deceleration = static_cast<float>(decel);
        double step = Number(w_, c, "wheelStep", pane->wheelStep);
        if (step < 0) w_.Fail("\"wheelStep\" must not be negative");
        pane->wheelStep = static_cast<float>(step);
        pane->scrollBarDisplay = Choice<ScrollBarDisplay>(
            w_, c, "scrollBarDisplay",
            {{"scrolling", ScrollBarDisplay::Scrolling}, {"always", ScrollBarDisplay::Always}}, pane->scrollBarDisplay);
        // In a check ScrollBar returns null after counting, so the pane gets no bar then. A name
        // that does not fit still fails.
        if (Field(c, "vtScrollBar")) pane->SetVtScrollBar(ScrollBar(c, "vtScrollBar"));
        if (Field(c, "hzScrollBar")) pane->SetHzScrollBar(ScrollBar(c, "hzScrollBar"));
    }

    // A scroll bar: a component of the package (or "ui://Other/Item") with a child "grip". A check
    // counts what it makes and builds nothing.
    GObjectPtr ScrollBar(const json& c, const char* key) {
        std::string name = RequiredText(w_, c, key);
        // Shared by the two ways below: an address is judged by the object built from it, a local
        // name by its description.
        auto noGrip = [&] { w_.Fail(Quote(key) + " names a component without a child \"grip\": " + Quote(name)); };
        // The package an address names must be in the registry by now, also during a check. Its
        // "grip" is looked for in a real build only, as a check makes no bar.
        if (UIPackage::IsPackageURL(name)) {
            const PackageItem* item = UIPackage::GetItemByURL(name);
            if (!item || item->type != PackageItemType::Component)
                w_.Fail(Quote(key) + " names no component: " + Quote(name));
            if (w_.checkOnly) {
                if (counting_) Count(item->objects, level_ + item->depth);
                return nullptr;
            }
            // The owner builds it with a Builder and error path of its own, but its objects count
            // in the view already under way.
            GObjectPtr bar = item->owner->CreateObject(item->name);
            auto* com = dynamic_cast<GComponent*>(bar.get());
            if (!com || !com->GetChild("grip")) noGrip();
            return bar;
        }
        auto it = impl_.items.find(name);
        if (it == impl_.items.end() || it->second.type != PackageItemType::Component)
            w_.Fail(Quote(key) + " names no component of the package: " + Quote(name));
        bool grip = false;
        // Looks for the grip in the JSON entry, which works in a check as well, where no object
        // exists to ask.
        if (const json* kids = Field(*impl_.components.at(name), "children"); kids && kids->is_array())
            for (auto& kj : *kids)
                if (kj.is_object())
                    if (const json* n = Field(kj, "name"); n && *n == "grip") grip = true;
        if (!grip) noGrip();
        if (w_.checkOnly) {
            if (counting_) Count(it->second.objects, level_ + it->second.depth);
            return nullptr;
        }
        // Goes through the cycle test as a child would, so a scroll bar that contains the
        // component using it is refused.
        return BuildComponent(name);
    }

    // Properties that kinds of components take, in a component's own entry or on a child.
    void ApplyKindProps(const json& j, GComponent& com) {
        // Runs for a component's own entry and then for a child's entry on top. Absent keys hand
        // the present values back to the setters, so the second pass keeps what the first one set.
        // Which parts apply depends on the object's class.
        if (auto* b = dynamic_cast<GButton*>(&com)) {
            b->mode = Choice<ButtonMode>(
                w_, j, "mode",
                {{"common", ButtonMode::Common}, {"check", ButtonMode::Check}, {"radio", ButtonMode::Radio}}, b->mode);
            if (Field(j, "selected")) b->SetSelected(Boolean(w_, j, "selected", false));
        }
        if (Field(j, "title")) com.SetText(Text(w_, j, "title"));
        if (auto* p = dynamic_cast<GProgressBar*>(&com)) {
            p->SetMin(Number(w_, j, "min", p->min()));
            p->SetMax(Number(w_, j, "max", p->max()));
            p->SetValue(Number(w_, j, "value", p->value()));
            p->SetTitleType(Choice<ProgressTitleType>(w_, j, "titleType",
                                                      {{"percent", ProgressTitleType::Percent},
                                                       {"valueAndMax", ProgressTitleType::ValueAndMax},
                                                       {"value", ProgressTitleType::Value},
                                                       {"max", ProgressTitleType::Max}},
                                                      p->titleType()));
        }
        if (auto* cb = dynamic_cast<GComboBox*>(&com)) {
            // The items come first because "selectedIndex" points into them.
            if (Field(j, "items")) cb->SetItems(Texts(w_, j, "items"));
            if (Field(j, "values")) cb->values = Texts(w_, j, "values");
            if (Field(j, "selectedIndex")) cb->SetSelectedIndex(Integer(w_, j, "selectedIndex", 0));
            if (Field(j, "visibleItemCount")) {
                cb->visibleItemCount = Integer(w_, j, "visibleItemCount", 8);
                if (cb->visibleItemCount < 1) w_.Fail("\"visibleItemCount\" must be 1 or more");
            }
            if (Field(j, "dropdown")) {
                // A component of this package (or "ui://Other/Item") with a list child "list".
                std::string d = RequiredText(w_, j, "dropdown");
                // A plain name is checked against the package and then stored as a full address;
                // one that is an address already is stored as given, without a look at what it
                // names.
                if (!UIPackage::IsPackageURL(d)) {
                    auto it = impl_.components.find(d);
                    if (it == impl_.components.end()) w_.Fail("\"dropdown\" names no component: " + Quote(d));
                    bool hasList = false;
                    if (const json* kids = Field(*it->second, "children"); kids && kids->is_array())
                        for (auto& k : *kids) {
                            if (!k.is_object() || Text(w_, k, "name") != "list") continue;
                            std::string kind = Text(w_, k, "kind");
                            // With "src" the child is whatever its component is, so the kind of
                            // that item decides; without it the child's own "kind" does.
                            if (Field(k, "src")) {
                                auto src = impl_.items.find(Text(w_, k, "src"));
                                hasList = src != impl_.items.end() && src->second.kind == ObjectKind::List;
                            } else {
                                hasList = kind == "list";
                            }
                        }
                    if (!hasList) w_.Fail("\"dropdown\" component " + Quote(d) + " has no list child \"list\"");
                    d = "ui://" + pkg_.name() + "/" + d;
                }
                cb->dropdownURL = d;
            }
        }
        if (auto* l = dynamic_cast<GList*>(&com)) {
            if (Field(j, "defaultItem")) {
                std::string item = Text(w_, j, "defaultItem");
                // The stored form is a full address in either case, which CountListItems and the
                // list itself can resolve without knowing this package.
                l->defaultItem = UIPackage::IsPackageURL(item) ? item : "ui://" + pkg_.name() + "/" + item;
                // An address is not looked up here, as the other package may be added later. A
                // plain name must already be a component of this package.
                if (!UIPackage::IsPackageURL(item)) {
                    auto it = impl_.items.find(item);
                    if (it == impl_.items.end() || it->second.type != PackageItemType::Component)
                        w_.Fail("\"defaultItem\" names no component: " + Quote(item));
                }
            }
            l->layout = Choice<ListLayout>(w_, j, "layout",
                                           {{"column", ListLayout::SingleColumn},
                                            {"row", ListLayout::SingleRow},
                                            {"flowHorizontal", ListLayout::FlowHorizontal},
                                            {"flowVertical", ListLayout::FlowVertical}},
                                           l->layout);
            // A list laid out to run sideways scrolls sideways unless this entry has a "scroll" of
            // its own. It is decided after the layout is set, as scrollsVertically depends on it.
            if (!l->scrollsVertically() && !Field(j, "scroll")) l->scrollPane()->scrollType = ScrollType::Horizontal;
            // Ties each count to the one layout that uses it and to the field it fills, so both go
            // through the same tests.
            for (auto [key, layout, count] : {std::tuple{"columnCount", ListLayout::FlowHorizontal, &l->columnCount},
                                              std::tuple{"lineCount", ListLayout::FlowVertical, &l->lineCount}}) {
                if (!Field(j, key)) continue;
                // The layout tested is the one now in force, which a child's entry may have taken
                // over from its component.
                if (l->layout != layout)
                    w_.Fail(Quote(key) + " needs the layout " +
                            Quote(layout == ListLayout::FlowHorizontal ? "flowHorizontal" : "flowVertical"));
                *count = Integer(w_, j, key, 0);
                // 0 is allowed and means as many as fit across, as CountListItems reckons it.
                if (*count < 0 || static_cast<uint64_t>(*count) > UIPackage::MAX_VIEW_OBJECTS)
                    w_.Fail(Quote(key) + " must be a number from 0 to " + std::to_string(UIPackage::MAX_VIEW_OBJECTS));
            }
            l->lineGap = static_cast<float>(Number(w_, j, "lineGap", l->lineGap));
            l->columnGap = static_cast<float>(Number(w_, j, "columnGap", l->columnGap));
            l->selectionMode = Choice<ListSelectionMode>(w_, j, "selectionMode",
                                                         {{"single", ListSelectionMode::Single},
                                                          {"multiple", ListSelectionMode::Multiple},
                                                          {"none", ListSelectionMode::None}},
                                                         l->selectionMode);
            bool makeVirtual = Boolean(w_, j, "virtual", false);
            int n = Integer(w_, j, "numItems", 0);
            if (n < 0) w_.Fail("\"numItems\" must not be negative");
            if (!w_.checkOnly) {
                // The list turns virtual before it gets its items. The other way round it would
                // first make all n of them.
                if (makeVirtual) l->SetVirtual();
                if (n > 0) l->SetNumItems(n);
            } else {
                // Kept for the child's entry that follows a Shell: that entry may give "numItems"
                // while "virtual" stands in the component's own.
                if (makeVirtual) shellVirtual_ = true;
                // A check only reckons what would be made. The items are found by address, and the
                // package being checked is not registered yet.
                CountListItems(*l, n, makeVirtual || shellVirtual_);
            }
        }
        if (auto* c = Field(j, "page")) {
            // "page": { "c1": 2 } selects controller pages of this component.
            if (!c->is_object()) w_.Fail("\"page\" must map controller names to page numbers");
            // Here pages are given by number only, and -1 selects none. The controllers are the
            // component's own, not those of its parent.
            for (auto& [cname, v] : c->items()) {
                Controller* ctrl = com.GetController(cname);
                if (!ctrl) w_.Fail("no controller " + Quote(cname));
                auto page = AsInt(v);
                if (!page || *page < -1 || *page >= ctrl->pageCount())
                    w_.Fail("controller " + Quote(cname) + " has no such page");
                ctrl->SetSelectedIndex(*page);
            }
        }
    }

    void BuildChild(const json& j, GComponent& parent) {
        // Makes one child in a set order: the object, its count and key check, its properties, its
        // place in the parent, then gears and radio binding. Relations wait for BuildRelations, as
        // they may name later siblings.
        std::string name = Text(w_, j, "name");
        Scope scope(w_, "child " + Quote(name));
        GObjectPtr obj;
        std::optional<Level> level;         // a plain child's own level (a component counts its own)
        const PackageItem* made = nullptr;  // the component the child is, if any
        // Counts caused by the child's own properties, such as list items or scroll bars, are
        // measured from level 2.
        level_ = 2;
        shellVirtual_ = false;
        // Sets the two fields back on every way out, failure included, because BuildComponent goes
        // on to read the component's own entry at level 1 after the children.
        struct Restore {
            Builder& b;
            ~Restore() {
                b.level_ = 1;
                b.shellVirtual_ = false;
            }
        } restore{*this};
        if (Field(j, "src")) {
            std::string src = RequiredText(w_, j, "src");
            if (UIPackage::IsPackageURL(src)) {
                // An address is resolved among the registered packages, so the other package has
                // to be added before this one is loaded.
                const PackageItem* item = UIPackage::GetItemByURL(src);
                if (!item || item->type != PackageItemType::Component) w_.Fail("no component at " + Quote(src));
                made = item;
                obj = w_.checkOnly ? UIObjectFactory::NewObject(item->kind) : item->owner->CreateObject(item->name);
            } else {
                auto it = impl_.items.find(src);
                if (it == impl_.items.end() || it->second.type != PackageItemType::Component)
                    w_.Fail("\"src\" names no component of the package: " + Quote(src));
                made = &it->second;
                // A check uses a shell because the held component has been checked in full before,
                // thanks to the order from CheckOrder. A view builds the real thing.
                obj = w_.checkOnly ? Shell(src) : BuildComponent(src);
            }
            // With "src" the kind is optional and merely confirms: it must be that of the
            // component named.
            if (Field(j, "kind")) {
                auto k = KindByName(Text(w_, j, "kind"));
                if (!k) w_.Fail("unknown kind " + Quote(Text(w_, j, "kind")));
                if (*k != obj->kind())
                    w_.Fail("kind " + Quote(Text(w_, j, "kind")) + " differs from its component's kind " +
                            Quote(ObjectKindName(obj->kind())));
            }
        } else {
            if (!Field(j, "kind")) w_.Fail("missing \"kind\" (or \"src\")");
            std::string kindName = Text(w_, j, "kind");
            auto kind = KindByName(kindName);
            if (!kind) w_.Fail("unknown kind " + Quote(kindName));
            level.emplace(reg_, w_);
            // In a view this counts the object; a component child is counted inside BuildComponent
            // or its owner's CreateObject instead.
            obj = NewObject(*kind);
        }
        if (w_.checkOnly) {
            // A plain child adds 1 object and reaches level 2. A component child whose item has 5
            // objects and a depth of 3 adds 5 and reaches level 4.
            Count(made ? made->objects : 1, 1 + (made ? made->depth : 1));
            // Only now is the kind certain, as with "src" it comes from the component and not from
            // the entry.
            CheckKeys(w_, j, KeysOf(obj->kind(), true));
        }
        obj->SetName(name);
        ApplyObjectProps(j, *obj, parent);
        parent.AddChild(obj);
        // The controller belongs to the parent, and pages are given by number here, not by name.
        // The value -1, valid as a selection elsewhere, is not a page to list.
        if (const json* gear = Field(j, "gear")) {
            if (!gear->is_object()) w_.Fail("\"gear\" must be an object");
            if (w_.checkOnly) CheckKeys(w_, *gear, {&kGearKeys});
            std::string cname = RequiredText(w_, *gear, "controller");
            Controller* ctrl = parent.GetController(cname);
            if (!ctrl) w_.Fail("\"gear\" names no controller of the component: " + Quote(cname));
            const json* pages = Field(*gear, "pages");
            if (!pages || !pages->is_array()) w_.Fail("\"gear\" needs \"pages\", a list of page numbers");
            std::vector<int> list;
            for (auto& p : *pages) {
                auto page = AsInt(p);
                if (!page || *page < 0 || *page >= ctrl->pageCount())
                    w_.Fail("\"gear\" page out of range for controller " + Quote(cname));
                list.push_back(*page);
            }
            obj->SetGearDisplay(ctrl, std::move(list));
        }
        if (const json* gears = Field(j, "gears")) BuildGears(*gears, *obj, parent);
        // Last, because it searches the buttons already in the parent and needs this one's mode
        // and selected state to be set.
        BindRadio(j, *obj, parent);
    }

    // "gears": [{ "controller": "c1", "type": "xy", "values": { "1": [200, 20], "big": [300, 20] },
    //             "tween": { "duration": 0.3, "ease": "OutQuad", "delay": 0 } }]: per page (number or
    // name) values of a property; pages without one keep what the object's own entry gives.
    void BuildGears(const json& list, GObject& obj, GComponent& parent) {
        // Each entry ties one property of the child to one controller of the parent. Values are
        // stored by page, and whatever the entry leaves out comes from the gear's default value.
        if (!list.is_array()) w_.Fail("\"gears\" must be a list");
        for (auto& gj : list) {
            if (!gj.is_object()) w_.Fail("\"gears\" must be a list of objects");
            if (w_.checkOnly) CheckKeys(w_, gj, {&kGearsKeys});
            std::string cname = RequiredText(w_, gj, "controller");
            Controller* ctrl = parent.GetController(cname);
            if (!ctrl) w_.Fail("\"gears\" names no controller of the component: " + Quote(cname));
            if (!Field(gj, "type")) w_.Fail("a gear needs \"type\" (xy, size, look, text, color or icon)");
            GearType type = Choice<GearType>(w_, gj, "type",
                                             {{"xy", GearType::XY},
                                              {"size", GearType::Size},
                                              {"look", GearType::Look},
                                              {"text", GearType::Text},
                                              {"color", GearType::Color},
                                              {"icon", GearType::Icon}},
                                             GearType::XY);
            std::string tname = Text(w_, gj, "type");
            Scope gs(w_, "gear " + Quote(tname) + " of controller " + Quote(cname));
            // One gear per type and controller. The same property may still follow a second
            // controller.
            if (obj.GetGear(type, ctrl)) w_.Fail("duplicate gear");
            Gear& gear = obj.AddGear(type, ctrl);
            const json* values = Field(gj, "values");
            if (!values || !values->is_object()) w_.Fail("missing \"values\", page number or name to value");
            for (auto& [key, value] : values->items()) {
                // A key is tried as a page name first and as a number after that. With the pages
                // "normal" and "big", "big" gives 1 and so does "1", while "7" and "1x" give -1
                // and fail. A page that is itself named "1" wins over the number.
                auto& names = ctrl->pageNames();
                int page = static_cast<int>(std::find(names.begin(), names.end(), key) - names.begin());
                // find gave the end of the list, so no page has this name.
                if (page == ctrl->pageCount()) {
                    char* end = nullptr;
                    long n = std::strtol(key.c_str(), &end, 10);
                    // *end == 0 makes sure that the whole key was a number, and the range is
                    // tested on the long before it is narrowed to int.
                    page = !key.empty() && *end == 0 && n >= 0 && n < ctrl->pageCount() ? static_cast<int>(n) : -1;
                }
                if (page < 0) w_.Fail("controller " + Quote(cname) + " has no page " + Quote(key));
                // Starting from the default lets a look value give just "alpha" and keep the
                // object's own rotation and grayed state.
                GearValue v = gear.defaultValue();
                switch (type) {
                    case GearType::XY:
                    case GearType::Size: {
                        // Reads through values and key rather than value, so that a mistake names
                        // the page. The key exists, so exactly two numbers come back.
                        auto n = Numbers(w_, *values, key.c_str(), 2, 2);
                        v.n = {n[0], n[1], 0, 0};
                        break;
                    }
                    case GearType::Look: {
                        if (!value.is_object())
                            w_.Fail("a look value is an object of \"alpha\", \"rotation\", \"grayed\"");
                        if (w_.checkOnly) CheckKeys(w_, value, {&kLookKeys});
                        // Alpha, rotation and grayed take the first three slots, in that order,
                        // with grayed stored as 1 or 0.
                        v.n[0] = static_cast<float>(Number(w_, value, "alpha", v.n[0]));
                        v.n[1] = static_cast<float>(Number(w_, value, "rotation", v.n[1]));
                        v.n[2] = Boolean(w_, value, "grayed", v.n[2] != 0) ? 1.f : 0.f;
                        break;
                    }
                    case GearType::Color: {
                        auto c = ColorField(w_, *values, key.c_str());
                        // The key is present and a malformed colour would have failed, so c holds
                        // a value.
                        v.n = {c->r, c->g, c->b, c->a};
                        break;
                    }
                    case GearType::Text:
                    case GearType::Icon:
                        if (!value.is_string()) w_.Fail("page " + Quote(key) + " needs a text");
                        v.s = value.get<std::string>();
                        break;
                }
                gear.SetPage(page, std::move(v));
            }
            if (const json* tw = Field(gj, "tween")) {
                // Text and icon gears refuse the key itself, even with the value false.
                if (type == GearType::Text || type == GearType::Icon) w_.Fail("text and icon gears do not tween");
                if (tw->is_boolean())
                    gear.tween.enabled = tw->get<bool>();
                else if (tw->is_object()) {
                    if (w_.checkOnly) CheckKeys(w_, *tw, {&kGearTweenKeys});
                    // An object switches tweening on by being there; what it leaves out keeps the
                    // gear's duration and ease, while the delay becomes 0.
                    gear.tween.enabled = true;
                    gear.tween.duration = static_cast<float>(Number(w_, *tw, "duration", gear.tween.duration));
                    gear.tween.delay = static_cast<float>(Number(w_, *tw, "delay", 0));
                    if (gear.tween.duration < 0 || gear.tween.delay < 0)
                        w_.Fail("\"duration\" and \"delay\" must not be negative");
                    if (Field(*tw, "ease")) gear.tween.ease = EaseByName(w_, Text(w_, *tw, "ease"));
                } else
                    w_.Fail("\"tween\" must be true, false or an object");
            }
            // The controller's page was selected before this gear existed, so the gear has to be
            // applied once by hand to take account of it.
            gear.Apply(false);
        }
    }

    // A button bound to a controller of its parent is a radio button selecting its page of it ("controllerPage":
    // a page number or name; by default the next page after the buttons bound before it).
    void BindRadio(const json& j, GObject& obj, GComponent& parent) {
        auto* b = dynamic_cast<GButton*>(&obj);
        if (!Field(j, "controller")) {
            if (Field(j, "controllerPage")) w_.Fail("\"controllerPage\" needs \"controller\"");
            // A radio button may have been selected while its properties were set, before it was a
            // child of the parent. Turning it off first makes the second call a real change, this
            // time with its siblings around it.
            if (b && b->selected() && b->mode == ButtonMode::Radio) {
                b->SetSelected(false);
                b->SetSelected(true);  // now among its group
            }
            return;
        }
        std::string cname = RequiredText(w_, j, "controller");
        if (!b) w_.Fail("\"controller\" binds buttons only");
        b->mode = ButtonMode::Radio;  // a button bound to a controller is one of its radio group
        Controller* ctrl = parent.GetController(cname);
        if (!ctrl) w_.Fail("\"controller\" names no controller of the component: " + Quote(cname));
        int page = 0;
        // Looks for the highest page taken by buttons bound to the same controller and goes one
        // further: after pages 0 and 3 comes 4, not 1. Only children added so far are seen, so the
        // order of the entries matters.
        for (auto& o : parent.children()) {
            auto* other = dynamic_cast<GButton*>(o.get());
            if (other && other != b && other->radioController == cname) page = std::max(page, other->radioPage + 1);
        }
        if (const json* pj = Field(j, "controllerPage")) {
            // A text is taken as a page name only; "1" in quotes does not mean page 1 here, unlike
            // in the values of "gears".
            if (pj->is_string()) {
                auto& names = ctrl->pageNames();
                auto it = std::find(names.begin(), names.end(), pj->get<std::string>());
                if (it == names.end())
                    w_.Fail("controller " + Quote(cname) + " has no page " + Quote(pj->get<std::string>()));
                page = static_cast<int>(it - names.begin());
            } else {
                auto n = AsInt(*pj);
                if (!n) w_.Fail("\"controllerPage\" must be a page number or name");
                page = *n;
            }
        }
        // Catches the default as well: a third button bound to a controller with two pages would
        // get page 2 and fails.
        if (page < 0 || page >= ctrl->pageCount()) w_.Fail("controller " + Quote(cname) + " has no such page");
        b->radioController = cname;
        b->radioPage = page;
        // A button marked selected moves the controller to its page, overriding the page selected
        // there. Otherwise the button is told of the controller as it stands.
        if (b->selected())
            ctrl->SetSelectedIndex(page);
        else
            b->RadioControllerChanged(ctrl);
    }

    // "relations": ["size", "bottom-bottom", {"target": "title", "type": "top-bottom"}]: a name
    // relates to the parent, an object to the sibling it names.
    void BuildRelations(const json& j, GComponent& parent) {
        // Called in a second pass over the children, once all of them are in the parent.
        const json* list = Field(j, "relations");
        if (!list) return;
        std::string name = Text(w_, j, "name");
        Scope scope(w_, "child " + Quote(name));
        // The child was added under this very name, and names are unique among the children, so
        // this finds the object the entry made.
        GObject* obj = parent.GetChild(name);
        if (!list->is_array()) w_.Fail("\"relations\" must be a list");
        for (auto& rj : *list) {
            GObject* target = &parent;
            std::string type;
            if (rj.is_string()) {
                type = rj.get<std::string>();
            } else if (rj.is_object()) {
                CheckKeys(w_, rj, {&kRelationKeys});
                std::string to = Text(w_, rj, "target");
                // An absent target and "parent" both mean the component itself, so a sibling that
                // is called "parent" cannot be a target.
                if (!to.empty() && to != "parent") {
                    target = parent.GetChild(to);
                    if (!target) w_.Fail("a relation's \"target\" names no sibling: " + Quote(to));
                    if (target == obj) w_.Fail("a relation's \"target\" is the object itself");
                }
                type = RequiredText(w_, rj, "type");
            } else {
                w_.Fail("\"relations\" must be a list of relation names or {\"target\", \"type\"} objects");
            }
            RelationType t;
            // t is filled on success, and Fail does not return, so it has a value by the time it
            // is used.
            if (!RelationTypeByName(type, &t))
                w_.Fail("unknown relation " + Quote(type) +
                        " (width, height, size, or side-side: left, center, right across; top, middle, bottom down; "
                        "as \"left-right\" or \"bottom-bottom\")");
            obj->AddRelation(target, t);
        }
    }

    void ApplyObjectProps(const json& j, GObject& o, GComponent& parent) {
        o.SetXY(static_cast<float>(Number(w_, j, "x", 0)), static_cast<float>(Number(w_, j, "y", 0)));
        // The present size is the default, so a child that stands for a component keeps that
        // component's size unless its entry gives another. Position, rotation and alpha, in
        // contrast, are set to fixed defaults.
        o.SetSize(static_cast<float>(Number(w_, j, "width", o.width())),
                  static_cast<float>(Number(w_, j, "height", o.height())));
        // An empty result means that the key is absent, and the object's scale stays as it is; the
        // pivot below works alike.
        if (auto s = Numbers(w_, j, "scale", 2, 2); !s.empty()) o.SetScale(s[0], s[1]);
        if (auto p = Numbers(w_, j, "pivot", 2, 2); !p.empty()) o.SetPivot(p[0], p[1]);
        o.SetRotation(static_cast<float>(Number(w_, j, "rotation", 0)));
        o.SetAlpha(static_cast<float>(Number(w_, j, "alpha", 1)));
        o.SetVisible(Boolean(w_, j, "visible", true));
        o.SetGrayed(Boolean(w_, j, "grayed", false));
        o.SetTouchable(Boolean(w_, j, "touchable", true));
        if (Field(j, "enabled")) o.SetEnabled(Boolean(w_, j, "enabled", true));
        o.SetSortingOrder(Integer(w_, j, "sortingOrder", 0));
        o.SetDraggable(Boolean(w_, j, "draggable", false));
        if (Field(j, "text")) o.SetText(Text(w_, j, "text"));
        // A check leaves the icon unset, as it does image textures and loader addresses further
        // down.
        if (Field(j, "icon") && !w_.checkOnly) o.SetIcon(Text(w_, j, "icon"));
        if (auto c = ColorField(w_, j, "color")) o.SetColor(*c);

        if (auto* t = dynamic_cast<GTextField*>(&o)) {
            // The box to go back to at the end of this block, whatever the format and overflow
            // settings do to the size in between.
            const engine::Vector2 authored{t->width(), t->height()};
            // A copy of the present format is changed field by field and handed back whole, so
            // settings the entry does not name keep the object's defaults.
            TextFormat f = t->textFormat();
            // The text may name a font item, an address or a family; FontName turns it into what
            // the format stores.
            if (Field(j, "font")) f.font = FontName(Text(w_, j, "font"));
            f.size = static_cast<float>(Number(w_, j, "fontSize", f.size));
            f.align = Choice<AlignType>(
                w_, j, "align", {{"left", AlignType::Left}, {"center", AlignType::Center}, {"right", AlignType::Right}},
                f.align);
            f.verticalAlign = Choice<VertAlignType>(
                w_, j, "valign",
                {{"top", VertAlignType::Top}, {"middle", VertAlignType::Middle}, {"bottom", VertAlignType::Bottom}},
                f.verticalAlign);
            f.bold = Boolean(w_, j, "bold", f.bold);
            f.italic = Boolean(w_, j, "italic", f.italic);
            f.underline = Boolean(w_, j, "underline", f.underline);
            f.lineSpacing = static_cast<float>(Number(w_, j, "lineSpacing", f.lineSpacing));
            f.letterSpacing = static_cast<float>(Number(w_, j, "letterSpacing", f.letterSpacing));
            f.strokeWidth = static_cast<float>(Number(w_, j, "stroke", f.strokeWidth));
            if (auto sc = ColorField(w_, j, "strokeColor")) f.strokeColor = *sc;
            if (auto sc = ColorField(w_, j, "shadowColor")) f.shadowColor = *sc;
            if (auto o = Numbers(w_, j, "shadowOffset", 2, 2); !o.empty()) f.shadowOffset = {o[0], o[1]};
            t->SetTextFormat(f);
            t->singleLine = Boolean(w_, j, "singleLine", t->singleLine);
            t->SetOverflow(Choice<TextOverflow>(w_, j, "overflow",
                                                {{"visible", TextOverflow::Visible},
                                                 {"clip", TextOverflow::Clip},
                                                 {"ellipsis", TextOverflow::Ellipsis},
                                                 {"shrink", TextOverflow::Shrink},
                                                 {"grow", TextOverflow::Grow},
                                                 {"growHeight", TextOverflow::GrowHeight}},
                                                t->overflow()));
            // A growing text keeps the box the package gives it until its relations are in
            // place, so those that follow it keep their distances to that box.
            t->SetSize(authored.x, authored.y);
        }
        if (auto* in = dynamic_cast<GTextInput*>(&o)) {
            in->SetPromptText(Text(w_, j, "prompt"));
            in->maxLength = Integer(w_, j, "maxLength", 0);
            in->editable = Boolean(w_, j, "editable", true);
            in->SetPassword(Boolean(w_, j, "password", false));
        }
        if (auto* img = dynamic_cast<GImage*>(&o)) {
            if (Field(j, "image")) {
                std::string image = Text(w_, j, "image");
                // The name is looked up in this package only, so an image child cannot show
                // another package's picture by address.
                auto it = impl_.items.find(image);
                if (it == impl_.items.end() || it->second.type != PackageItemType::Image)
                    w_.Fail("\"image\" names no image of the package: " + Quote(image));
                // GetTexture would decode the picture and charge it to the pixel budget, which a
                // check has no need of.
                if (!w_.checkOnly) img->SetTexture(pkg_.GetTexture(image));
                img->resourceURL = "ui://" + pkg_.name() + "/" + image;
            }
            img->fillMethod = FillChoice(j, img->fillMethod);
            img->fillOrigin = Integer(w_, j, "fillOrigin", 0);
            img->fillClockwise = Boolean(w_, j, "fillClockwise", true);
            img->SetFillAmount(static_cast<float>(Number(w_, j, "fillAmount", 1)));
        }
        if (auto* ld = dynamic_cast<GLoader*>(&o)) {
            ld->fill = Choice<LoaderFill>(
                w_, j, "fill",
                {{"none", LoaderFill::None}, {"scale", LoaderFill::Scale}, {"scaleFree", LoaderFill::ScaleFree}},
                ld->fill);
            ld->autoSize = Boolean(w_, j, "autoSize", false);
            ld->fillMethod = FillChoice(j, ld->fillMethod);
            ld->fillOrigin = Integer(w_, j, "fillOrigin", 0);
            ld->fillAmount = static_cast<float>(Number(w_, j, "fillAmount", 1));
            if (Field(j, "url")) {
                std::string url = Text(w_, j, "url");
                if (UIPackage::IsPackageURL(url) && url.rfind("ui://" + pkg_.name() + "/", 0) == 0 &&
                    !impl_.items.count(url.substr(6 + pkg_.name().size())))
                    w_.Fail("\"url\" names no item of the package: " + Quote(url));
                // Given last, so that fill and automatic size are in place when the loader learns
                // what to show.
                if (!w_.checkOnly) ld->SetURL(url);
            }
        }
        if (auto* g = dynamic_cast<GGraph*>(&o)) {
            g->shape = Choice<GraphShape>(
                w_, j, "shape",
                {{"none", GraphShape::None}, {"rect", GraphShape::Rect}, {"ellipse", GraphShape::Ellipse}}, g->shape);
            if (auto c = ColorField(w_, j, "fillColor")) g->fillColor = *c;
            if (auto c = ColorField(w_, j, "lineColor")) g->lineColor = *c;
            g->lineSize = static_cast<float>(Number(w_, j, "lineSize", 0));
        }
        // The child's entry is laid over what the component's own entry has set already, in
        // BuildComponent or Shell.
        if (auto* com = dynamic_cast<GComponent*>(&o)) {
            ApplyComponentProps(j, *com);
            ApplyKindProps(j, *com);
        }
        (void)parent;
    }

    // What a text's "font" names: a font item of this package (or "ui://Other/Item") becomes
    // its family, or the address of its bitmap font; anything else is a family name.
    std::string FontName(const std::string& font) {
        const PackageItem* item = nullptr;
        std::string own = "ui://" + pkg_.name() + "/";
        std::string local = font.rfind(own, 0) == 0         ? font.substr(own.size())
                            : UIPackage::IsPackageURL(font) ? ""
                                                            : font;
        if (!local.empty()) {
            auto it = impl_.items.find(local);
            // A bare name that matches no font item falls through and counts as a family name;
            // written as an address in this package it can only mean an item, so it fails.
            if (it != impl_.items.end() && it->second.type == PackageItemType::Font)
                item = &it->second;
            else if (font.rfind(own, 0) == 0)
                w_.Fail("\"font\" names no font of the package: " + Quote(font));
        } else if (UIPackage::IsPackageURL(font)) {
            // A package that has not been added gives null, and the address is then kept unchanged
            // below.
            item = UIPackage::GetItemByURL(font);
            if (item && item->type != PackageItemType::Font) w_.Fail("\"font\" names no font: " + Quote(font));
        }
        if (!item) return font;
        // A bitmap font is passed on as an address, the form that GetBitmapFont resolves.
        if (item->bitmapFont) return "ui://" + item->owner->name() + "/" + item->name;
        // A font file is known by the family name read from the file itself, which need not match
        // the item's name.
        return item->fontFamily;
    }

    // Shared by images and loaders, so both accept the same names; def is the object's present
    // method.
    FillMethod FillChoice(const json& j, FillMethod def) {
        return Choice<FillMethod>(w_, j, "fillMethod",
                                  {{"none", FillMethod::None},
                                   {"horizontal", FillMethod::Horizontal},
                                   {"vertical", FillMethod::Vertical},
                                   {"radial90", FillMethod::Radial90},
                                   {"radial180", FillMethod::Radial180},
                                   {"radial360", FillMethod::Radial360}},
                                  def);
    }

    // Reads named keyframe lists into transitions of com. In a check the children may be shells,
    // which is enough, as keyframes need just their names and controllers.
    void BuildTransitions(const json& list, GComponent& com) {
        if (!list.is_array()) w_.Fail("\"transitions\" must be a list");
        for (auto& tj : list) {
            if (!tj.is_object()) w_.Fail("\"transitions\" must be a list of objects");
            std::string tname = RequiredText(w_, tj, "name");
            Scope ts(w_, "transition " + Quote(tname));
            if (w_.checkOnly) CheckKeys(w_, tj, {&kTransitionKeys});
            if (com.GetTransition(tname)) w_.Fail("duplicate transition name");
            // Owned here until it is complete. If a later keyframe or label fails, it is freed and
            // com does not get a partial transition.
            auto t = std::make_unique<Transition>(&com, tname);
            const json* items = Field(tj, "items");
            if (!items || !items->is_array()) w_.Fail("missing \"items\", a list of keyframes");
            int index = 0;
            for (auto& ij : *items) {
                // Keyframes have no names, so the error path gives their position, counted from 0.
                Scope is(w_, "keyframe " + std::to_string(index++));
                if (!ij.is_object()) w_.Fail("a keyframe must be an object");
                if (w_.checkOnly) CheckKeys(w_, ij, {&kKeyframeKeys});
                TransitionItem item;
                item.time = static_cast<float>(Number(w_, ij, "time", 0));
                // An empty target means the component itself. It has to be read before the values,
                // because Value uses it to find the controller for a page keyframe.
                item.target = Text(w_, ij, "target");
                if (!item.target.empty() && !com.GetChild(item.target))
                    w_.Fail("\"target\" names no child: " + Quote(item.target));
                if (!Field(ij, "type")) w_.Fail("missing \"type\"");
                item.action = Choice<TransitionAction>(w_, ij, "type",
                                                       {{"xy", TransitionAction::XY},
                                                        {"size", TransitionAction::Size},
                                                        {"scale", TransitionAction::Scale},
                                                        {"rotation", TransitionAction::Rotation},
                                                        {"alpha", TransitionAction::Alpha},
                                                        {"color", TransitionAction::Color},
                                                        {"visible", TransitionAction::Visible},
                                                        {"controller", TransitionAction::ControllerPage}},
                                                       TransitionAction::XY);
                item.duration = static_cast<float>(Number(w_, ij, "duration", 0));
                if (item.time < 0 || item.duration < 0) w_.Fail("\"time\" and \"duration\" must not be negative");
                if (Field(ij, "ease")) item.ease = EaseByName(w_, Text(w_, ij, "ease"));
                // Value also writes item.controller for the type "controller", which is why it is
                // given the item.
                item.start = Value(ij, "start", item.action, &com, item);
                // "value" stands in for "end" where a keyframe has a single value. An entry with
                // type "alpha" and value 0.5 gets 0.5 as its end and zeros as its start.
                item.end = Value(ij, Field(ij, "end") ? "end" : "value", item.action, &com, item);
                // Missing keys have come back from Value as zeros, so their absence is tested on
                // the entry itself here and in the next line.
                if (item.duration > 0 && !Field(ij, "start")) w_.Fail("a tweened keyframe needs \"start\"");
                if (!Field(ij, "end") && !Field(ij, "value")) w_.Fail("missing \"end\" (or \"value\")");
                t->AddItem(std::move(item));
            }
            int repeat = Integer(w_, tj, "repeat", 0);
            // -1 repeats without end, 0 is the default, and anything below -1 fails.
            if (repeat < -1) w_.Fail("\"repeat\" must be -1 (for ever) or more");
            t->SetRepeat(repeat);
            t->SetYoyo(Boolean(w_, tj, "yoyo", false));
            if (const json* labels = Field(tj, "labels")) {
                // "labels": { "hit": 0.5 }: named times whose hooks code sets.
                if (!labels->is_object()) w_.Fail("\"labels\" must map label names to times");
                for (auto& [label, time] : labels->items()) {
                    if (label.empty()) w_.Fail("a label name is empty");
                    // Reads through labels by name, so a time that is not a number is reported
                    // under its label.
                    double at = Number(w_, *labels, label.c_str(), 0);
                    if (at < 0) w_.Fail("label " + Quote(label) + " has a negative time");
                    t->AddLabel(label, static_cast<float>(at));
                }
            }
            com.AddTransition(std::move(t));
        }
    }

    std::array<float, 4> Value(const json& j, const char* key, TransitionAction action, GComponent* com,
                               TransitionItem& item) {
        // An absent key gives four zeros. Otherwise the action decides the layout: a pair fills
        // the first two places, a single number, flag or page the first, and a colour all four.
        std::array<float, 4> v{};
        const json* f = Field(j, key);
        if (!f) return v;
        switch (action) {
            case TransitionAction::XY:
            case TransitionAction::Size:
            case TransitionAction::Scale: {
                auto n = Numbers(w_, j, key, 2, 2);
                v[0] = n[0];
                v[1] = n[1];
                break;
            }
            case TransitionAction::Rotation:
            case TransitionAction::Alpha: v[0] = static_cast<float>(Number(w_, j, key, 0)); break;
            case TransitionAction::Color: {
                auto c = ColorField(w_, j, key);
                // The key is known to be present and a bad colour fails in ColorField, so c has a
                // value.
                v = {c->r, c->g, c->b, c->a};
                break;
            }
            case TransitionAction::Visible: v[0] = Boolean(w_, j, key, true) ? 1.f : 0.f; break;
            case TransitionAction::ControllerPage: {
                item.controller = RequiredText(w_, j, "controller");
                // The controller is looked up on the keyframe's target, which is com itself when
                // no target is given. A target that is not a component has no controllers and
                // fails below.
                GObject* target = item.target.empty() ? com : com->GetChild(item.target);
                auto* tc = dynamic_cast<GComponent*>(target);
                Controller* ctrl = tc ? tc->GetController(item.controller) : nullptr;
                if (!ctrl) w_.Fail("no controller " + Quote(item.controller));
                int page = Integer(w_, j, key, 0);
                // Unlike a controller's "selected", a keyframe must name a real page, so -1 is
                // refused.
                if (page < 0 || page >= ctrl->pageCount()) w_.Fail("controller page out of range");
                v[0] = static_cast<float>(page);
                break;
            }
        }
        return v;
    }

    UIPackage& pkg_;
    UIPackage::Impl& impl_;
    // Borrowed from the caller, like the two references above; Scope guards and the list of open
    // components change it during a build.
    Where& w_;
    // Null in a check, which turns off both the Level guards and the counting in NewObject.
    Registry* reg_;
    // A check: the level of the object whose entry is read (1: the component, 2: a child),
    // whether list items count now (not for a shell's own), and whether a shell is virtual.
    int level_ = 1;
    bool counting_ = true;
    bool shellVirtual_ = false;
};

// The components in an order where each comes after every component it holds or fills its
// lists with while it is built, found without recursion. A cycle is an error that names it.
std::vector<std::string> CheckOrder(Where& w, const UIPackage::Impl& impl) {
    // One "must be checked before" relation, with the place in the entry that causes it for the
    // error message.
    struct Edge {
        std::string where;  // "child \"n\"", or empty for the component's own list
        std::string target;
    };
    // Wrong types, unknown names and addresses give null and so no edge; the Builder reports the
    // bad ones later. The pointer leads to the map's own key, which outlives the search.
    auto componentNamed = [&](const json* v) -> const std::string* {
        if (!v || !v->is_string()) return nullptr;
        auto it = impl.components.find(v->get_ref<const std::string&>());
        return it == impl.components.end() ? nullptr : &it->first;
    };
    // A default item counts as held only if items are made at build time. A component whose list
    // names that same component is therefore no cycle as long as "numItems" is absent or 0.
    auto makesItems = [](const json& j) {
        const json* n = Field(j, "numItems");
        std::optional<int> count = n ? AsInt(*n) : std::nullopt;
        return count && *count > 0;
    };
    // Collects what building c would make from this package: list items, scroll bars and children.
    // It reads raw JSON that has not been checked yet, so it passes over anything of the wrong
    // shape.
    auto edgesOf = [&](const json& c) {
        std::vector<Edge> out;
        if (makesItems(c))
            if (auto* t = componentNamed(Field(c, "defaultItem"))) out.push_back({"", *t});
        for (const char* bar : {"vtScrollBar", "hzScrollBar"})
            if (auto* t = componentNamed(Field(c, bar))) out.push_back({"", *t});
        const json* kids = Field(c, "children");
        if (!kids || !kids->is_array()) return out;
        for (auto& kj : *kids) {
            if (!kj.is_object()) continue;
            const json* n = Field(kj, "name");
            std::string where = "child " + Quote(n && n->is_string() ? n->get<std::string>() : "");
            const std::string* src = componentNamed(Field(kj, "src"));
            if (src) out.push_back({where, *src});
            for (const char* bar : {"vtScrollBar", "hzScrollBar"})
                if (auto* t = componentNamed(Field(kj, bar))) out.push_back({where, *t});
            if (makesItems(kj)) {
                // The child's own item, or the one of the list it is.
                const json* item = Field(kj, "defaultItem");
                // The number may stand on the child and the item in the list component that the
                // child names; both together make the dependency.
                if (!item && src) item = Field(*impl.components.at(*src), "defaultItem");
                if (auto* t = componentNamed(item)) out.push_back({where, *t});
            }
        }
        return out;
    };
    // New has to be the first value, 0, because state creates an entry with 0 when a name is first
    // looked up.
    enum { New, Open, Done };
    std::map<std::string, int> state;
    std::vector<std::string> order;
    // Replaces a recursive call: the component, its edges and the next one to follow. Long chains
    // of components thus use heap memory and not the call stack.
    struct Frame {
        const std::string* name;
        std::vector<Edge> edges;
        size_t next = 0;
    };
    std::vector<Frame> stack;
    for (auto& [first, cj] : impl.components) {
        if (state[first] != New) continue;
        state[first] = Open;
        stack.push_back({&first, edgesOf(*cj)});
        while (!stack.empty()) {
            Frame& f = stack.back();
            // A component is written down after all it holds. If A holds B and C, and B holds C,
            // the order is C, B, A.
            if (f.next == f.edges.size()) {
                state[*f.name] = Done;
                order.push_back(*f.name);
                stack.pop_back();
                continue;
            }
            // Copied out, since pushing a new frame may move the stack's storage and leave f and
            // its edges behind.
            Edge e = f.edges[f.next++];
            int& st = state[e.target];
            if (st == Done) continue;
            // An open target is still on the stack, so this edge closes a cycle. With A, B and C
            // open and C holding B, the chain starts at B and reads "B > C > B".
            if (st == Open) {
                std::string chain;
                auto at = std::find_if(stack.begin(), stack.end(), [&](const Frame& g) { return *g.name == e.target; });
                for (; at != stack.end(); ++at) chain += *at->name + " > ";
                // Put straight on the path without a Scope, as the Fail that follows leaves for
                // good.
                w.path.push_back("component " + Quote(*stack.back().name));
                if (!e.where.empty()) w.path.push_back(e.where);
                w.Fail("components contain each other: " + chain + e.target);
            }
            st = Open;
            auto it = impl.components.find(e.target);
            stack.push_back({&it->first, edgesOf(*it->second)});
        }
    }
    return order;
}

// Reads the description. A syntax error, or a number too large for any type, names where it
// is: the keys and list positions down to it, and the byte.
json ParseDescription(const Where& w, const std::string& text) {
    // Passes each parser event on to the library's own document builder and keeps a trail of open
    // objects and lists beside it, from which parse_error tells where the text broke.
    class Reader : public nlohmann::json_sax<json> {
    public:
        explicit Reader(json& out) : dom_(out, true) {}
        bool null() override { return Value() && dom_.null(); }
        bool boolean(bool v) override { return Value() && dom_.boolean(v); }
        bool number_integer(number_integer_t v) override { return Value() && dom_.number_integer(v); }
        bool number_unsigned(number_unsigned_t v) override { return Value() && dom_.number_unsigned(v); }
        bool number_float(number_float_t v, const string_t& s) override { return Value() && dom_.number_float(v, s); }
        bool string(string_t& v) override { return Value() && dom_.string(v); }
        bool binary(binary_t& v) override { return Value() && dom_.binary(v); }
        bool start_object(std::size_t n) override {
            Value();
            // The new object counts as a value in the list around it, which Value has just done,
            // and then becomes the innermost step.
            path_.push_back({false, 0, {}});
            return dom_.start_object(n);
        }
        bool key(string_t& k) override {
            // A key event comes only inside an object, so the innermost step is that object and
            // now remembers the key being read.
            path_.back().key = k;
            return dom_.key(k);
        }
        bool end_object() override {
            path_.pop_back();
            return dom_.end_object();
        }
        bool start_array(std::size_t n) override {
            Value();
            path_.push_back({true, 0, {}});
            return dom_.start_array(n);
        }
        bool end_array() override {
            path_.pop_back();
            return dom_.end_array();
        }
        // Builds a path such as components[0].width when the width of the first component is
        // broken: a list that holds the failing step has counted it, so its position is the count
        // less one. Returning false stops the parser.
        bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) override {
            std::string where;
            for (size_t i = 0; i < path_.size(); ++i) {
                const Step& s = path_[i];
                // The innermost list has not counted the value that failed yet.
                if (s.array)
                    where += "[" + std::to_string(i + 1 == path_.size() ? s.count : s.count - 1) + "]";
                else if (!s.key.empty())
                    where += (where.empty() ? "" : ".") + s.key;
            }
            std::string what = e.what();
            // Drops the library's own prefix, "[json.exception...] ", and keeps the wording after
            // it.
            if (what.rfind("[json.exception.", 0) == 0 && what.find("] ") != std::string::npos)
                what = what.substr(what.find("] ") + 2);
            message = "the description is not valid JSON" + (where.empty() ? "" : " at " + where) + " (byte " +
                      std::to_string(position) + "): " + what;
            return false;
        }
        std::string message;

    private:
        struct Step {
            bool array;
            size_t count;
            std::string key;
        };
        // Counts one value in the innermost open list. It returns true just so that the handlers
        // above can chain it in front of the builder's own result.
        bool Value() {
            if (!path_.empty() && path_.back().array) ++path_.back().count;
            return true;
        }
        // From the library's detail namespace, which is not part of its public interface, so an
        // update of the library may require changes here.
        nlohmann::detail::json_sax_dom_parser<json> dom_;
        std::vector<Step> path_;
    };
    json doc;
    Reader reader(doc);
    bool ok = false;
    try {
        ok = json::sax_parse(text, &reader);
    } catch (const json::exception& e) {
        w.Fail(std::string("the description is not valid JSON: ") + e.what());
    }
    if (!ok) w.Fail(reader.message.empty() ? "the description is not valid JSON" : reader.message);
    return doc;
}

// No value for a missing path, a folder or a file that cannot be opened; an empty file gives an
// empty vector. The error_code form keeps the file test from throwing.
std::optional<std::vector<uint8_t>> ReadFile(const std::filesystem::path& p) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(p, ec)) return std::nullopt;
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Accepts forward-slash paths that do not start at the root and have no ".." step. Steps are
// compared whole, so "a..b/c.png" passes, while "a/../b.png" is refused although it would end up
// inside.
bool SafeRelativePath(const std::string& p) {
    if (p.empty() || p[0] == '/' || p.find('\\') != std::string::npos) return false;
    std::filesystem::path path(p);
    for (auto& part : path)
        if (part == "..") return false;
    return true;
}

// An image item's "slice9" grid ([left, top, right, bottom] in the picture's pixels) or "tile".
void ReadStretch(const Where& w, const json& j, const std::vector<uint8_t>& bytes, PackageItem& item) {
    item.tiled = Boolean(w, j, "tile", false);
    const json* grid = Field(j, "slice9");
    if (!grid) return;
    // Tested only when a grid is present, so "tile" alone is fine, and so is "slice9" with "tile"
    // set to false.
    if (item.tiled) w.Fail("\"slice9\" and \"tile\" exclude each other");
    if (!grid->is_array() || grid->size() != 4)
        w.Fail("\"slice9\" must be a list of 4 whole numbers: [left, top, right, bottom]");
    int v[4];
    for (int i = 0; i < 4; ++i) {
        const json& e = (*grid)[i];
        // The upper limit of 65536 makes the conversion to int valid and keeps the sums below from
        // overflowing.
        if (!e.is_number_integer() || e.get<long long>() < 0 || e.get<long long>() > 1 << 16)
            w.Fail("\"slice9\" must be a list of 4 whole numbers from 0: [left, top, right, bottom]");
        v[i] = e.get<int>();
    }
    item.slice9 = {v[0], v[1], v[2], v[3]};
    // The grid must fit the picture (read from its header; a picture that has none is
    // refused where pictures are decoded).
    int width = 0, height = 0;
    std::string error;
    // Borders may meet but not overlap: in a picture 32 wide, left 10 and right 22 make 32 and
    // pass, while 10 and 23 make 33 and fail.
    if (render::Image::Probe(bytes, &width, &height, &error) && (v[0] + v[2] > width || v[1] + v[3] > height))
        w.Fail("\"slice9\" [" + std::to_string(v[0]) + ", " + std::to_string(v[1]) + ", " + std::to_string(v[2]) +
               ", " + std::to_string(v[3]) + "] does not fit the " + std::to_string(width) + "x" +
               std::to_string(height) + " picture (left + right must not pass its width, top + bottom its height)");
}

}  // namespace

// Disposes the textures even if objects still hold pointers to them, so views that show a
// package's pictures should go before the package. Null entries are failed pictures, and impl_ is
// null if Load stopped before creating it.
UIPackage::~UIPackage() {
    if (!impl_) return;
    for (auto& [name, t] : impl_->textures)
        if (t) t->Dispose();
}

// Reads the description, collects all items, then builds each component in check mode. The first
// problem throws PackageError, and nothing has been registered by then. Components are all entered
// before one is checked, so they may name each other in any order.
std::unique_ptr<UIPackage> UIPackage::Load(const std::string& description, FileReader reader, const std::string& source,
                                           bool decodePictures) {
    Where w;
    w.package = source;
    json doc = ParseDescription(w, description);
    if (!doc.is_object()) w.Fail("the description must be a JSON object");
    std::string name = RequiredText(w, doc, "name");
    // From here on errors name the package instead of its source.
    w.package = name;
    CheckKeys(w, doc, {&kPackageKeys});

    auto pkg = std::unique_ptr<UIPackage>(new UIPackage());
    pkg->name_ = name;
    pkg->source_ = source;
    pkg->impl_ = std::make_unique<Impl>();
    Impl& impl = *pkg->impl_;
    impl.description = std::move(doc);
    // Everything below reads and points into this stored document, not into doc, which was moved
    // from.
    const json& d = impl.description;

    // Refuses a name used before, even by an item of another type, since addresses and lookups
    // know just the name. owner is a plain pointer back to the package that holds the item.
    auto addItem = [&](PackageItem item) {
        if (impl.items.count(item.name)) w.Fail("duplicate item name " + Quote(item.name));
        item.owner = pkg.get();
        impl.items.emplace(item.name, std::move(item));
    };
    if (const json* images = Field(d, "images")) {
        if (!images->is_array()) w.Fail("\"images\" must be a list");
        for (auto& ij : *images) {
            if (!ij.is_object()) w.Fail("\"images\" must be a list of objects");
            std::string iname = RequiredText(w, ij, "name");
            Scope s(w, "image " + Quote(iname));
            CheckKeys(w, ij, {&kImageKeys});
            std::string file = RequiredText(w, ij, "file");
            // The path is tested before the reader sees it.
            if (!SafeRelativePath(file)) w.Fail("\"file\" must be a path inside the package: " + Quote(file));
            // A call without a reader is treated like a file that is missing.
            auto bytes = reader ? reader(file) : std::nullopt;
            if (!bytes) w.Fail("missing image file " + Quote(file));
            if (decodePictures) {
                std::string why;
                // The decoded picture is thrown away; the call only proves that the file can be
                // decoded. Without decodePictures such a file shows up later, in GetTexture.
                if (!render::Image::Decode(*bytes, &why))
                    w.Fail("file " + Quote(file) + " is not a picture that can be decoded: " + why);
            }
            PackageItem item;
            item.type = PackageItemType::Image;
            item.name = iname;
            item.kind = ObjectKind::Image;
            item.file = file;
            // Reads the picture's header, so it must come before the bytes are moved into the
            // package.
            ReadStretch(w, ij, *bytes, item);
            impl.imageBytes[iname] = std::move(*bytes);
            addItem(std::move(item));
        }
    }
    if (const json* fonts = Field(d, "fonts")) {
        if (!fonts->is_array()) w.Fail("\"fonts\" must be a list");
        if (fonts->size() > size_t(MAX_PACKAGE_FONTS))
            w.Fail("more than " + std::to_string(MAX_PACKAGE_FONTS) + " fonts");
        for (auto& fj : *fonts) {
            if (!fj.is_object()) w.Fail("\"fonts\" must be a list of objects");
            std::string fname = RequiredText(w, fj, "name");
            Scope s(w, "font " + Quote(fname));
            CheckKeys(w, fj, {&kFontKeys});
            std::string file = RequiredText(w, fj, "file");
            if (!SafeRelativePath(file)) w.Fail("\"file\" must be a path inside the package: " + Quote(file));
            auto bytes = reader ? reader(file) : std::nullopt;
            if (!bytes) w.Fail("missing font file " + Quote(file));
            PackageItem item;
            item.type = PackageItemType::Font;
            item.name = fname;
            // Fonts make no UI object, and CreateObject returns null for them.
            item.kind = ObjectKind::Object;
            item.file = file;
            std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
            std::string error;
            // The content decides between the two font formats, not the file's extension.
            if (render::BitmapFont::LooksLike(text)) {
                auto font = render::BitmapFont::Parse(text, &error);
                if (!font) w.Fail("file " + Quote(file) + ": " + error);
                font->tint = Boolean(w, fj, "tint", false);
                // Pages are pictures beside the description, checked as image files are.
                std::string folder = std::filesystem::path(file).parent_path().generic_string();
                for (size_t i = 0; i < font->pageFiles.size(); ++i) {
                    // Page names are relative to the font's own file: "fonts/title.fnt" with the
                    // page "title_0.png" gives "fonts/title_0.png".
                    std::string page = folder.empty() ? font->pageFiles[i] : folder + "/" + font->pageFiles[i];
                    if (!SafeRelativePath(page)) w.Fail("page file must be a path inside the package: " + Quote(page));
                    auto pageBytes = reader ? reader(page) : std::nullopt;
                    if (!pageBytes) w.Fail("missing page file " + Quote(page));
                    int pw = 0, ph = 0;
                    if (!render::Image::Probe(*pageBytes, &pw, &ph, &error))
                        w.Fail("page file " + Quote(page) + " is not a picture: " + error);
                    // Each page looks at the glyphs assigned to it. On a page 256 wide, a glyph at
                    // x 250 with a width of 10 ends at 260 and is refused, as it would read past
                    // the picture.
                    for (auto& [code, g] : font->glyphs)
                        if (size_t(g.page) == i && (g.x + g.width > pw || g.y + g.height > ph))
                            w.Fail("glyph " + std::to_string(code) + " lies outside its page " + Quote(page) + " (" +
                                   std::to_string(pw) + "x" + std::to_string(ph) + ")");
                    // Stored like an image under a key of its own, so GetTexture can decode it,
                    // while no item carries that name.
                    impl.imageBytes[PageKey(fname, i)] = std::move(*pageBytes);
                    impl.pageFiles[PageKey(fname, i)] = page;
                }
                item.bitmapFont = std::move(font);
            } else {
                auto family = render::FontRegistry::Probe(*bytes, &error);
                if (!family)
                    w.Fail("file " + Quote(file) + ": " + error +
                           (error.rfind("not a", 0) == 0 ? ", nor a bitmap font description (BMFont text)" : ""));
                item.fontFamily = *family;
                // Held only until AddPackage gives it to the font registry; loading by itself
                // changes nothing for the process.
                impl.fontBytes[fname] = std::move(*bytes);
            }
            addItem(std::move(item));
        }
    }
    const json* comps = Field(d, "components");
    if (comps && !comps->is_array()) w.Fail("\"components\" must be a list");
    if (comps) {
        for (auto& cj : *comps) {
            if (!cj.is_object()) w.Fail("\"components\" must be a list of objects");
            std::string cname = RequiredText(w, cj, "name");
            Scope s(w, "component " + Quote(cname));
            std::string kindName = Text(w, cj, "kind", "component");
            auto kind = KindByName(kindName);
            if (!kind) w.Fail("unknown kind " + Quote(kindName));
            if (!IsComponentKind(*kind)) w.Fail("kind " + Quote(kindName) + " is not a kind of component");
            PackageItem item;
            item.type = PackageItemType::Component;
            item.name = cname;
            item.kind = *kind;
            // The item keeps its size so that lists using it can work out how many fit, without
            // building it.
            item.width = static_cast<float>(Number(w, cj, "width", 0));
            item.height = static_cast<float>(Number(w, cj, "height", 0));
            addItem(std::move(item));
            // Points into impl.description, which stays in place for the package's life.
            impl.components[cname] = &cj;
        }
    }
    // Check every component once, each after those it holds: fields, types, names, and what
    // building it makes, within the bounds.
    w.checkOnly = true;
    // The order matters for the counts: a component adds up the stored objects and depth of those
    // it holds, which must have been set in an earlier round.
    for (const std::string& cname : CheckOrder(w, impl)) {
        // A new Builder for each component, so that both counts start at 1 again.
        Builder b(*pkg, impl, w);
        GObjectPtr probe = b.BuildComponent(cname);
        probe->Dispose();
        PackageItem& item = impl.items.at(cname);
        // For a component with two plain children this stores 3 objects and a depth of 2.
        item.objects = b.objects;
        item.depth = b.depth;
    }
    return pkg;
}

// The loaded package is dropped at once. Pictures are decoded as well, and nothing enters the
// package or font registry.
void UIPackage::Check(const std::string& description, const FileReader& reader, const std::string& source) {
    Load(description, reader, source, true);
}

UIPackage* UIPackage::AddPackage(const std::string& description, FileReader reader, const std::string& source) {
    // Loading comes before the lookup, so a faulty description throws even when a package of that
    // name is there already.
    std::unique_ptr<UIPackage> pkg = Load(description, reader, source);
    Registry& reg = Packages();
    auto it = reg.packages.find(pkg->name());
    // The first package with a name stays: the new one is dropped without being compared, and the
    // caller gets the existing one.
    if (it != reg.packages.end()) return it->second.get();
    // Its fonts are usable by family from now on (for the whole process: fontconfig cannot
    // take one back); one that cannot be added refuses the package.
    for (auto& [fname, bytes] : pkg->impl_->fontBytes) {
        std::string error;
        if (!render::FontRegistry::Add(bytes, &error))
            throw PackageError("UI package " + Quote(pkg->name()) + ": font " + Quote(fname) + ": " + error);
    }
    // The font registry has the data now, so the package need not keep it.
    pkg->impl_->fontBytes.clear();
    // The cache, the marks of logged failures and the pixel count are cleared together. Pixels
    // left in the count would go on using up the budget for textures that are gone.
    pkg->impl_->textures.clear();
    UIPackage* raw = pkg.get();
    pkg->impl_->undecodable.clear();
    pkg->impl_->decodedPixels = 0;
    // Keep the reader only for what the package needs later: nothing (images are read now).
    reg.packages.emplace(raw->name(), std::move(pkg));
    // Still valid after the move, as the object itself stays where it is. The registry owns it, so
    // the pointer ends with RemovePackage.
    return raw;
}

UIPackage* UIPackage::AddPackage(const std::string& path) {
    // The path comes without its extension: "ui/Main" reads "ui/Main.json" and looks for its files
    // in "ui".
    std::filesystem::path desc(path + ".json");
    auto bytes = ReadFile(desc);
    if (!bytes) throw PackageError("UI package " + Quote(path) + ": no description file " + Quote(desc.string()));
    std::filesystem::path folder = desc.parent_path();
    // Takes the folder by value. A file that cannot be read gives no value, which Load reports by
    // its name.
    FileReader reader = [folder](const std::string& rel) { return ReadFile(folder / rel); };
    return AddPackage(std::string(bytes->begin(), bytes->end()), reader, desc.string());
}

UIPackage* UIPackage::AddPackage(const std::shared_ptr<engine::archive::Bundle>& bundle) {
    if (!bundle) throw PackageError("UI package: no bundle");
    // The first UI package in the bundle is used; further ones are passed over.
    const engine::archive::BundleAssetInfo* info = nullptr;
    for (auto& a : bundle->assets())
        if (a.type == engine::archive::AssetType::UiPackage) {
            info = &a;
            break;
        }
    if (!info) throw PackageError("UI package in bundle " + Quote(bundle->name()) + ": the bundle holds no UI package");
    std::string description;
    try {
        description = bundle->ReadEntry(info->path);
    } catch (const std::exception& e) {
        // A failed read is turned into a PackageError that names the bundle, so callers have one
        // type to handle.
        throw PackageError("UI package in bundle " + Quote(bundle->name()) + ": " + e.what());
    }
    // File names are relative to the description inside the bundle: for "ui/Main.json" they get
    // the prefix "ui/".
    std::string folder = std::filesystem::path(info->path).parent_path().generic_string();
    if (!folder.empty()) folder += "/";
    // The reader holds a share of the bundle, so it stays open as long as the reader exists.
    std::shared_ptr<engine::archive::Bundle> keep = bundle;
    FileReader reader = [keep, folder](const std::string& rel) -> std::optional<std::vector<uint8_t>> {
        try {
            std::string bytes = keep->ReadEntry(folder + rel);
            return std::vector<uint8_t>(bytes.begin(), bytes.end());
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    return AddPackage(description, reader, bundle->name());
}

// Null when no such package has been added to the current runtime.
UIPackage* UIPackage::GetByName(const std::string& name) {
    Registry& reg = Packages();
    auto it = reg.packages.find(name);
    return it == reg.packages.end() ? nullptr : it->second.get();
}

void UIPackage::RemovePackage(const std::string& name) {
    Registry& reg = Packages();
    auto it = reg.packages.find(name);
    if (it == reg.packages.end()) return;
    // Taken out of the map before it is destroyed at the end of the function, so the destructor's
    // work runs with the entry already gone. Pointers to its items end here too.
    std::unique_ptr<UIPackage> pkg = std::move(it->second);
    reg.packages.erase(it);
}

void UIPackage::RemoveAllPackages() { Packages().packages.clear(); }

// In alphabetical order, as the map keeps them, not in the order they were added.
std::vector<std::string> UIPackage::PackageNames() {
    std::vector<std::string> out;
    for (auto& [n, p] : Packages().packages) out.push_back(n);
    return out;
}

// Gives an address only for an item that exists, and an empty text otherwise, so the result also
// serves as a test.
std::string UIPackage::GetItemURL(const std::string& packageName, const std::string& itemName) {
    UIPackage* pkg = GetByName(packageName);
    if (!pkg || !pkg->GetItem(itemName)) return {};
    return "ui://" + packageName + "/" + itemName;
}

const PackageItem* UIPackage::GetItemByURL(const std::string& url) {
    if (!IsPackageURL(url)) return nullptr;
    std::string rest = url.substr(5);
    size_t slash = rest.find('/');
    if (slash == std::string::npos) return nullptr;
    UIPackage* pkg = GetByName(rest.substr(0, slash));
    return pkg ? pkg->GetItem(rest.substr(slash + 1)) : nullptr;
}

// An unknown package or item gives null here. Failures while building, such as passing a bound,
// still throw PackageError.
GObjectPtr UIPackage::CreateObject(const std::string& packageName, const std::string& itemName) {
    UIPackage* pkg = GetByName(packageName);
    return pkg ? pkg->CreateObject(itemName) : nullptr;
}

GObjectPtr UIPackage::CreateObjectFromURL(const std::string& url) {
    const PackageItem* item = GetItemByURL(url);
    return item ? item->owner->CreateObject(item->name) : nullptr;
}

std::shared_ptr<const render::BitmapFont> UIPackage::GetBitmapFont(const std::string& url) {
    const PackageItem* item = GetItemByURL(url);
    if (!item || !item->bitmapFont) return nullptr;
    // Pages are filled in on first use and kept in the font itself. One that cannot be decoded
    // stays null and is asked for again next time, which GetTexture answers from its cache. Pages
    // count against the package's pixel budget as images do.
    render::BitmapFont& font = *item->bitmapFont;
    for (size_t i = 0; i < font.pages.size(); ++i)
        if (!font.pages[i])
            if (NTexturePtr t = item->owner->GetTexture(PageKey(item->name, i))) font.pages[i] = t->image();
    return item->bitmapFont;
}

// Expects the bare item name, not an address.
const PackageItem* UIPackage::GetItem(const std::string& itemName) const {
    auto it = impl_->items.find(itemName);
    return it == impl_->items.end() ? nullptr : &it->second;
}

std::vector<std::string> UIPackage::ItemNames() const {
    std::vector<std::string> out;
    for (auto& [n, i] : impl_->items) out.push_back(n);
    return out;
}

// Builds an image directly and a component through a Builder; fonts and unknown names give null.
// When called during another build, its objects and levels add to that view.
GObjectPtr UIPackage::CreateObject(const std::string& itemName) {
    const PackageItem* item = GetItem(itemName);
    if (!item || item->type == PackageItemType::Font) return nullptr;
    Registry& reg = Packages();
    ViewBuild build(reg);
    if (item->type == PackageItemType::Image) {
        // An image may be a list's item inside a view being built: it counts there.
        Where w;
        w.package = name_;
        w.path.push_back("image " + Quote(itemName));
        Level level(&reg, w);
        // Images do not pass through Builder::NewObject, so the count and its bound are repeated
        // here.
        if (++reg.objects > MAX_VIEW_OBJECTS) w.Fail(TooMany());
        auto img = std::make_shared<GImage>();
        img->SetName(itemName);
        img->resourceURL = "ui://" + name_ + "/" + itemName;
        // May be null if the picture cannot be decoded; the object is made all the same, without a
        // size from the picture.
        NTexturePtr t = GetTexture(itemName);
        if (t) img->SetSize(static_cast<float>(t->width()), static_cast<float>(t->height()));
        img->SetTexture(t);
        return img;
    }
    Where w;
    w.package = name_;
    // The new Where has an empty path and list of open components, and checkOnly is false, so the
    // Builder counts in the registry.
    Builder b(*this, *impl_, w);
    return b.BuildComponent(itemName);
}

// Answers from the cache or decodes on first request. The header is read first, so a picture that
// would pass the budget is refused before it takes memory. Font pages come through here too, under
// their PageKey.
NTexturePtr UIPackage::GetTexture(const std::string& imageName) {
    auto it = impl_->textures.find(imageName);
    // This includes null entries, so a failed picture is neither decoded nor logged again.
    if (it != impl_->textures.end()) return it->second;
    auto bytes = impl_->imageBytes.find(imageName);
    // An unknown name gives null without a log line and leaves no trace in the cache.
    if (bytes == impl_->imageBytes.end()) return nullptr;
    // The package's pictures share one budget, checked from each header before decoding.
    engine::Runtime* rt = engine::Runtime::Current();
    long long setting =
        rt ? rt->GetSettings().GetInt("ui.package_pixel_budget", kDefaultPixelBudget) : kDefaultPixelBudget;
    // A setting of zero or less leaves no budget, which refuses every picture that has pixels.
    const uint64_t budget = setting > 0 ? uint64_t(setting) : 0;
    std::string error;
    NTexturePtr t;
    int width = 0, height = 0;
    if (render::Image::Probe(bytes->second, &width, &height, &error)) {
        // Widened before multiplying, as two large int sides could overflow an int.
        const uint64_t pixels = uint64_t(width) * uint64_t(height);
        // The first test makes sure that budget - pixels does not wrap below zero. With a budget
        // of 1000000 and 900000 in use, a 400x300 picture (120000) is refused because 900000 is
        // more than 880000, while 300x300 (90000) still fits. Only a successful decode is charged.
        if (pixels > budget || impl_->decodedPixels > budget - pixels)
            error = std::to_string(width) + "x" + std::to_string(height) + " pixels would pass the package's budget (" +
                    std::to_string(impl_->decodedPixels) + " of " + std::to_string(budget) +
                    " pixels in use, ui.package_pixel_budget)";
        else if (decodeImage && (t = decodeImage(bytes->second, name_ + "/" + imageName, &error)))
            impl_->decodedPixels += pixels;
        else if (!decodeImage)
            error = "no picture decoder";
    }
    // insert reports whether the name is new, so the message is logged on the first failure only.
    if (!t && impl_->undecodable.insert(imageName).second) {
        const PackageItem* item = GetItem(imageName);
        // A font page has no item of its own, and its key is not fit for a message, so the file
        // name kept at loading is shown instead.
        auto page = impl_->pageFiles.find(imageName);
        if (page != impl_->pageFiles.end())
            engine::Log::Error("UI package \"" + name_ + "\": font page \"" + page->second +
                               "\" cannot be decoded: " + error);
        else
            engine::Log::Error("UI package \"" + name_ + "\": image \"" + imageName + "\" (file \"" +
                               (item ? item->file : std::string()) + "\") cannot be decoded: " + error);
    }
    if (t)
        if (const PackageItem* item = GetItem(imageName)) {
            // How the picture stretches belongs to the item, and is copied to the texture so that
            // whoever draws it need not know the package. Font pages have no item and keep the
            // texture's own settings.
            t->slice9 = item->slice9;
            t->tiled = item->tiled;
        }
    // Stored even when null, which is what keeps a failed picture from being tried again.
    impl_->textures[imageName] = t;
    return t;
}

}  // namespace vandra::ui
