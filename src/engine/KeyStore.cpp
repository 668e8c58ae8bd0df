#include "engine/KeyStore.h"

#include <sys/stat.h>

#include <sstream>
#include <stdexcept>

#include "engine/Files.h"

namespace vandra::engine {
namespace {

std::string ToHex(const std::string& s) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(s.size() * 2);
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::optional<std::string> FromHex(const std::string& s) {
    if (s.size() % 2) return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < s.size(); i += 2) {
        int hi = nibble(s[i]), lo = nibble(s[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

}  // namespace

KeyStore::KeyStore(std::string path) : path_(std::move(path)) { Load(); }

// One line per key: hex(key) " " hex(value).
void KeyStore::Load() {
    if (path_.empty()) return;
    auto text = Files::ReadAll(path_);
    if (!text) return;
    std::istringstream in(*text);
    std::string k, v;
    while (in >> k >> v) {
        auto key = FromHex(k), value = FromHex(v);
        if (key && value) values_[*key] = *value;
    }
}

void KeyStore::Store() const {
    if (path_.empty()) return;
    std::string text;
    for (auto& [k, v] : values_) text += ToHex(k) + " " + ToHex(v) + "\n";
    Files::WriteAtomic(path_, text, 0600);
    ::chmod(path_.c_str(), 0600);
}

std::optional<std::string> KeyStore::Get(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void KeyStore::Set(const std::string& key, const std::string& value) {
    values_[key] = value;
    Store();
}

void KeyStore::Remove(const std::string& key) {
    if (values_.erase(key)) Store();
}

}  // namespace vandra::engine
