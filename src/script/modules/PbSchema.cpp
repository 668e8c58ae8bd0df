#include "script/modules/PbSchema.h"

#include <algorithm>

#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/stubs/logging.h>

namespace vandra::script::modules::pbmod {

namespace gp = google::protobuf;

const char* FieldTypeName(FieldType t) {
    static const char* const names[] = {"",        "double",   "float",    "int64",  "uint64",  "int32", "fixed64",
                                        "fixed32", "bool",     "string",   "group",  "message", "bytes", "uint32",
                                        "enum",    "sfixed32", "sfixed64", "sint32", "sint64"};
    return t >= 1 && t <= 18 ? names[t] : "unknown";
}

int WireTypeOf(FieldType t) {
    switch (t) {
        case kDouble:
        case kFixed64:
        case kSFixed64: return 1;
        case kFloat:
        case kFixed32:
        case kSFixed32: return 5;
        case kString:
        case kBytes:
        case kMessage: return 2;
        case kGroup: return 3;
        default: return 0;
    }
}

bool IsScalar(FieldType t) { return t != kString && t != kBytes && t != kMessage && t != kGroup; }

bool Is64Bit(FieldType t) { return t == kInt64 || t == kUInt64 || t == kFixed64 || t == kSFixed64 || t == kSInt64; }

namespace {

// Collects seven bits per byte, lowest group first: AC 02 gives 44 + (2 << 7) = 300. p has moved
// even when the read fails, so Load keeps its own start offset.
bool ReadVarint(std::string_view d, std::size_t& p, std::uint64_t& v) {
    v = 0;
    for (int shift = 0; shift < 64 && p < d.size(); shift += 7) {
        std::uint8_t b = static_cast<std::uint8_t>(d[p++]);
        v |= std::uint64_t(b & 0x7f) << shift;
        if (!(b & 0x80)) return true;
    }
    // Reached when the input ends inside a number, or when a tenth byte still has its continuation
    // bit set.
    return false;
}

// An empty scope still gives the leading dot that the keys of types_ need: "" and "Msg" make
// ".Msg".
std::string Join(const std::string& scope, const std::string& name) { return scope + "." + name; }

std::unique_ptr<Type> MakeEnum(const gp::EnumDescriptorProto& e, const std::string& scope) {
    auto t = std::make_unique<Type>();
    t->kind = Type::kEnumKind;
    t->name = Join(scope, e.name());
    t->basename = e.name();
    for (const auto& v : e.value()) {
        t->values.push_back({v.name(), v.number()});
        t->valueByName.emplace(v.name(), v.number());
        t->valueByNumber.emplace(v.number(), t->values.size() - 1);
    }
    return t;
}

struct Collector {
    bool proto3 = false;
    std::vector<std::unique_ptr<Type>> out;

    void Message(const gp::DescriptorProto& m, const std::string& scope) {
        auto t = std::make_unique<Type>();
        t->name = Join(scope, m.name());
        t->basename = m.name();
        t->proto3 = proto3;
        t->kind = m.options().map_entry() ? Type::kMapKind : Type::kMessageKind;
        for (const auto& o : m.oneof_decl()) t->oneofs.push_back(o.name());
        for (const auto& f : m.field()) {
            Field x;
            x.name = f.name();
            x.number = static_cast<std::uint32_t>(f.number());
            x.type = static_cast<FieldType>(f.type());
            x.label = static_cast<Label>(f.label());
            x.typeName = f.type_name();
            if (!x.typeName.empty() && x.typeName[0] != '.') x.typeName = "." + x.typeName;
            x.oneof = f.has_oneof_index() ? f.oneof_index() : -1;
            x.hasDefault = f.has_default_value();
            x.defaultText = f.default_value();
            bool repeated = x.label == kRepeated;
            if (repeated && IsScalar(x.type)) x.packed = f.options().has_packed() ? f.options().packed() : proto3;
            if (!repeated)
                x.presence = !proto3 || x.type == kMessage || x.type == kGroup || x.oneof >= 0 || f.proto3_optional();
            t->fields.push_back(std::move(x));
        }
        for (std::size_t i = 0; i < t->fields.size(); ++i) {
            const Field& f = t->fields[i];
            t->byName.emplace(f.name, i);
            if (f.number < 64) {
                if (t->byNumberDense.size() <= f.number) t->byNumberDense.resize(f.number + 1, 0);
                t->byNumberDense[f.number] = static_cast<int>(i + 1);
            } else {
                t->byNumber.emplace(f.number, i);
            }
            t->order.push_back(static_cast<std::uint32_t>(i));
        }
        std::stable_sort(t->order.begin(), t->order.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return t->fields[a].number < t->fields[b].number; });
        std::string self = t->name;
        out.push_back(std::move(t));
        for (const auto& n : m.nested_type()) Message(n, self);
        for (const auto& e : m.enum_type()) out.push_back(MakeEnum(e, self));
    }

    void File(const gp::FileDescriptorProto& f) {
        // Must be set before the messages are walked, as Message reads it for packing and
        // presence.
        proto3 = f.syntax() == "proto3";
        std::string scope = f.package().empty() ? "" : "." + f.package();
        for (const auto& m : f.message_type()) Message(m, scope);
        for (const auto& e : f.enum_type()) out.push_back(MakeEnum(e, scope));
    }
};

}  // namespace

namespace {

// Schemas come from scripts: a bad one is the script's false result, not a line on stderr.
void QuietLog(gp::LogLevel, const char*, int, const std::string&) {}

}  // namespace

bool Schema::Load(std::string_view data, std::size_t& pos) {
    static const bool quiet = (gp::SetLogHandler(&QuietLog), true);
    (void)quiet;
    std::size_t p = 0;
    std::vector<std::unique_ptr<Type>> replaced;
    bool ok = true;
    while (p < data.size()) {
        std::size_t start = p;
        std::uint64_t key = 0, len = 0;
        if (!ReadVarint(data, p, key)) {
            pos = start;
            ok = false;
            break;
        }
        if (key != ((1 << 3) | 2)) {
            pos = start;
            ok = false;
            break;
        }  // only `file` entries
        if (!ReadVarint(data, p, len) || len > data.size() - p) {
            pos = start;
            ok = false;
            break;
        }
        gp::FileDescriptorProto file;
        if (!file.ParseFromArray(data.data() + p, static_cast<int>(len))) {
            pos = start;
            ok = false;
            break;
        }
        p += len;
        Collector c;
        c.File(file);
        for (auto& t : c.out) Add(std::move(t), replaced);
    }
    if (ok) pos = data.size();
    Resolve();
    return ok;
}

void Schema::Add(std::unique_ptr<Type> t, std::vector<std::unique_ptr<Type>>& replaced) {
    auto& slot = types_[t->name];
    if (slot) {
        // A type loaded again keeps what the scripts attached to it.
        t->hook = slot->hook;
        t->defaults = slot->defaults;
        replaced.push_back(std::move(slot));
    }
    slot = std::move(t);
}

void Schema::Resolve() {
    // Goes over all types, not just new ones: a type loaded now can fill a ref that an earlier
    // load left null.
    for (auto& [name, t] : types_)
        for (auto& f : t->fields) {
            if (f.typeName.empty()) continue;
            auto it = types_.find(f.typeName);
            f.ref = it == types_.end() ? nullptr : it->second.get();
        }
}

Type* Schema::Find(std::string_view name) const {
    std::string key;
    if (name.empty() || name[0] != '.') {
        key.reserve(name.size() + 1);
        key.push_back('.');
    }
    key.append(name);
    auto it = types_.find(key);
    return it == types_.end() ? nullptr : it->second.get();
}

void Schema::Clear(std::vector<std::unique_ptr<Type>>& released) {
    // No Resolve is needed, as no type stays behind. Refs among the released types still point at
    // each other, so they hold only while `released` keeps them.
    for (auto& [name, t] : types_) released.push_back(std::move(t));
    types_.clear();
}

bool Schema::Remove(std::string_view name, std::vector<std::unique_ptr<Type>>& released) {
    Type* t = Find(name);
    if (!t) return false;
    // Searched again by t->name, because the name passed in may lack the leading dot.
    auto it = types_.find(t->name);
    released.push_back(std::move(it->second));
    types_.erase(it);
    // Sets the refs that pointed at the removed type to null; the object itself lives on in
    // `released`.
    Resolve();
    return true;
}

}  // namespace vandra::script::modules::pbmod
