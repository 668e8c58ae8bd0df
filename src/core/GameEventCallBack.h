#pragma once
// A listener of the event bus. Two listeners are equal when they call the same operation on
// the same target object, so a component can remove exactly what it added.
#include <any>
#include <array>
#include <cstring>
#include <functional>
#include <memory>

namespace vandra::core {

class GameEventCallBack {
public:
    GameEventCallBack() = default;  // none

    // target->method(payload)
    template <class T>
    GameEventCallBack(T* target, void (T::*method)(const std::any&)) : target_(target) {
        using M = void (T::*)(const std::any&);
        static_assert(sizeof(M) <= sizeof(op_));
        std::memcpy(op_.data(), &method, sizeof(M));
        thunk_ = [](const void* t, const unsigned char* op, const std::any& p) {
            M m;
            std::memcpy(&m, op, sizeof(M));
            (static_cast<T*>(const_cast<void*>(t))->*m)(p);
        };
    }

    // Any callable, identified by (target, key): use the same pair to remove it again.
    GameEventCallBack(const void* target, const void* key, std::function<void(const std::any&)> fn)
        : target_(target), fn_(std::make_shared<std::function<void(const std::any&)>>(std::move(fn))) {
        std::memcpy(op_.data(), &key, sizeof key);
    }

    explicit operator bool() const { return thunk_ || fn_; }
    void operator()(const std::any& payload) const {
        if (thunk_)
            thunk_(target_, op_.data(), payload);
        else if (fn_)
            (*fn_)(payload);
    }
    bool operator==(const GameEventCallBack& o) const {
        return target_ == o.target_ && op_ == o.op_ && static_cast<bool>(thunk_) == static_cast<bool>(o.thunk_);
    }
    const void* target() const { return target_; }

private:
    const void* target_ = nullptr;
    std::array<unsigned char, 16> op_{};
    void (*thunk_)(const void*, const unsigned char*, const std::any&) = nullptr;
    std::shared_ptr<std::function<void(const std::any&)>> fn_;
};

}  // namespace vandra::core
