#pragma once
// The script API as data, read from the binding registry of a host: every class and table,
// its members with their parameters and results, and the global functions the shell calls.
// The Markdown reference, the editor annotations and the linter configuration are all
// written from it.
#include <string>
#include <utility>
#include <vector>

namespace vandra::script {

class Host;

struct ApiParam {
    std::string name;  // "id" (.Params); "arg1" ... when the binding names none
    std::string type;  // "string", "integer?", "{Asset}", "GameObject"
};

struct ApiCallable {
    std::vector<ApiParam> params;
    std::vector<std::string> results;  // empty: returns nothing
    std::string doc;                   // this overload's own description, if it has one
};

struct ApiMemberInfo {
    enum class Kind { Constructor, Method, Function, Property, StaticProperty };
    std::string key;
    Kind kind = Kind::Function;
    std::vector<ApiCallable> overloads;  // callables: one per registration of the name
    std::string type;                    // properties
    bool writable = false;               // properties
    std::string doc;
};

struct ApiOwnerInfo {
    std::string name;  // "GameFramework.NetManager"
    bool isClass = false;
    std::string base;  // full name of the base class, or empty
    std::string doc;
    std::string section;  // the part of the reference it belongs to
    std::vector<ApiMemberInfo> members;
};

struct ApiEntryPoint {
    std::string name;  // "Game.OnInitOK"
    std::vector<std::string> params;
    std::string doc;
};

struct ApiModel {
    std::vector<ApiOwnerInfo> owners;  // sorted by name
    std::vector<ApiEntryPoint> entryPoints;
    std::vector<std::pair<std::string, std::string>> sections;  // title, introduction

    const ApiOwnerInfo* Find(const std::string& name) const;
    // The full name of a class as signatures print it ("NetManager" -> "GameFramework.NetManager").
    std::string FullName(const std::string& shortName) const;
};

// Lua annotations in the format of the common Lua language server (---@class, ---@field,
// ---@param, ---@return), so editors complete and check calls into the shell.
std::string LuaAnnotations(const ApiModel& model);

// A luacheck configuration: the globals the scripts define and the shell calls (writable),
// and every global the shell provides with its fields (read-only unless a script may set
// them), so misspelled API names are reported. `moduleGlobals` are the other globals the
// shell's state holds beside the bound ones (tables of the modules opened at start), with
// their fields.
std::string LuacheckConfig(const ApiModel& model,
                           const std::vector<std::pair<std::string, std::vector<std::string>>>& moduleGlobals);

}  // namespace vandra::script
