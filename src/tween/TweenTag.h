#pragma once

#include <memory>
#include <string>

namespace vandra::tween {

// What a tween is tagged with, so that it can be found again to stop it: a number,
// a text, or the identity of an object (a script table, a UI object). An object tag
// may hold the object alive for as long as the tween keeps the tag.
class TweenTag {
public:
    TweenTag() = default;

    static TweenTag Number(double value);
    static TweenTag Text(std::string value);
    static TweenTag Object(const void* identity, std::shared_ptr<const void> keepAlive = {});
    // A value compared with its own ==, for handles whose identity is not an address
    // (a script value kept in the script host's registry).
    template <class T>
    static TweenTag Value(std::shared_ptr<const T> value) {
        TweenTag tag;
        if (!value) return tag;
        tag.kind_ = Kind::Value;
        tag.equals_ = &Equals<T>;
        tag.keepAlive_ = std::move(value);
        return tag;
    }

    bool IsNone() const { return kind_ == Kind::None; }

    // Tags match when they are of one kind with one value; an empty tag matches nothing.
    bool Matches(const TweenTag& other) const;

private:
    enum class Kind { None, Number, Text, Object, Value };
    using EqualsFn = bool (*)(const void*, const void*);
    template <class T>
    static bool Equals(const void* a, const void* b) {
        return *static_cast<const T*>(a) == *static_cast<const T*>(b);
    }

    Kind kind_ = Kind::None;
    double number_ = 0;
    std::string text_;
    const void* identity_ = nullptr;
    std::shared_ptr<const void> keepAlive_;
    EqualsFn equals_ = nullptr;
};

}  // namespace vandra::tween
