#pragma once
// The named-call path into the scripts: "T.F" is the global function F of table T. Before the
// script host exists, or when there is no such function, a call does nothing. A script error
// inside the call is raised to the caller as script::Error.
#include <string>
#include <vector>

#include "script/Value.h"

namespace vandra::core {

class LuaCall {
public:
    template <class... A>
    static bool CallFunction(const std::string& dotted, A&&... args) {
        return CallValues(dotted, std::vector<script::Value>{script::Value(std::forward<A>(args))...});
    }
    static bool CallValues(const std::string& dotted, const std::vector<script::Value>& args);
};

}  // namespace vandra::core
