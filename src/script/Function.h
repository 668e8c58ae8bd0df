#pragma once
#include "script/Ref.h"
#include "script/Value.h"

namespace script {

template <class... A>
Value Function::Call(A&&... args) const {
    return CallValues(std::vector<Value>{Value(std::forward<A>(args))...});
}

}  // namespace script
