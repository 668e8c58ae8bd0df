#pragma once
// The one instance of a manager kind, as scripts and native code reach it: `static inline
// engine::Instance<NetManager> mInst;` reads like the pointer it was (`NetManager::mInst->...`,
// `if (NetManager::mInst)`), but what it names lives in the runtime's registry. The creation
// step sets it (`mInst = this`); the runtime forgets it when that instance is destroyed, and a
// new runtime starts with none, so nothing is left over from one runtime (or test) to the next.
//
// A read names the instance of the live runtime (Runtime::Current). Code that has its runtime
// at hand may ask it directly: runtime().Instance<NetManager>().
#include <typeindex>
#include <typeinfo>

namespace vandra::engine {

class Component;

namespace instances {
// The live runtime's entry for a kind (null when there is no runtime or no entry).
void* Current(std::type_index kind);
// Sets the entry in the runtime of `owner`; with no owner, forgets the live runtime's entry.
void Set(std::type_index kind, void* instance, Component* owner);
}  // namespace instances

template <class T>
class Instance {
public:
    T* get() const { return static_cast<T*>(instances::Current(typeid(T))); }
    operator T*() const { return get(); }
    T* operator->() const { return get(); }

    // The creation step (`mInst = this`), or a script that assigns the instance (nil forgets it).
    Instance& operator=(T* instance) {
        instances::Set(typeid(T), instance, instance);
        return *this;
    }
    Instance& operator=(const Instance&) = delete;
};

}  // namespace vandra::engine
