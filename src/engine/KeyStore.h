#pragma once
// Protected key storage: a file of its own, readable and writable by the user only (0600),
// never the preference store. Values are opaque bytes.
#include <map>
#include <optional>
#include <string>

namespace vandra::engine {

class KeyStore {
public:
    // An empty path keeps the keys in memory only.
    explicit KeyStore(std::string path = "");

    std::optional<std::string> Get(const std::string& key) const;
    void Set(const std::string& key, const std::string& value);
    void Remove(const std::string& key);
    const std::string& path() const { return path_; }

private:
    void Load();
    void Store() const;

    std::string path_;
    std::map<std::string, std::string> values_;
};

}  // namespace vandra::engine
