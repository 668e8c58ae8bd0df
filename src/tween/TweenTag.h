#pragma once

#include <memory>
#include <string>

namespace tween {

// What a tween is tagged with, so that it can be found again to stop it: a number,
// a text, or the identity of an object (a script table, a UI object). An object tag
// may hold the object alive for as long as the tween keeps the tag.
class TweenTag {
 public:
  TweenTag() = default;

  static TweenTag Number(double value);
  static TweenTag Text(std::string value);
  static TweenTag Object(const void* identity, std::shared_ptr<const void> keepAlive = {});

  bool IsNone() const { return kind_ == Kind::None; }

  // Tags match when they are of one kind with one value; an empty tag matches nothing.
  bool Matches(const TweenTag& other) const;

 private:
  enum class Kind { None, Number, Text, Object };
  Kind kind_ = Kind::None;
  double number_ = 0;
  std::string text_;
  const void* identity_ = nullptr;
  std::shared_ptr<const void> keepAlive_;
};

}  // namespace tween
