#pragma once
#include <type_traits>

namespace vandra::script {

// One address per C++ type, the same in every library of the program.
template <class T>
struct TypeTagHolder {
    static inline const char id = 0;
};

template <class T>
const void* TypeTag() {
    return &TypeTagHolder<std::remove_cv_t<T>>::id;
}

}  // namespace vandra::script
