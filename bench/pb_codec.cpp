// pb.decode and pb.encode of a typical 200-byte message, against libprotobuf parsing the same
// bytes into a dynamic message (and serialising one) alone. Also measures the other way to
// build the module: through libprotobuf's dynamic messages and reflection into Lua tables.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "script/Host.h"
#include "support/RatioReporter.h"

namespace {

namespace gp = google::protobuf;

// A Lua chunk that returns the message as a table. Its id needs more than 32 bits but is below
// 2^53, so a Lua number holds it exactly.
const char* kMessage = R"LUA(
return {
  id = 1234567890123, name = "勇者Vandra", level = 57, exp = 9876543210, online = true,
  pos = { x = 12.5, y = -3.25, z = 100 },
  items = { { id = 1001, count = 3, name = "sword of dawn" }, { id = 1002, count = 12, name = "healing potion" },
            { id = 2005, count = 1, name = "dragon scale shield" }, { id = 3001, count = 99, name = "arrow" },
            { id = 4100, count = 2, name = "scroll of return" } },
  skills = { 101, 102, 103, 250, 251, 300, 1024, 2048, 4096, 65535 },
  guild = "Knights of the Silver Moon", ratio = 0.875,
}
)LUA";

// The schema in both forms, raw for pb.load and built into the pool for libprotobuf, with the
// encoded message they share. pool must be declared before factory, which takes its address and
// has to be destroyed first.
struct Fixture {
    std::string set;  // FileDescriptorSet
    gp::DescriptorPool pool;
    gp::DynamicMessageFactory factory{&pool};
    const gp::Descriptor* player = nullptr;
    // Left empty by the constructor. Prepare fills it, so it must run before a benchmark parses
    // these bytes.
    std::string bytes;

    Fixture() {
        std::string dir = std::string(VANDRA_SOURCE_DIR) + "/bench";
        std::string out = std::string(VANDRA_BINARY_DIR) + "/bench/pb_bench.pb";
        // The schema is compiled at run time, so protoc must be on the PATH and the output folder
        // must exist. Without --include_imports the set holds just the named file, so a schema
        // with imports would need that flag for BuildFile to resolve them.
        std::string cmd = "protoc -I " + dir + " -o " + out + " pb_bench.proto";
        if (std::system(cmd.c_str()) != 0) std::abort();
        std::ifstream in(out, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        set = ss.str();
        gp::FileDescriptorSet fds;
        fds.ParseFromString(set);
        for (const auto& f : fds.file()) pool.BuildFile(f);
        // Gives null when the pool has no such message, and the GetPrototype calls below rely on a
        // real descriptor.
        player = pool.FindMessageTypeByName("bench.Player");
    }
};

Fixture& F() {
    // Built on first use and never deleted, so no destructor runs at exit while something may
    // still use the pool.
    static Fixture* f = new Fixture();
    return *f;
}

void Check(lua_State* L, int rc) {
    // Lua leaves the error message on top of the stack. Aborting keeps a broken setup from
    // producing figures.
    if (rc != 0) {
        std::fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
        std::abort();
    }
}

// A host with pb loaded, the message table in global MSG and its bytes in BYTES.
void Prepare(vandra::script::Host& host) {
    lua_State* L = host.L();
    // Pushed with its length, because a serialised descriptor set can contain zero bytes.
    lua_pushlstring(L, F().set.data(), F().set.size());
    lua_setglobal(L, "SCHEMA");
    Check(L, luaL_dostring(L, "pb = require 'pb' assert(pb.load(SCHEMA))"));
    // Loaded and called in two steps, so that the single table it returns is left on the stack for
    // lua_setglobal.
    Check(L, luaL_loadstring(L, kMessage));
    Check(L, lua_pcall(L, 0, 1, 0));
    lua_setglobal(L, "MSG");
    Check(L, luaL_dostring(L, "BYTES = pb.encode('bench.Player', MSG)"));
    lua_getglobal(L, "BYTES");
    size_t n = 0;
    const char* s = lua_tolstring(L, -1, &n);
    // The bytes are copied out of Lua because the host goes away with its benchmark while the
    // fixture stays.
    F().bytes.assign(s, n);
    lua_pop(L, 1);
}

void BM_PbDecode(benchmark::State& state) {
    vandra::script::Host host;
    Prepare(host);
    lua_State* L = host.L();
    lua_getglobal(L, "pb");
    lua_getfield(L, -1, "decode");
    // luaL_ref pops the function and keeps it in the registry, so the loop fetches it by number
    // without looking up pb and decode by name. The pop after it removes the pb table.
    int fn = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pop(L, 1);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
        lua_pushliteral(L, "bench.Player");
        lua_getglobal(L, "BYTES");
        // An unprotected call: a Lua error here ends in the panic handler and not in a skipped
        // benchmark.
        lua_call(L, 2, 1);
        lua_pop(L, 1);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes"] = static_cast<double>(F().bytes.size());
}

void BM_PbEncode(benchmark::State& state) {
    vandra::script::Host host;
    Prepare(host);
    lua_State* L = host.L();
    lua_getglobal(L, "pb");
    lua_getfield(L, -1, "encode");
    int fn = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pop(L, 1);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
        lua_pushliteral(L, "bench.Player");
        // The global lookup is inside the timed loop, as it is for BYTES in the decode benchmark.
        lua_getglobal(L, "MSG");
        lua_call(L, 2, 1);
        lua_pop(L, 1);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_LibParse(benchmark::State& state) {
    vandra::script::Host host;
    // No Lua runs in the loop below. The host is needed to have pb.encode produce F().bytes, so
    // this benchmark also works when it is run alone.
    Prepare(host);
    // The factory keeps the prototype, while New() hands over a message that the caller must
    // delete.
    std::unique_ptr<gp::Message> m(F().factory.GetPrototype(F().player)->New());
    for (auto _ : state) {
        // ParseFromString clears the message first, so one object serves all passes and can reuse
        // the memory of the last.
        m->ParseFromString(F().bytes);
        benchmark::DoNotOptimize(m.get());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_LibSerialize(benchmark::State& state) {
    vandra::script::Host host;
    Prepare(host);
    std::unique_ptr<gp::Message> m(F().factory.GetPrototype(F().player)->New());
    // Parsed once before the loop, so only the serialising is timed.
    m->ParseFromString(F().bytes);
    std::string out;
    for (auto _ : state) {
        // clear() keeps the string's capacity in practice, so later passes need not allocate it
        // again.
        out.clear();
        m->SerializeToString(&out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}

// ---- the alternative: the library parses, reflection builds the Lua table

void PushMessage(lua_State* L, const gp::Message& m);

// Pushes exactly one value, which the callers' stack offsets depend on. i is used for repeated
// fields only. Nested messages go back through PushMessage, so the recursion is as deep as the
// message.
void PushValue(lua_State* L, const gp::Message& m, const gp::FieldDescriptor* f, int i) {
    const gp::Reflection* r = m.GetReflection();
    bool rep = f->is_repeated();
    switch (f->cpp_type()) {
        case gp::FieldDescriptor::CPPTYPE_INT32:
            lua_pushnumber(L, rep ? r->GetRepeatedInt32(m, f, i) : r->GetInt32(m, f));
            break;
        case gp::FieldDescriptor::CPPTYPE_INT64:
            // Lua numbers are doubles here, so 64-bit values are exact only up to 2^53.
            lua_pushnumber(L, static_cast<double>(rep ? r->GetRepeatedInt64(m, f, i) : r->GetInt64(m, f)));
            break;
        case gp::FieldDescriptor::CPPTYPE_UINT64:
            lua_pushnumber(L, static_cast<double>(rep ? r->GetRepeatedUInt64(m, f, i) : r->GetUInt64(m, f)));
            break;
        case gp::FieldDescriptor::CPPTYPE_FLOAT:
            lua_pushnumber(L, rep ? r->GetRepeatedFloat(m, f, i) : r->GetFloat(m, f));
            break;
        case gp::FieldDescriptor::CPPTYPE_DOUBLE:
            lua_pushnumber(L, rep ? r->GetRepeatedDouble(m, f, i) : r->GetDouble(m, f));
            break;
        case gp::FieldDescriptor::CPPTYPE_BOOL:
            lua_pushboolean(L, rep ? r->GetRepeatedBool(m, f, i) : r->GetBool(m, f));
            break;
        case gp::FieldDescriptor::CPPTYPE_STRING: {
            // The reference may point to the field's own storage or to scratch, so scratch has to
            // outlive s. lua_pushlstring copies the text before both go out of scope.
            std::string scratch;
            const std::string& s =
                rep ? r->GetRepeatedStringReference(m, f, i, &scratch) : r->GetStringReference(m, f, &scratch);
            lua_pushlstring(L, s.data(), s.size());
            break;
        }
        case gp::FieldDescriptor::CPPTYPE_MESSAGE:
            PushMessage(L, rep ? r->GetRepeatedMessage(m, f, i) : r->GetMessage(m, f));
            break;
        // Types without a case, such as enums, still push one value. Storing nil leaves the key
        // absent from the table.
        default: lua_pushnil(L);
    }
}

void PushMessage(lua_State* L, const gp::Message& m) {
    lua_newtable(L);
    std::vector<const gp::FieldDescriptor*> fields;
    // Lists only the fields that are set and the repeated ones that are not empty, so the others
    // have no key in the Lua table.
    m.GetReflection()->ListFields(m, &fields);
    for (const auto* f : fields) {
        lua_pushstring(L, f->name().c_str());
        if (f->is_repeated()) {
            lua_newtable(L);
            int n = m.GetReflection()->FieldSize(m, f);
            for (int i = 0; i < n; ++i) {
                PushValue(L, m, f, i);
                // Lua arrays start at 1, so element 0 goes to index 1. The call pops the value and
                // leaves the array on top.
                lua_rawseti(L, -2, i + 1);
            }
        } else {
            PushValue(L, m, f, 0);
        }
        // The stack holds table, key and value, which puts the table at -3. Key and value are
        // popped, ready for the next field.
        lua_rawset(L, -3);
    }
}

void BM_LibParseIntoLua(benchmark::State& state) {
    vandra::script::Host host;
    Prepare(host);
    lua_State* L = host.L();
    std::unique_ptr<gp::Message> m(F().factory.GetPrototype(F().player)->New());
    for (auto _ : state) {
        m->ParseFromString(F().bytes);
        // The table is built anew on each pass and dropped by the pop, so its garbage collection
        // is part of the cost.
        PushMessage(L, *m);
        lua_pop(L, 1);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_LibParse);
BENCHMARK(BM_PbDecode);
BENCHMARK(BM_LibParseIntoLua);
BENCHMARK(BM_LibSerialize);
BENCHMARK(BM_PbEncode);

}  // namespace

int main(int argc, char** argv) {
    benchsupport::RatioReporter reporter(/*cpuTime=*/true);
    benchsupport::RunAll(argc, argv, reporter);
    // The size is the one left by the last Prepare. If a filter ran no benchmark, F() is first
    // built here and the size is 0.
    std::printf("message of %zu bytes\n", F().bytes.size());
    reporter.PrintRatio("BM_PbDecode", "BM_LibParse",
                        "pb.decode / libprotobuf parse into a dynamic message (target: at most 2x)");
    reporter.PrintRatio("BM_LibParseIntoLua", "BM_LibParse",
                        "libprotobuf parse + reflection into a Lua table / parse alone");
    reporter.PrintRatio("BM_PbEncode", "BM_LibSerialize",
                        "pb.encode / libprotobuf serialise of a dynamic message (target: at most 2x)");
    benchmark::Shutdown();
    return 0;
}
