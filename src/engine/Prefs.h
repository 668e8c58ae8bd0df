#pragma once
// The persistent key-value preference store, in SQLite. Every write is its own transaction,
// so a kill at any moment keeps either the old or the new value.
#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace vandra::engine {

class Prefs {
public:
    // An empty path keeps the store in memory (tests, runs without a device folder).
    explicit Prefs(const std::string& path = "");
    ~Prefs();
    Prefs(const Prefs&) = delete;
    Prefs& operator=(const Prefs&) = delete;

    int GetInt(const std::string& key, int fallback = 0);
    float GetFloat(const std::string& key, float fallback = 0);
    std::string GetString(const std::string& key, const std::string& fallback = "");
    void SetInt(const std::string& key, int value);
    void SetFloat(const std::string& key, float value);
    void SetString(const std::string& key, const std::string& value);
    bool HasKey(const std::string& key);
    void DeleteKey(const std::string& key);
    void DeleteAll();
    void Save() {}  // writes are already durable

    const std::string& path() const { return path_; }

private:
    enum Kind { KindInt = 1, KindFloat = 2, KindString = 3 };
    sqlite3_stmt* Prepare(const char* sql);
    void Put(const std::string& key, int kind, const void* value);
    sqlite3_stmt* Lookup(const std::string& key, int kind);

    std::string path_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* get_ = nullptr;
    sqlite3_stmt* put_ = nullptr;
    sqlite3_stmt* del_ = nullptr;
};

}  // namespace vandra::engine
