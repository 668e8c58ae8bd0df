#pragma once
// One element entry of an XML settings node: a key and a value text.
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace vandra::config {

class ElementAttribute {
public:
    std::string elementKey;
    // Absent when the entry was made without a value.
    std::optional<std::string> elementValue;

    ElementAttribute(std::string key, std::string value) : elementKey(std::move(key)), elementValue(std::move(value)) {}
    ElementAttribute(std::string key, const char* value)
        : elementKey(std::move(key)), elementValue(std::string(value)) {}
    ElementAttribute(std::string key, std::nullopt_t) : elementKey(std::move(key)) {}
    // Numbers and booleans are stored in their text form ("True"/"False",
    // the shortest text that reads back as the same number).
    template <typename T>
    requires std::is_arithmetic_v<T> ElementAttribute(std::string key, T value)
        : elementKey(std::move(key)), elementValue(TextOf(value)) {}

    const std::string& ElementKey() const { return elementKey; }
    std::string ElementValue() const { return elementValue.value_or(std::string()); }
    std::string ElementToString() const { return ElementValue(); }
    // The value split at every "/" (no pieces for an absent value).
    std::vector<std::string> ElementToStrings() const;
    // Conversions throw std::invalid_argument for a piece that is not a
    // number; an absent value gives 0 (or no pieces).
    int ElementToInt() const;
    std::vector<int> ElementToInts() const;
    float ElementToFloat() const;
    std::vector<float> ElementToFloats() const;

    static std::string TextOf(bool v) { return v ? "True" : "False"; }
    static std::string TextOf(double v);
    static std::string TextOf(float v);
    static std::string TextOf(long long v) { return std::to_string(v); }
    static std::string TextOf(unsigned long long v) { return std::to_string(v); }
    template <typename T>
    requires std::is_integral_v<T> &&(!std::is_same_v<T, bool>)static std::string TextOf(T v) {
        if constexpr (std::is_signed_v<T>)
            return TextOf(static_cast<long long>(v));
        else
            return TextOf(static_cast<unsigned long long>(v));
    }

    // Shared conversions (surrounding XML white space allowed).
    static int ToInt(const std::string& piece);
    static float ToFloat(const std::string& piece);
};

}  // namespace vandra::config
