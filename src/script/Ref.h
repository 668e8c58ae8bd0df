#pragma once
// Counted handles to script values, kept alive in the Lua registry until the last copy goes.
#include <memory>
#include <vector>

struct lua_State;

namespace vandra::script {

class CallBatch;
class Host;
class Value;

namespace detail {
struct HostState {
    lua_State* L = nullptr;  // null once the host is closing: late releases become no-ops
    Host* host = nullptr;
};
struct RefData {
    std::shared_ptr<HostState> state;
    int ref = -2;  // LUA_NOREF
    RefData() = default;
    RefData(const RefData&) = delete;
    RefData& operator=(const RefData&) = delete;
    ~RefData();
};
}  // namespace detail

// Any script value (a table, a function, a context object...).
class Ref {
public:
    Ref() = default;
    explicit operator bool() const { return static_cast<bool>(data_); }
    bool operator==(const Ref& o) const;  // the same script value (raw equality)
    // The host this value lives in, or null when it is gone.
    Host* host() const { return data_ && data_->state->L ? data_->state->host : nullptr; }
    void Reset() { data_.reset(); }

    // For the binding layer.
    static Ref FromStack(lua_State* L, int index);  // nil gives an empty Ref
    void Push(lua_State* L) const;                  // pushes nil when empty or gone

protected:
    friend class CallBatch;
    std::shared_ptr<detail::RefData> data_;
};

// A script function handle: nil-able, callable, released when the last copy goes.
class Function : public Ref {
public:
    Function() = default;
    explicit Function(Ref r) : Ref(std::move(r)) {}

    // Calls the function; returns its first result. A Lua error becomes script::Error.
    // An empty handle does nothing and returns nil.
    template <class... A>
    Value Call(A&&... args) const;
    // Calls the function and drops whatever it returns. Numbers, booleans, references and
    // shared bound objects go straight onto the Lua stack; anything else goes through Value.
    template <class... A>
    void Run(A&&... args) const;
    Value CallValues(const std::vector<Value>& args) const;
    Value CallValues(const Value* args, size_t count) const;
};

}  // namespace vandra::script
