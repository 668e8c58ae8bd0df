#pragma once
// The shell's settings as flat "section.key" strings (the app fills them from its TOML file
// and the environment). Secrets live here too; never log a value you did not put here yourself.
#include <map>
#include <optional>
#include <string>

namespace vandra::engine {

class Settings {
public:
    void Set(const std::string& key, std::string value) { values_[key] = std::move(value); }
    bool Has(const std::string& key) const { return values_.count(key) > 0; }
    std::optional<std::string> Find(const std::string& key) const;
    std::string Get(const std::string& key, const std::string& fallback = "") const;
    long long GetInt(const std::string& key, long long fallback) const;
    double GetDouble(const std::string& key, double fallback) const;
    bool GetBool(const std::string& key, bool fallback) const;
    const std::map<std::string, std::string>& All() const { return values_; }

private:
    std::map<std::string, std::string> values_;
};

}  // namespace vandra::engine
