/*
 * Turns JSON into a checked tree of TemplateNode objects in one recursive walk, or throws a
 * TemplateError that says where the fault is. Parse makes the JSON value and hands it to FromJson,
 * where a Reader fills the root with its components and children and counts the objects on the
 * way. The walk moves strings and field values out of the JSON, so that value is used up
 * afterwards. A Reader serves one document, since its count and its path of names run on through
 * the whole walk.
 */
#include "engine/Template.h"

#include "engine/ComponentKinds.h"

namespace vandra::engine {
namespace {

using nlohmann::json;

class Reader {
public:
    explicit Reader(const std::string& origin) : origin_(origin) {}

    size_t count = 0;

    void Node(json& j, TemplateNode& out, int depth) {
        // The root has depth 0, so 256 levels of children below it pass and a node at depth 257
        // fails. The check comes before anything is read from the node, which bounds the
        // recursion.
        if (depth > Template::kMaxDepth) Fail("children nested deeper than " + std::to_string(Template::kMaxDepth));
        if (!j.is_object()) Fail("an object must be a JSON object, got " + JsonTypeName(j));
        auto name = j.find("name");
        if (name == j.end() || !name->is_string()) Fail("an object needs a string \"name\"");
        // The name is taken before the loop because errors in the other keys need it for their
        // path. path_ keeps a pointer into the node, so the node must stay where it is until the
        // pop at the end.
        out.name = std::move(name->get_ref<std::string&>());
        path_.push_back(&out.name);
        ++count;
        for (auto it = j.begin(); it != j.end(); ++it) {
            const std::string& key = it.key();
            json& v = it.value();
            if (key == "name") continue;
            if (key == "tag") {
                if (!v.is_string()) Wrong(key, "string", v);
                out.tag = std::move(v.get_ref<std::string&>());
            } else if (key == "layer") {
                // Read stores into out.layer before the range is tested, so the order of these
                // conditions matters: 32 is read first and then refused.
                if (!FieldCodec<int>::Read(v, out.layer) || out.layer < 0 || out.layer > 31)
                    Wrong(key, "integer from 0 to 31", v);
            } else if (key == "active") {
                if (!v.is_boolean()) Wrong(key, "boolean", v);
                out.active = v.get<bool>();
            } else if (key == "position" || key == "rotation" || key == "scale") {
                Vector3& slot = key == "position" ? out.position : key == "rotation" ? out.rotation : out.scale;
                if (!FieldCodec<Vector3>::Read(v, slot)) Wrong(key, "vector3", v);
            } else if (key == "components") {
                if (!v.is_array()) Wrong(key, "array", v);
                out.components.reserve(v.size());
                for (json& c : v) Component(c, out.components.emplace_back());
            } else if (key == "children") {
                if (!v.is_array()) Wrong(key, "array", v);
                // Sized once up front, so the nodes do not move while a child is being read and
                // its name is on path_.
                out.children.resize(v.size());
                for (size_t i = 0; i < v.size(); ++i) Node(v[i], out.children[i], depth + 1);
            } else {
                Fail("unknown key \"" + key +
                     "\" (keys: name, tag, layer, active, position, rotation, scale, components, children)");
            }
        }
        path_.pop_back();
    }

private:
    void Component(json& j, TemplateComponent& out) {
        if (!j.is_object()) Fail("a component must be a JSON object, got " + JsonTypeName(j));
        auto kind = j.find("kind");
        if (kind == j.end() || !kind->is_string()) Fail("a component needs a string \"kind\"");
        out.kind = kind->get<std::string>();
        // Looked up before the loop because "fields" is checked against the kind, wherever the two
        // keys stand in the object.
        const ComponentKinds::Kind* k = ComponentKinds::Find(out.kind);
        if (!k) Fail("unknown component kind '" + out.kind + "'");
        for (auto it = j.begin(); it != j.end(); ++it) {
            const std::string& key = it.key();
            if (key == "kind") continue;
            if (key == "enabled") {
                if (!it.value().is_boolean()) Wrong(key, "boolean", it.value());
                out.enabled = it.value().get<bool>();
            } else if (key == "fields") {
                // The check must come before the move, which takes the value out of the JSON. A
                // FieldError goes through Fail so that it gains the origin and the object path.
                try {
                    ComponentKinds::CheckFields(*k, it.value());
                } catch (const FieldError& e) {
                    Fail(e.what());
                }
                out.fields = std::move(it.value());
            } else {
                Fail("component '" + out.kind + "': unknown key \"" + key + "\" (keys: kind, enabled, fields)");
            }
        }
    }

    [[noreturn]] void Wrong(const std::string& key, const char* expected, const json& v) {
        Fail("\"" + key + "\": " + expected + " expected, got " + JsonTypeName(v));
    }

    [[noreturn]] void Fail(const std::string& what) {
        std::string where;
        // Joins the names from the root down, so a fault in Sword under Hero reads "object
        // 'Hero/Sword'". An object whose own name is missing is not on the path yet: its parent is
        // named instead, and for the root the object part is left out.
        for (const std::string* p : path_) where += (where.empty() ? "" : "/") + *p;
        throw TemplateError("template " + origin_ + (where.empty() ? "" : ": object '" + where + "'") + ": " + what);
    }

    // A reference, so the string given to the constructor must outlive the Reader.
    const std::string& origin_;
    std::vector<const std::string*> path_;
};

}  // namespace

std::shared_ptr<const Template> Template::Parse(std::string_view text, const std::string& origin) {
    json j;
    try {
        j = json::parse(text.begin(), text.end());
    } catch (const json::exception& e) {
        throw TemplateError("template " + origin + ": not valid JSON: " + e.what());
    }
    return FromJson(std::move(j), origin);
}

// Takes the JSON by value because the Reader moves parts out of it; a caller that passes a copy
// keeps its own document whole.
std::shared_ptr<const Template> Template::FromJson(nlohmann::json j, const std::string& origin) {
    auto t = std::make_shared<Template>();
    t->origin_ = origin;
    Reader reader(origin);
    reader.Node(j, t->root_, 0);
    t->objectCount_ = reader.count;
    return t;
}

}  // namespace vandra::engine
