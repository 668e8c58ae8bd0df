// Script-visible classes of the start-up core.
#include "core/bindings.h"

#include "core/GlobalController.h"
#include "engine/http/WWWForm.h"
#include "script/Bind.h"

namespace vandra::core {

void registerCoreBindings(script::Host& host) {
    using G = GlobalController;
    host.Class<G>("GlobalController", "Flags the game keeps across scenes; the one instance is mInst.")
        .Property("doRookie", &G::doRookie)
        .Property("isNewMatch", &G::isNewMatch)
        .Property("loginDirect", &G::loginDirect)
        .Property("yuliuziduan_1", &G::yuliuziduan_1)
        .Property("yuliuziduan_2", &G::yuliuziduan_2)
        .Property("yuliuziduan_3", &G::yuliuziduan_3)
        .Property("yuliuziduan_4", &G::yuliuziduan_4)
        .Property("yuliuziduan_5", &G::yuliuziduan_5)
        .Property("yuliuziduan_6", &G::yuliuziduan_6)
        .Property("yuliuziduan_7", &G::yuliuziduan_7)
        .Property("yuliuziduan_8", &G::yuliuziduan_8)
        .Property("yuliuziduan_9", &G::yuliuziduan_9)
        .StaticProperty("mInst", [] { return G::mInst.get(); })
        .Doc("the instance, made at start-up (nil before)");
}

void registerFormBinding(script::Host& host) {
    using engine::http::WWWForm;
    if (host.FindClass(script::TypeTag<WWWForm>())) return;
    host.Class<WWWForm>("WWWForm", "A form to post: named text fields, in the order they were added.")
        .Constructor<>()
        .Method("AddField", [](WWWForm& f, const std::string& name, const std::string& value) { f.AddField(name, value); })
        .Doc("adds the field `name` with the text `value` at the end")
        .ReadOnly("fields",
                  [](WWWForm& f) {
                      std::vector<std::vector<std::string>> out;
                      for (const auto& [name, value] : f.fields()) out.push_back({name, value});
                      return out;
                  })
        .Doc("the fields in their order, each a table { name, value }")
        .Method("GetField",
                [](WWWForm& f, const std::string& name) -> std::optional<std::string> {
                    for (const auto& [n, value] : f.fields())
                        if (n == name) return value;
                    return std::nullopt;
                })
        .Doc("the text of the first field named `name`, nil when there is none");
}

}  // namespace vandra::core
