// Editor annotations and the linter configuration, both written from the API model.
#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "script/ApiModel.h"

namespace vandra::script {
namespace {

using Kind = ApiMemberInfo::Kind;

const std::set<std::string>& LuaKeywords() {
    static const std::set<std::string> k = {"and", "break",    "do",     "else", "elseif", "end",   "false",
                                            "for", "function", "if",     "in",   "local",  "nil",   "not",
                                            "or",  "repeat",   "return", "then", "true",   "until", "while"};
    return k;
}

bool IsName(const std::string& s) {
    if (s.empty() || LuaKeywords().count(s)) return false;
    if (!(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// One line of text for a comment.
std::string Line(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

// A type of the reference ("{Asset}", "string?", "NetManager") as the language server writes it.
std::string LsType(const ApiModel& model, const std::string& type) {
    if (type.empty()) return "any";
    if (type.back() == '?') return LsType(model, type.substr(0, type.size() - 1)) + "?";
    if (type.front() == '{' && type.back() == '}') {
        std::string inner = LsType(model, type.substr(1, type.size() - 2));
        return (inner.find('?') != std::string::npos || inner.find('|') != std::string::npos ? "(" + inner + ")"
                                                                                             : inner) +
               "[]";
    }
    if (type == "value" || type == "object") return "any";
    if (type == "function") return "function";
    if (type == "integer" || type == "number" || type == "string" || type == "boolean" || type == "any" ||
        type == "int64" || type == "nil")
        return type;
    return model.FullName(type);
}

// Parameter names a function can take: identifiers, unique, "..." kept.
std::vector<std::string> ParamNames(const std::vector<ApiParam>& params) {
    std::vector<std::string> names;
    std::set<std::string> used;
    for (size_t i = 0; i < params.size(); ++i) {
        std::string n = params[i].name;
        if (n != "...") {
            if (!IsName(n)) n = IsName(n + "_") ? n + "_" : "arg" + std::to_string(i + 1);
            while (used.count(n)) n += "_";
        }
        used.insert(n);
        names.push_back(n);
    }
    return names;
}

std::string FunType(const ApiModel& model, const ApiCallable& c) {
    std::vector<std::string> names = ParamNames(c.params);
    std::string out = "fun(";
    for (size_t i = 0; i < c.params.size(); ++i)
        out += (i ? ", " : "") + names[i] + ": " + LsType(model, c.params[i].type);
    out += ")";
    for (size_t i = 0; i < c.results.size(); ++i) out += (i ? ", " : ": ") + LsType(model, c.results[i]);
    return out;
}

void WriteFunction(std::string& out, const ApiModel& model, const std::string& owner, const ApiMemberInfo& m) {
    if (!m.doc.empty()) out += "---" + Line(m.doc) + "\n";
    const ApiCallable& first = m.overloads.front();
    std::vector<std::string> names = ParamNames(first.params);
    for (size_t i = 0; i < first.params.size(); ++i) {
        out += "---@param " + names[i] + " " + LsType(model, first.params[i].type) + "\n";
    }
    for (const std::string& r : first.results) out += "---@return " + LsType(model, r) + "\n";
    for (size_t i = 1; i < m.overloads.size(); ++i) out += "---@overload " + FunType(model, m.overloads[i]) + "\n";
    std::string list;
    for (size_t i = 0; i < names.size(); ++i) list += (i ? ", " : "") + names[i];
    std::string where = owner.empty() ? "" : owner + (m.kind == Kind::Method ? ":" : ".");
    out += "function " + where + m.key + "(" + list + ") end\n\n";
}

}  // namespace

std::string LuaAnnotations(const ApiModel& model) {
    std::string out =
        "---@meta\n"
        "-- The Vandra shell's script API for the Lua language server: put this file in the\n"
        "-- workspace's library (Lua.workspace.library). Written by `vandra api --annotations`\n"
        "-- from the shell's bindings; do not edit.\n\n"
        "---A 64-bit integer: a number up to 2^53, beyond that a boxed integer (LuaJIT) or decimal text.\n"
        "---@alias int64 integer|string\n\n";
    std::set<std::string> tables;  // tables already defined
    auto defineParents = [&](const std::string& name) {
        for (size_t dot = name.find('.'); dot != std::string::npos; dot = name.find('.', dot + 1)) {
            std::string parent = name.substr(0, dot);
            if (tables.insert(parent).second && !model.Find(parent)) out += parent + " = {}\n\n";
        }
    };
    // In the reference's sections, in their order, then whatever no section claims.
    std::vector<std::pair<std::string, std::string>> parts = model.sections;
    parts.emplace_back("", "");
    std::vector<const ApiOwnerInfo*> ordered;
    std::vector<std::string> banners(model.owners.size());
    for (auto& [title, intro] : parts) {
        bool first = true;
        for (const ApiOwnerInfo& o : model.owners) {
            bool known = false;
            for (auto& p : model.sections) known = known || p.first == o.section;
            if (title.empty() ? known : o.section != title) continue;
            if (first && !title.empty()) {
                std::string banner = "-- " + Line(title) + "\n";
                if (!intro.empty()) banner += "-- " + Line(intro) + "\n";
                banners[ordered.size()] = banner + "\n";
            }
            first = false;
            ordered.push_back(&o);
        }
    }
    for (size_t i = 0; i < ordered.size(); ++i) {
        const ApiOwnerInfo& o = *ordered[i];
        out += banners[i];
        defineParents(o.name);
        tables.insert(o.name);
        if (!o.doc.empty()) out += "---" + Line(o.doc) + "\n";
        out += "---@class " + o.name + (o.base.empty() ? "" : " : " + o.base) + "\n";
        for (const ApiMemberInfo& m : o.members) {
            if (m.kind != Kind::Property && m.kind != Kind::StaticProperty) continue;
            std::string note = m.writable ? "" : "(read-only) ";
            std::string text = Line(note + m.doc);
            while (!text.empty() && text.back() == ' ') text.pop_back();
            out += "---@field " + m.key + " " + LsType(model, m.type) + (text.empty() ? "" : " " + text) + "\n";
        }
        out += o.name + " = {}\n\n";
        for (const ApiMemberInfo& m : o.members)
            if (!m.overloads.empty()) WriteFunction(out, model, o.name, m);
    }
    // What the scripts define and the shell calls, for completion and the parameters' names.
    if (!model.entryPoints.empty()) out += "-- Functions the scripts define; the shell calls them.\n\n";
    for (const ApiEntryPoint& e : model.entryPoints) {
        auto dot = e.name.find('.');
        if (dot != std::string::npos && tables.insert(e.name.substr(0, dot)).second)
            out += "---@class " + e.name.substr(0, dot) + "\n" + e.name.substr(0, dot) + " = {}\n\n";
        ApiMemberInfo m;
        m.kind = Kind::Function;
        m.doc = e.doc;
        ApiCallable c;
        for (const std::string& p : e.params) c.params.push_back({p, "any"});
        m.overloads.push_back(c);
        m.key = dot == std::string::npos ? e.name : e.name.substr(dot + 1);
        WriteFunction(out, model, dot == std::string::npos ? "" : e.name.substr(0, dot), m);
    }
    while (out.size() > 1 && out[out.size() - 1] == '\n' && out[out.size() - 2] == '\n') out.pop_back();
    return out;
}

namespace {

// A luacheck field tree: name -> definition.
struct Field {
    bool readOnly = true;
    bool otherFields = false;
    std::map<std::string, Field> fields;
};

// Members reached through an object of class `name`: its methods and instance properties and
// those of its bases.
void InstanceFields(const ApiModel& model, const std::string& name, Field& into, int depth) {
    std::set<std::string> seen;
    for (const ApiOwnerInfo* o = model.Find(name); o && seen.insert(o->name).second; o = model.Find(o->base)) {
        for (const ApiMemberInfo& m : o->members) {
            if (m.kind == Kind::Method) into.fields[m.key];
            if (m.kind != Kind::Property) continue;
            Field& f = into.fields[m.key];
            if (m.writable) f.readOnly = false;
            std::string type = m.type;
            if (!type.empty() && type.back() == '?') type.pop_back();
            if (depth > 0 && model.Find(model.FullName(type)))
                InstanceFields(model, model.FullName(type), f, depth - 1);
            else
                f.otherFields = f.otherFields || !model.Find(model.FullName(type));
        }
    }
}

void WriteField(std::string& out, const std::string& name, const Field& f, int indent) {
    std::string pad(indent * 2, ' ');
    out += pad + (IsName(name) ? name : "[\"" + name + "\"]") + " = {";
    std::string opts;
    if (!f.readOnly) opts += " read_only = false,";
    if (f.otherFields) opts += " other_fields = true,";
    if (f.fields.empty()) {
        if (!opts.empty()) opts.pop_back();
        out += opts + (opts.empty() ? "" : " ") + "},\n";
        return;
    }
    out += opts + " fields = {\n";
    for (auto& [n, sub] : f.fields) WriteField(out, n, sub, indent + 1);
    out += pad + "} },\n";
}

}  // namespace

std::string LuacheckConfig(const ApiModel& model,
                           const std::vector<std::pair<std::string, std::vector<std::string>>>& moduleGlobals) {
    std::map<std::string, Field> roots;
    for (const ApiOwnerInfo& o : model.owners) {
        Field* f = nullptr;
        std::map<std::string, Field>* level = &roots;
        size_t start = 0;
        while (true) {
            size_t dot = o.name.find('.', start);
            f = &(*level)[o.name.substr(start, dot == std::string::npos ? std::string::npos : dot - start)];
            if (dot == std::string::npos) break;
            level = &f->fields;
            start = dot + 1;
        }
        for (const ApiMemberInfo& m : o.members) {
            if (m.kind == Kind::Function || m.kind == Kind::Constructor) f->fields[m.key];
            if (m.kind != Kind::StaticProperty) continue;
            Field& p = f->fields[m.key];
            if (m.writable) p.readOnly = false;
            std::string type = m.type;
            if (!type.empty() && type.back() == '?') type.pop_back();
            if (model.Find(model.FullName(type)))
                InstanceFields(model, model.FullName(type), p, 1);
            else
                p.otherFields = true;
        }
    }
    for (auto& [name, fields] : moduleGlobals) {
        Field& f = roots[name];
        if (fields.empty()) continue;
        for (const std::string& n : fields) f.fields[n].otherFields = true;
    }
    std::set<std::string> defined;
    for (const ApiEntryPoint& e : model.entryPoints) defined.insert(e.name.substr(0, e.name.find('.')));

    std::string out =
        "-- luacheck configuration for the scripts of a Vandra game: every global the shell\n"
        "-- provides, with its fields, so that a misspelled API name is reported. Written by\n"
        "-- `vandra api --luacheck` from the shell's bindings; do not edit.\n"
        "std = \"lua51\"\n\n"
        "-- Defined by the scripts, called by the shell.\n"
        "globals = {\n";
    for (const std::string& d : defined) out += "  \"" + d + "\",\n";
    out += "}\n\n-- Provided by the shell.\nread_globals = {\n";
    for (auto& [name, f] : roots)
        if (!defined.count(name)) WriteField(out, name, f, 1);
    out += "}\n";
    return out;
}

}  // namespace vandra::script
