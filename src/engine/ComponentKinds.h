#pragma once
// Component kinds by name, and the fields a kind takes from data (template objects).
//
// Register a kind once, under the name that templates and start-up tables use:
//
//     engine::ComponentKinds::Register<Rotator>("Rotator");
//
// A kind that takes values from templates lists its fields in a static member `Fields`:
//
//     class Rotator : public engine::Component {
//     public:
//         engine::Vector3 speed;          // degrees per second
//         bool unscaled = false;
//         static void Fields(engine::FieldList<Rotator>& f) {
//             f.Add("speed", &Rotator::speed);
//             f.Add("unscaled", &Rotator::unscaled);
//         }
//     };
//
// In a template the component is then {"kind": "Rotator", "fields": {"speed": [0, 90, 0]}}.
// Fields are set before the component's Awake; fields a template leaves out keep the
// value the class gives them. Field types: bool, integers, float, double, std::string,
// Vector2, Vector3 ([x, y, z] or {"x":..}), Color ([r, g, b, a] or {"r":..}), Rect
// ([x, y, w, h] or {"x":..,"width":..}) and std::vector of any of these. To make another
// type a field type, specialise FieldCodec:
//
//     template <> struct engine::FieldCodec<Gradient> {
//         static constexpr const char* kType = "gradient";
//         static bool Read(const nlohmann::json& v, Gradient& out);  // false: wrong type
//     };
//
// Templates are checked when they are read: an unknown kind, an unknown field, or a
// value of the wrong type is a FieldError naming the kind and the field. A kind with a
// `Fields` member is also copied by Runtime::Instantiate, field by field, without a Clone
// of its own (a kind without one is copied only if it overrides Component::Clone).
//
// The table is process-wide and main-thread only.
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Math.h"
#include "engine/SceneObject.h"

namespace vandra::engine {

// A template's component data does not fit its kind.
class FieldError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ------------------------------------------------------------------ field types

template <class T, class = void>
struct FieldCodec;  // not defined: a member of this type cannot be a field

template <>
struct FieldCodec<bool> {
    static constexpr const char* kType = "boolean";
    static bool Read(const nlohmann::json& v, bool& out) {
        if (!v.is_boolean()) return false;
        out = v.get<bool>();
        return true;
    }
};

template <class I>
struct FieldCodec<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>>> {
    static constexpr const char* kType = "integer";
    static bool Read(const nlohmann::json& v, I& out) {
        if (v.is_number_unsigned()) {
            auto u = v.get<uint64_t>();
            if (u > static_cast<uint64_t>(std::numeric_limits<I>::max())) return false;
            out = static_cast<I>(u);
            return true;
        }
        if (v.is_number_integer()) {
            auto s = v.get<int64_t>();
            if constexpr (std::is_unsigned_v<I>) {
                if (s < 0) return false;
            } else {
                if (s < static_cast<int64_t>(std::numeric_limits<I>::min()) ||
                    s > static_cast<int64_t>(std::numeric_limits<I>::max()))
                    return false;
            }
            out = static_cast<I>(s);
            return true;
        }
        return false;
    }
};

template <class F>
struct FieldCodec<F, std::enable_if_t<std::is_floating_point_v<F>>> {
    static constexpr const char* kType = "number";
    static bool Read(const nlohmann::json& v, F& out) {
        if (!v.is_number()) return false;
        out = v.get<F>();
        return true;
    }
};

template <>
struct FieldCodec<std::string> {
    static constexpr const char* kType = "string";
    static bool Read(const nlohmann::json& v, std::string& out) {
        if (!v.is_string()) return false;
        out = v.get_ref<const std::string&>();
        return true;
    }
};

namespace detail {
// Reads N floats from [a, b, ...] or from an object with the given keys (missing keys keep
// their value).
template <size_t N>
bool ReadFloats(const nlohmann::json& v, float* const (&slots)[N], const char* const (&keys)[N]) {
    if (v.is_array()) {
        if (v.size() != N) return false;
        for (size_t i = 0; i < N; ++i)
            if (!v[i].is_number()) return false;
        for (size_t i = 0; i < N; ++i) *slots[i] = v[i].get<float>();
        return true;
    }
    if (!v.is_object()) return false;
    for (auto it = v.begin(); it != v.end(); ++it) {
        size_t i = 0;
        while (i < N && it.key() != keys[i]) ++i;
        if (i == N || !it.value().is_number()) return false;
    }
    for (size_t i = 0; i < N; ++i)
        if (auto it = v.find(keys[i]); it != v.end()) *slots[i] = it->template get<float>();
    return true;
}
}  // namespace detail

template <>
struct FieldCodec<Vector2> {
    static constexpr const char* kType = "vector2";
    static bool Read(const nlohmann::json& v, Vector2& out) {
        return detail::ReadFloats<2>(v, {&out.x, &out.y}, {"x", "y"});
    }
};
template <>
struct FieldCodec<Vector3> {
    static constexpr const char* kType = "vector3";
    static bool Read(const nlohmann::json& v, Vector3& out) {
        return detail::ReadFloats<3>(v, {&out.x, &out.y, &out.z}, {"x", "y", "z"});
    }
};
template <>
struct FieldCodec<Color> {
    static constexpr const char* kType = "color";
    static bool Read(const nlohmann::json& v, Color& out) {
        return detail::ReadFloats<4>(v, {&out.r, &out.g, &out.b, &out.a}, {"r", "g", "b", "a"});
    }
};
template <>
struct FieldCodec<Rect> {
    static constexpr const char* kType = "rect";
    static bool Read(const nlohmann::json& v, Rect& out) {
        return detail::ReadFloats<4>(v, {&out.x, &out.y, &out.width, &out.height}, {"x", "y", "width", "height"});
    }
};

template <class E>
struct FieldCodec<std::vector<E>> {
    static inline const std::string kTypeName = std::string("array of ") + FieldCodec<E>::kType;
    static constexpr const char* kType = "array";
    static bool Read(const nlohmann::json& v, std::vector<E>& out) {
        if (!v.is_array()) return false;
        std::vector<E> items(v.size());
        for (size_t i = 0; i < v.size(); ++i)
            if (!FieldCodec<E>::Read(v[i], items[i])) return false;
        out = std::move(items);
        return true;
    }
};

// The JSON type of a value, for messages: "string", "number", "array"...
std::string JsonTypeName(const nlohmann::json& v);

// ------------------------------------------------------------------ field lists

struct FieldInfo {
    std::string name;
    std::string type;                                            // "number", "vector3"...
    std::function<bool(const nlohmann::json&)> check;            // the value fits the field
    std::function<bool(Component&, const nlohmann::json&)> set;  // false: wrong type
    std::function<void(const Component&, Component&)> copy;      // from, to
};

template <class T>
class FieldList {
public:
    template <class M, class C, std::enable_if_t<std::is_base_of_v<C, T>, int> = 0>
    FieldList& Add(const std::string& name, M C::*member) {
        FieldInfo f;
        f.name = name;
        if constexpr (requires { FieldCodec<M>::kTypeName; })
            f.type = FieldCodec<M>::kTypeName;
        else
            f.type = FieldCodec<M>::kType;
        f.check = [](const nlohmann::json& v) {
            M probe{};
            return FieldCodec<M>::Read(v, probe);
        };
        f.set = [member](Component& c, const nlohmann::json& v) {
            return FieldCodec<M>::Read(v, static_cast<T&>(c).*member);
        };
        f.copy = [member](const Component& from, Component& to) {
            static_cast<T&>(to).*member = static_cast<const T&>(from).*member;
        };
        fields_.push_back(std::move(f));
        return *this;
    }
    std::vector<FieldInfo>& fields() { return fields_; }

private:
    std::vector<FieldInfo> fields_;
};

// ------------------------------------------------------------------ the table

class ComponentKinds {
public:
    struct Kind {
        std::string name;
        std::function<std::shared_ptr<Component>()> create;  // a new, unattached component
        std::function<Component*(SceneObject&)> add;         // adds one to an object
        std::function<Component*(const SceneObject&)> get;   // the object's first of this kind
        std::vector<FieldInfo> fields;
        bool copyable = false;  // has a field list: copied field by field

        const FieldInfo* FindField(std::string_view field) const;
    };

    template <class T>
    static void Register(const std::string& name) {
        static_assert(std::is_base_of_v<Component, T>);
        Kind k;
        k.name = name;
        k.create = [] { return std::static_pointer_cast<Component>(std::make_shared<T>()); };
        k.add = [](SceneObject& o) -> Component* { return &o.AddComponent<T>(); };
        k.get = [](const SceneObject& o) -> Component* { return o.GetComponent<T>(); };
        if constexpr (requires(FieldList<T> & f) { T::Fields(f); }) {
            FieldList<T> list;
            T::Fields(list);
            k.fields = std::move(list.fields());
            k.copyable = true;
        }
        Store(std::type_index(typeid(T)), std::move(k));
    }
    static const Kind* Find(const std::string& name);
    // The registered kind of a component (its exact class), or null.
    static const Kind* KindOf(const Component& component);
    static void Unregister(const std::string& name);
    // The names of every registered kind, sorted (for messages).
    static std::vector<std::string> Names();

    // Adds a component of the named kind; null when this build has no such kind.
    static Component* Add(const std::string& name, SceneObject& object) {
        const Kind* k = Find(name);
        return k ? k->add(object) : nullptr;
    }

    // Checks a template's field values against a kind (an object of name: value).
    // Throws FieldError naming the kind and the field.
    static void CheckFields(const Kind& kind, const nlohmann::json& fields);
    // Sets the fields of a component of the kind. Throws FieldError as CheckFields does.
    static void ApplyFields(const Kind& kind, Component& component, const nlohmann::json& fields);
    // A copy of a component of a copyable kind, made field by field; null for others.
    static std::shared_ptr<Component> CloneByFields(const Component& component);

    // The engine's own kinds (Rotator, AutoDestroy). Idempotent.
    static void RegisterEngine();

private:
    static void Store(std::type_index type, Kind kind);
};

}  // namespace vandra::engine
