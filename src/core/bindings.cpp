// Script-visible classes of the start-up core.
#include "core/bindings.h"

#include "core/GlobalController.h"
#include "engine/http/WWWForm.h"
#include "script/Bind.h"

namespace vandra::core {

// Member pointers let scripts read and write the fields of the live object directly. A member
// added to GlobalController stays unseen by scripts until it gets a Property line here. The
// instance is given as a function rather than a value, so scripts can see one that is made after
// this registration.
void registerCoreBindings(script::Host& host) {
    host.Section("The game and the shell",
                 "The shell process and the game's own state. The shell calls the "
                 "functions above; the managers of the other sections are reached through their `mInst`.");
    using G = GlobalController;
    host.Class<G>("GlobalController", "Flags the game keeps across scenes; the one instance is mInst.")
        .Property("doRookie", &G::doRookie)
        .Doc("a flag for the scripts' own use; true at start")
        .Property("isNewMatch", &G::isNewMatch)
        .Doc("a flag for the scripts' own use; false at start")
        .Property("loginDirect", &G::loginDirect)
        .Doc("a flag for the scripts' own use; false at start")
        .Property("yuliuziduan_1", &G::yuliuziduan_1)
        .Doc("a spare text for the scripts' own use; empty at start")
        .Property("yuliuziduan_2", &G::yuliuziduan_2)
        .Doc("as yuliuziduan_1")
        .Property("yuliuziduan_3", &G::yuliuziduan_3)
        .Doc("as yuliuziduan_1")
        .Property("yuliuziduan_4", &G::yuliuziduan_4)
        .Doc("as yuliuziduan_1")
        .Property("yuliuziduan_5", &G::yuliuziduan_5)
        .Doc("as yuliuziduan_1")
        .Property("yuliuziduan_6", &G::yuliuziduan_6)
        .Doc("as yuliuziduan_1")
        .Property("yuliuziduan_7", &G::yuliuziduan_7)
        .Doc("as yuliuziduan_1")
        .Property("yuliuziduan_8", &G::yuliuziduan_8)
        .Doc("as yuliuziduan_1")
        .Property("yuliuziduan_9", &G::yuliuziduan_9)
        .Doc("as yuliuziduan_1")
        .StaticProperty("mInst", [] { return G::mInst.get(); })
        .Doc("the instance, made at start-up (nil before)");
}

// Wraps the engine's form in lambdas that deal only in strings and lists of strings, which keeps
// the form's own field type out of the scripts.
void registerFormBinding(script::Host& host) {
    using engine::http::WWWForm;
    // Several binders may call this for the same host, so a class already found under its type tag
    // ends the call and the first registration stays.
    if (host.FindClass(script::TypeTag<WWWForm>())) return;
    host.Class<WWWForm>("WWWForm", "A form to post: named text fields, in the order they were added.")
        .Constructor<>()
        .Doc("an empty form")
        .Method("AddField",
                [](WWWForm& f, const std::string& name, const std::string& value) { f.AddField(name, value); })
        .Params("name, value")
        .Doc("adds the field `name` with the text `value` at the end")
        .ReadOnly("fields",
                  [](WWWForm& f) {
                      // The list is built afresh on each read, so it is a snapshot: changing it
                      // does not change the form. Fields a=1 and b=2 come out as {{"a", "1"},
                      // {"b", "2"}}.
                      std::vector<std::vector<std::string>> out;
                      for (const auto& [name, value] : f.fields()) out.push_back({name, value});
                      return out;
                  })
        .Doc("the fields in their order, each a table { name, value }")
        .Method("GetField",
                [](WWWForm& f, const std::string& name) -> std::optional<std::string> {
                    // The search goes in field order and stops at the first match, so with a=1
                    // before a=2 the answer for "a" is "1".
                    for (const auto& [n, value] : f.fields())
                        if (n == name) return value;
                    // An empty optional rather than an empty string lets a script tell a missing
                    // field from one whose text is empty.
                    return std::nullopt;
                })
        .Params("name")
        .Doc("the text of the first field named `name`, nil when there is none");
}

}  // namespace vandra::core
