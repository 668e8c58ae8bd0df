#pragma once

#include <functional>
#include <utility>

#include "tween/Lerp.h"
#include "tween/Tween.h"

namespace vandra::tween {

// A tween of one value through a getter and a setter. T is a float, an engine vector,
// or any type with +, - and scaling by a float (see Lerp.h). The start value is read from the getter when the
// tween begins (after its delay); each step hands start + (end - start) * eased to the setter.
template <class T>
class Tweener final : public Tween {
public:
    using Getter = std::function<T()>;
    using Setter = std::function<void(const T&)>;

    Tweener(Getter getter, Setter setter, T endValue, double duration)
        : Tween(duration), getter_(std::move(getter)), setter_(std::move(setter)), start_(endValue), end_(endValue) {}

protected:
    void Begin() override {
        if (getter_) start_ = getter_();
    }
    void Apply(double eased) override {
        if (setter_) setter_(Lerp(start_, end_, static_cast<float>(eased)));
    }

private:
    Getter getter_;
    Setter setter_;
    T start_;
    T end_;
};

}  // namespace vandra::tween
