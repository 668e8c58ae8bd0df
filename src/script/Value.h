#pragma once
// Values that cross between native code and scripts without native code seeing Lua:
// nil, booleans, numbers, strings, references to any script value, and bound objects.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/Component.h"
#include "script/Ref.h"
#include "script/TypeTag.h"

namespace vandra::script {

class Value {
public:
    enum class Type { Nil, Bool, Number, String, Ref, Object };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : type_(Type::Bool), number_(b ? 1 : 0) {}
    template <class N, std::enable_if_t<std::is_arithmetic_v<N> && !std::is_same_v<N, bool>, int> = 0>
    Value(N n) : type_(Type::Number), number_(static_cast<double>(n)) {}
    template <class E, std::enable_if_t<std::is_enum_v<E>, int> = 0>
    Value(E e) : type_(Type::Number), number_(static_cast<double>(static_cast<int64_t>(e))) {}
    Value(std::string s) : type_(Type::String), string_(std::move(s)) {}
    Value(const char* s) : type_(Type::String), string_(s) {}
    Value(std::string_view s) : type_(Type::String), string_(s) {}
    Value(script::Ref r) : type_(r ? Type::Ref : Type::Nil), ref_(std::move(r)) {}
    Value(const script::Function& f) : Value(static_cast<const script::Ref&>(f)) {}

    // A script-made or shared object: scripts and native code share ownership.
    template <class T>
    Value(std::shared_ptr<T> p) {
        if (!p) return;
        type_ = Type::Object;
        tag_ = TypeTag<T>();
        ptr_ = p.get();
        strong_ = std::move(p);
    }
    // An engine-owned object (a component): scripts hold a weak handle.
    template <class T, std::enable_if_t<std::is_base_of_v<engine::Component, T>, int> = 0>
    Value(T* p) {
        if (!p) return;
        type_ = Type::Object;
        tag_ = TypeTag<T>();
        ptr_ = p;
        weak_ = p->weak_from_this();
        weakRef_ = true;
    }

    Type type() const { return type_; }
    bool isNil() const { return type_ == Type::Nil; }
    bool AsBool() const { return type_ == Type::Bool ? number_ != 0 : type_ != Type::Nil; }
    double AsNumber() const { return type_ == Type::Number ? number_ : 0; }
    const std::string& AsString() const { return string_; }
    const script::Ref& AsRef() const { return ref_; }

    // For the host when it pushes an object.
    const void* tag() const { return tag_; }
    void* ptr() const { return ptr_; }
    const std::shared_ptr<void>& strong() const { return strong_; }
    const std::weak_ptr<void>& weak() const { return weak_; }
    bool weakRef() const { return weakRef_; }

private:
    Type type_ = Type::Nil;
    double number_ = 0;
    std::string string_;
    script::Ref ref_;
    const void* tag_ = nullptr;
    void* ptr_ = nullptr;
    std::shared_ptr<void> strong_;
    std::weak_ptr<void> weak_;
    bool weakRef_ = false;
};

}  // namespace vandra::script
