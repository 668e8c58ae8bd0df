/*
 * Builds tags of one kind each and compares them. Only the field belonging to the kind is
 * meaningful, so Matches checks the kind before it reads any value.
 */
#include "tween/TweenTag.h"

namespace vandra::tween {

TweenTag TweenTag::Number(double value) {
    TweenTag tag;
    tag.kind_ = Kind::Number;
    tag.number_ = value;
    return tag;
}

TweenTag TweenTag::Text(std::string value) {
    TweenTag tag;
    tag.kind_ = Kind::Text;
    tag.text_ = std::move(value);
    return tag;
}

TweenTag TweenTag::Object(const void* identity, std::shared_ptr<const void> keepAlive) {
    TweenTag tag;
    // A null identity gives an empty tag, which matches nothing, not even another empty tag.
    if (identity == nullptr) return tag;
    tag.kind_ = Kind::Object;
    tag.identity_ = identity;
    tag.keepAlive_ = std::move(keepAlive);
    return tag;
}

bool TweenTag::Matches(const TweenTag& other) const {
    if (kind_ == Kind::None || kind_ != other.kind_) return false;
    switch (kind_) {
        case Kind::Number: return number_ == other.number_;
        case Kind::Text: return text_ == other.text_;
        case Kind::Object: return identity_ == other.identity_;
        // Equal function pointers come first: they show that both values have the type the
        // comparison casts to.
        case Kind::Value: return equals_ == other.equals_ && equals_(keepAlive_.get(), other.keepAlive_.get());
        case Kind::None: break;
    }
    return false;
}

}  // namespace vandra::tween
