/*
 * Keeps the process-wide table of component kinds and moves template data into components through
 * it. Register stores a kind under its name and its class; Find and KindOf then look it up from
 * either side. Template values go through CheckFields, which needs no component, or ApplyFields,
 * which writes to one, and both report a misfit as FieldError. CloneByFields uses the same field
 * list to copy a component.
 */
#include "engine/ComponentKinds.h"

#include <unordered_map>

#include "engine/AutoDestroy.h"
#include "engine/Rotator.h"

namespace vandra::engine {
namespace {

// The type map holds names rather than pointers, so a lookup by class goes through byName. Being a
// std::map, byName keeps the addresses returned by Find valid while other kinds are added or
// removed.
struct Table {
    std::map<std::string, ComponentKinds::Kind> byName;
    std::unordered_map<std::type_index, std::string> byType;
};

// The table is made on first use, so it is ready even for registrations that run during static
// initialisation.
Table& TheTable() {
    static Table table;
    return table;
}

}  // namespace

std::string JsonTypeName(const nlohmann::json& v) {
    switch (v.type()) {
        case nlohmann::json::value_t::null: return "null";
        case nlohmann::json::value_t::boolean: return "boolean";
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned: return "integer";
        case nlohmann::json::value_t::number_float: return "number";
        case nlohmann::json::value_t::string: return "string";
        case nlohmann::json::value_t::array: return "array";
        case nlohmann::json::value_t::object: return "object";
        default: return "value";
    }
}

const FieldInfo* ComponentKinds::Kind::FindField(std::string_view field) const {
    for (const auto& f : fields)
        if (f.name == field) return &f;
    return nullptr;
}

void ComponentKinds::Store(std::type_index type, Kind kind) {
    Table& t = TheTable();
    // The name is copied out first because the move below empties kind. Storing a name again
    // replaces the kind kept under it.
    std::string name = kind.name;
    t.byName[name] = std::move(kind);
    t.byType[type] = name;
}

const ComponentKinds::Kind* ComponentKinds::Find(const std::string& name) {
    Table& t = TheTable();
    auto it = t.byName.find(name);
    return it == t.byName.end() ? nullptr : &it->second;
}

const ComponentKinds::Kind* ComponentKinds::KindOf(const Component& component) {
    Table& t = TheTable();
    // typeid gives the object's actual class, so a subclass of a registered class is not found
    // unless it is registered itself.
    auto it = t.byType.find(std::type_index(typeid(component)));
    return it == t.byType.end() ? nullptr : Find(it->second);
}

void ComponentKinds::Unregister(const std::string& name) {
    Table& t = TheTable();
    t.byName.erase(name);
    // Both maps are cleaned, so no class is left pointing to a name that is gone.
    std::erase_if(t.byType, [&](const auto& e) { return e.second == name; });
}

std::vector<std::string> ComponentKinds::Names() {
    std::vector<std::string> out;
    for (const auto& [name, kind] : TheTable().byName) out.push_back(name);
    return out;
}

namespace {

const FieldInfo& FieldFor(const ComponentKinds::Kind& kind, const std::string& field) {
    if (const FieldInfo* f = kind.FindField(field)) return *f;
    std::string known;
    // The message lists the known fields, so a misspelt name in a template can be corrected from
    // the error alone.
    for (const auto& f : kind.fields) known += (known.empty() ? "" : ", ") + f.name;
    throw FieldError("component kind '" + kind.name + "' has no field '" + field +
                     "' (fields: " + (known.empty() ? "none" : known) + ")");
}

[[noreturn]] void WrongType(const ComponentKinds::Kind& kind, const FieldInfo& f, const nlohmann::json& v) {
    throw FieldError("component kind '" + kind.name + "' field '" + f.name + "': " + f.type + " expected, got " +
                     JsonTypeName(v));
}

void CheckObject(const ComponentKinds::Kind& kind, const nlohmann::json& fields) {
    if (!fields.is_object())
        throw FieldError("component kind '" + kind.name + "': fields must be an object, got " + JsonTypeName(fields));
}

}  // namespace

// Each value is read into a temporary, so nothing is changed. Null counts as no fields at all,
// while any other value that is not an object is an error.
void ComponentKinds::CheckFields(const Kind& kind, const nlohmann::json& fields) {
    if (fields.is_null()) return;
    CheckObject(kind, fields);
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const FieldInfo& f = FieldFor(kind, it.key());
        if (!f.check(it.value())) WrongType(kind, f, it.value());
    }
}

// Values are set one at a time, so when one is refused, those before it have already been written.
void ComponentKinds::ApplyFields(const Kind& kind, Component& component, const nlohmann::json& fields) {
    if (fields.is_null()) return;
    CheckObject(kind, fields);
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const FieldInfo& f = FieldFor(kind, it.key());
        if (!f.set(component, it.value())) WrongType(kind, f, it.value());
    }
}

// The copy is new and unattached, and it carries only the listed fields; other members start as
// the class sets them. An unregistered class, or a kind without a field list, gives null.
std::shared_ptr<Component> ComponentKinds::CloneByFields(const Component& component) {
    const Kind* kind = KindOf(component);
    if (!kind || !kind->copyable) return nullptr;
    auto copy = kind->create();
    for (const auto& f : kind->fields) f.copy(component, *copy);
    return copy;
}

void ComponentKinds::RegisterEngine() {
    // The static initialiser runs once, so later calls do not register the kinds again, even if
    // one was unregistered in between.
    static const bool done = [] {
        Register<Rotator>("Rotator");
        Register<AutoDestroy>("AutoDestroy");
        return true;
    }();
    (void)done;
}

}  // namespace vandra::engine
