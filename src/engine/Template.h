#pragma once
// A template object: a tree of scene objects kept as data, which Runtime::Instantiate turns
// into live objects (each instance a fresh tree with fresh components).
//
// JSON form (every key but "name" may be left out):
//
//   { "name": "Hero", "tag": "Player", "layer": 8, "active": true,
//     "position": [0, 1, 0], "rotation": [0, 90, 0], "scale": [1, 1, 1],
//     "components": [ { "kind": "Rotator", "enabled": true, "fields": { "speed": [0, 45, 0] } } ],
//     "children": [ { "name": "Sword", ... } ] }
//
// Reading checks everything up front: unknown keys, kinds (ComponentKinds) and fields, and
// values of the wrong type are a TemplateError that says where in the tree they are.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Math.h"

namespace vandra::engine {

class TemplateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TemplateComponent {
    std::string kind;
    bool enabled = true;
    nlohmann::json fields;  // checked against the kind; null when none are given
};

struct TemplateNode {
    std::string name;
    std::string tag = "Untagged";
    int layer = 0;
    bool active = true;
    Vector3 position;
    Vector3 rotation;
    Vector3 scale{1, 1, 1};
    std::vector<TemplateComponent> components;
    std::vector<TemplateNode> children;
};

class Template {
public:
    // Deepest nesting of children a template may have.
    static constexpr int kMaxDepth = 256;

    // Reads a template from JSON text; `origin` names it in error messages
    // ("ui/hero.varnik3d:Hero"). Throws TemplateError.
    static std::shared_ptr<const Template> Parse(std::string_view json, const std::string& origin);
    static std::shared_ptr<const Template> FromJson(nlohmann::json json, const std::string& origin);

    const TemplateNode& root() const { return root_; }
    const std::string& origin() const { return origin_; }
    // Number of scene objects an instance has.
    size_t ObjectCount() const { return objectCount_; }

private:
    TemplateNode root_;
    std::string origin_;
    size_t objectCount_ = 0;
};

}  // namespace vandra::engine
