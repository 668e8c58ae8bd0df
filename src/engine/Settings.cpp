/*
 * Reads settings as text, numbers or flags. The getters all look keys up through Find, and a
 * missing key, or text that does not parse as the type asked for, gives the caller's fallback.
 */
#include "engine/Settings.h"

#include <cstdlib>

namespace vandra::engine {

std::optional<std::string> Settings::Find(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::string Settings::Get(const std::string& key, const std::string& fallback) const {
    auto v = Find(key);
    return v ? *v : fallback;
}

long long Settings::GetInt(const std::string& key, long long fallback) const {
    auto v = Find(key);
    if (!v || v->empty()) return fallback;
    char* end = nullptr;
    long long n = std::strtoll(v->c_str(), &end, 10);
    // The whole text must parse: "30" gives 30, while "30s" stops at the s and gives the fallback.
    // Overflow is clamped by strtoll, not rejected.
    return (end && *end == '\0') ? n : fallback;
}

double Settings::GetDouble(const std::string& key, double fallback) const {
    auto v = Find(key);
    if (!v || v->empty()) return fallback;
    char* end = nullptr;
    double n = std::strtod(v->c_str(), &end);
    return (end && *end == '\0') ? n : fallback;
}

bool Settings::GetBool(const std::string& key, bool fallback) const {
    auto v = Find(key);
    if (!v) return fallback;
    // Exact and case-sensitive: "True" gives the fallback.
    if (*v == "true" || *v == "1" || *v == "yes") return true;
    if (*v == "false" || *v == "0" || *v == "no") return false;
    return fallback;
}

}  // namespace vandra::engine
