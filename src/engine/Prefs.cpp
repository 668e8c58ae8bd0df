#include "engine/Prefs.h"

#include <sqlite3.h>

#include <stdexcept>

#include "engine/Files.h"

namespace vandra::engine {

Prefs::Prefs(const std::string& path) : path_(path) {
    if (!path.empty() && !Files::Parent(path).empty()) Files::CreateDirectories(Files::Parent(path));
    const char* name = path.empty() ? ":memory:" : path.c_str();
    if (sqlite3_open(name, &db_) != SQLITE_OK) {
        std::string err = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw std::runtime_error("cannot open preferences " + path + ": " + err);
    }
    sqlite3_busy_timeout(db_, 2000);
    sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
    char* err = nullptr;
    if (sqlite3_exec(db_, "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY, kind INTEGER NOT NULL, value)",
                     nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "?";
        sqlite3_free(err);
        sqlite3_close(db_);
        throw std::runtime_error("cannot open preferences " + path + ": " + msg);
    }
    get_ = Prepare("SELECT kind, value FROM prefs WHERE key = ?1");
    put_ = Prepare(
        "INSERT INTO prefs (key, kind, value) VALUES (?1, ?2, ?3) "
        "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value");
    del_ = Prepare("DELETE FROM prefs WHERE key = ?1");
}

Prefs::~Prefs() {
    sqlite3_finalize(get_);
    sqlite3_finalize(put_);
    sqlite3_finalize(del_);
    sqlite3_close(db_);
}

sqlite3_stmt* Prefs::Prepare(const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("preferences: ") + sqlite3_errmsg(db_));
    return st;
}

// Leaves get_ on the row when the key holds a value of the given kind; returns null otherwise.
sqlite3_stmt* Prefs::Lookup(const std::string& key, int kind) {
    sqlite3_reset(get_);
    sqlite3_bind_text(get_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(get_) != SQLITE_ROW) return nullptr;
    if (kind != 0 && sqlite3_column_int(get_, 0) != kind) return nullptr;
    return get_;
}

int Prefs::GetInt(const std::string& key, int fallback) {
    auto* st = Lookup(key, KindInt);
    int v = st ? sqlite3_column_int(st, 1) : fallback;
    sqlite3_reset(get_);
    return v;
}

float Prefs::GetFloat(const std::string& key, float fallback) {
    auto* st = Lookup(key, KindFloat);
    float v = st ? static_cast<float>(sqlite3_column_double(st, 1)) : fallback;
    sqlite3_reset(get_);
    return v;
}

std::string Prefs::GetString(const std::string& key, const std::string& fallback) {
    auto* st = Lookup(key, KindString);
    std::string v = fallback;
    if (st) {
        auto* text = reinterpret_cast<const char*>(sqlite3_column_blob(st, 1));
        v.assign(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(st, 1)));
    }
    sqlite3_reset(get_);
    return v;
}

void Prefs::Put(const std::string& key, int kind, const void* value) {
    sqlite3_reset(put_);
    sqlite3_bind_text(put_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(put_, 2, kind);
    if (kind == KindInt) sqlite3_bind_int(put_, 3, *static_cast<const int*>(value));
    if (kind == KindFloat) sqlite3_bind_double(put_, 3, *static_cast<const float*>(value));
    if (kind == KindString) {
        auto* s = static_cast<const std::string*>(value);
        sqlite3_bind_blob(put_, 3, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
    }
    int rc = sqlite3_step(put_);
    sqlite3_reset(put_);
    if (rc != SQLITE_DONE) throw std::runtime_error("cannot save preference " + key + ": " + sqlite3_errmsg(db_));
}

void Prefs::SetInt(const std::string& key, int value) { Put(key, KindInt, &value); }
void Prefs::SetFloat(const std::string& key, float value) { Put(key, KindFloat, &value); }
void Prefs::SetString(const std::string& key, const std::string& value) { Put(key, KindString, &value); }

bool Prefs::HasKey(const std::string& key) {
    bool has = Lookup(key, 0) != nullptr;
    sqlite3_reset(get_);
    return has;
}

void Prefs::DeleteKey(const std::string& key) {
    sqlite3_reset(del_);
    sqlite3_bind_text(del_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_step(del_);
    sqlite3_reset(del_);
}

void Prefs::DeleteAll() { sqlite3_exec(db_, "DELETE FROM prefs", nullptr, nullptr, nullptr); }

}  // namespace vandra::engine
