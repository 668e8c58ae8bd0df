#pragma once
// The script host: one Lua 5.1 state (LuaJIT or PUC Lua) with the shell's modules, the
// script search path, and the classes native code registers for scripts.
#include <map>
#include <set>
#include <unordered_map>
#include <utility>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/ApiModel.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/Sandbox.h"
#include "script/ScriptSource.h"
#include "script/Value.h"

struct lua_State;

namespace vandra::script {

template <class T>
class ClassBuilder;
class StaticBuilder;
struct ClassInfo;
struct BoundBase;

// What a bound member is, for the API reference.
enum class ApiKind { Constructor, Method, Getter, Setter, Function, StaticGetter, StaticSetter };

struct HostOptions {
    // Scripts without the powers downloaded code must not have (see Sandbox.cpp): no
    // processes, no native libraries, no FFI, no bytecode, files only in the script and
    // persistent folders.
    bool sandbox = true;
};

class Host {
public:
    explicit Host(HostOptions options = {});
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The most recently made host that is still open.
    static Host* Current();
    lua_State* L() const { return L_; }

    // Binding entry points (register<Sub>Bindings) applied to every host made for the shell.
    using Binder = void (*)(Host&);
    static void AddBinder(Binder binder);
    void ApplyBinders();

    void SetSource(std::unique_ptr<ScriptSource> source);
    ScriptSource* source() const { return source_.get(); }

    bool sandboxed() const { return options_.sandbox; }
    // What the hot update adds to the sandbox's rules (see Sandbox.h).
    void SetSandboxGuards(SandboxGuards guards) { guards_ = std::move(guards); }
    const SandboxGuards& sandboxGuards() const { return guards_; }

    // Asks the scripts to stop: a script still running a million instructions later gets a
    // Lua error ("script stopped"), and so does every later one, until ClearStop. Safe to
    // call from a signal handler (of the thread that runs the scripts).
    static void RequestStop();
    static void ClearStop();
    static bool StopRequested();

    // Runs a script file of the search path ("logic/game"). Throws script::Error.
    void Run(const std::string& module);
    // Loads the module's file again and, when it compiles and runs, replaces its entry in
    // package.loaded. A syntax or run-time error keeps the old module and throws
    // script::Error. False when the module was never loaded.
    bool Reload(const std::string& module);
    // Runs a script file that Run ran before once more (the entry module, which is run rather
    // than required), keeping the identity of the global table `keep` ("Game"): when the
    // file assigns a new table to it, the new table's fields go into the old one, and the
    // old one stays the global; fields the new table lacks are kept. A file that does not
    // compile runs nothing. Throws script::Error; false when Run never ran the module.
    bool Rerun(const std::string& module, const std::string& keep);
    void DoString(const std::string& code, const std::string& chunkName = "=(native)");
    // A full garbage collection of the Lua state, straight on the C API (never through the
    // scripts' own `collectgarbage`, which a script may replace).
    void CollectGarbage();
    // Looks up the global function "T.F" (or "F") and calls it; false when there is none.
    // A Lua error inside the call throws script::Error.
    bool CallNamed(const std::string& dotted, const std::vector<Value>& args = {});
    bool HasFunction(const std::string& dotted);
    // A global value by dotted name ("Game.version"); nil when absent.
    Value GetGlobal(const std::string& dotted);

    // The modules this build lacks among those the scripts may require.
    const std::vector<std::string>& missingModules() const { return missing_; }

    // Registration (see Bind.h). `doc` is the one-line description of the API reference.
    template <class T>
    ClassBuilder<T> Class(const std::string& dottedName, std::string_view doc = {});
    StaticBuilder Table(const std::string& dottedName, std::string_view doc = {});

    // The API reference: every class and table registered, their members and signatures,
    // and the global functions the host calls; Markdown.
    std::string ApiReference() const;
    // A description for a member (or, with an empty member, for the class or table).
    void Describe(const std::string& owner, const std::string& member, std::string_view text);
    // Names the parameters of the member registered last under that name: "id, onClick".
    void NameParams(const std::string& owner, const std::string& member, std::string_view names);
    // Classes and tables registered from here on belong to this part of the reference, which
    // opens with `intro`. Parts appear in the order they are first named.
    void Section(const std::string& title, std::string_view intro);
    // What the reference still lacks: a class, table or member without a description, a
    // function whose parameters are not all named, a class or table in no section. One line
    // each ("PackageManager.SetFairyClick: no description"); empty when complete.
    std::vector<std::string> ApiGaps() const;
    // A global function the scripts define and the host calls ("Update(deltaTime, ...)").
    static void DescribeEntryPoint(const std::string& signature, const std::string& text);
    // The registry as data (see ApiModel.h).
    ApiModel Api() const;
    // The globals of this state that are neither Lua's own nor bound classes and tables
    // (the tables of modules opened at start), each with the names of its fields.
    std::vector<std::pair<std::string, std::vector<std::string>>> OtherGlobals();

    // Binding-layer internals.
    ClassInfo* FindClass(const void* tag) const;
    ClassInfo& BoundClass(const void* tag) const;  // throws when the type is not bound
    ClassInfo& NewClass(const void* tag, const std::string& name);
    BoundBase* Keep(std::unique_ptr<BoundBase> bound);
    void Push(const Value& v);
    Value ToValue(int index);
    // The script value of `v` held as a reference; an object gets one userdata, which
    // every push of the reference hands out again.
    Ref ToRef(const Value& v);
    std::shared_ptr<detail::HostState> state() const { return state_; }
    // Calls the function below `nargs` arguments on the stack, with a traceback on error;
    // throws script::Error.
    void Invoke(int nargs, int nresults);
    void PushTraceback();
    // Pushes the value at a dotted global path, creating tables on the way when asked.
    // The lookup is protected: an __index that raises throws script::Error.
    bool PushPath(const std::string& dotted, bool create);
    // For the API reference.
    void NoteOwner(const std::string& owner, bool isClass, std::string_view doc);
    void NoteBase(const std::string& owner, const std::string& base);
    void NoteMember(const std::string& owner, const std::string& key, ApiKind kind, BoundBase* bound);

private:
    void OpenModules();
    void InstallLoader();
    void ApplySandbox();

    struct ApiMember {
        std::string owner, key;
        ApiKind kind;
        BoundBase* bound;
    };
    struct ApiOwner {
        bool isClass = false;
        std::string doc, base, section;
    };
    HostOptions options_;
    std::vector<ApiMember> api_;
    std::map<std::string, ApiOwner> owners_;
    std::map<std::pair<std::string, std::string>, std::string> docs_;
    std::vector<std::pair<std::string, std::string>> sections_;  // title, introduction
    std::string section_;                                        // the current one

    lua_State* L_ = nullptr;
    std::shared_ptr<detail::HostState> state_;
    std::unique_ptr<ScriptSource> source_;
    std::set<std::string> ran_;  // the files Run ran
    SandboxGuards guards_;
    std::unordered_map<const void*, std::unique_ptr<ClassInfo>> classes_;
    mutable const void* lastTag_ = nullptr;  // the class found last
    mutable ClassInfo* lastClass_ = nullptr;
    std::vector<std::unique_ptr<BoundBase>> bound_;
    std::map<std::pair<int, std::string>, std::vector<BoundBase*>> members_;  // overload sets
    int traceback_ = -2;
    int instanceMeta_ = -2;
    int staticMeta_ = -2;
    friend void PushMember(lua_State*, Host&, int, const std::string&, std::unique_ptr<BoundBase>);
    friend StaticBuilder MakeClass(Host&, ClassInfo&);
    std::vector<std::string> missing_;
    Host* previous_ = nullptr;
};

}  // namespace vandra::script
