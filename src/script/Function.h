#pragma once
#include "script/Ref.h"
#include "script/Value.h"

namespace script {

inline Value Function::CallValues(const std::vector<Value>& args) const { return CallValues(args.data(), args.size()); }

template <class... A>
Value Function::Call(A&&... args) const {
    if constexpr (sizeof...(A) == 0) {
        return CallValues(nullptr, 0);
    } else {
        const Value values[] = {Value(std::forward<A>(args))...};  // on the stack: no allocation
        return CallValues(values, sizeof...(A));
    }
}

}  // namespace script
