#pragma once
// The message types `pb` knows: read from binary FileDescriptorSets (what `protoc -o`
// writes) with libprotobuf, and kept in a compact form the codec walks directly.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vandra::script::modules::pbmod {

// Field types, numbered as in descriptor.proto.
enum FieldType : std::uint8_t {
    kDouble = 1,
    kFloat = 2,
    kInt64 = 3,
    kUInt64 = 4,
    kInt32 = 5,
    kFixed64 = 6,
    kFixed32 = 7,
    kBool = 8,
    kString = 9,
    kGroup = 10,
    kMessage = 11,
    kBytes = 12,
    kUInt32 = 13,
    kEnum = 14,
    kSFixed32 = 15,
    kSFixed64 = 16,
    kSInt32 = 17,
    kSInt64 = 18,
};
enum Label : std::uint8_t { kOptional = 1, kRequired = 2, kRepeated = 3 };

const char* FieldTypeName(FieldType t);
// The wire type a field of this type is written with (packed arrays aside).
int WireTypeOf(FieldType t);
bool IsScalar(FieldType t);  // packable: numbers, bools and enums
bool Is64Bit(FieldType t);

struct Type;

struct Field {
    std::string name;
    std::uint32_t number = 0;
    FieldType type = kInt32;
    Label label = kOptional;
    bool packed = false;    // written packed on encode
    bool presence = false;  // a set value is written even at its zero value
    int oneof = -1;
    std::string typeName;  // ".pkg.Msg" for messages and enums
    Type* ref = nullptr;   // resolved typeName; null while the type is missing
    bool hasDefault = false;
    std::string defaultText;  // as descriptor.proto holds it
};

struct EnumValue {
    std::string name;
    std::int32_t number;
};

struct Type {
    enum Kind { kMessageKind, kEnumKind, kMapKind };
    std::string name;      // full name with the leading "."
    std::string basename;  // last part
    Kind kind = kMessageKind;
    bool proto3 = false;
    std::vector<Field> fields;         // in declaration order
    std::vector<std::uint32_t> order;  // field indexes by ascending number (encode order)
    std::vector<std::string> oneofs;
    std::vector<EnumValue> values;
    std::unordered_map<std::string, std::size_t> byName;
    std::vector<int> byNumberDense;  // number -> field index + 1, for small numbers
    std::unordered_map<std::uint32_t, std::size_t> byNumber;
    std::unordered_map<std::string, std::int32_t> valueByName;
    std::unordered_map<std::int32_t, std::size_t> valueByNumber;  // first name of a number
    // Script-side state kept with the type (registry references of the host's Lua state).
    int hook = -2;  // LUA_NOREF
    int defaults = -2;

    const Field* FieldByNumber(std::uint32_t n) const {
        if (n < byNumberDense.size()) {
            int i = byNumberDense[n];
            return i ? &fields[i - 1] : nullptr;
        }
        auto it = byNumber.find(n);
        return it == byNumber.end() ? nullptr : &fields[it->second];
    }
    const Field* FieldByName(std::string_view n) const {
        auto it = byName.find(std::string(n));
        return it == byName.end() ? nullptr : &fields[it->second];
    }
    const EnumValue* ValueByNumber(std::int32_t n) const {
        auto it = valueByNumber.find(n);
        return it == valueByNumber.end() ? nullptr : &values[it->second];
    }
};

class Schema {
public:
    // Loads a FileDescriptorSet. On failure returns false with `pos` at the file entry that
    // failed; types of the entries before it stay loaded. On success `pos` is the size.
    bool Load(std::string_view data, std::size_t& pos);
    // Accepts ".pkg.Msg" and "pkg.Msg".
    Type* Find(std::string_view name) const;
    // Types are replaced or removed only here; `released` gets the removed ones so their
    // script-side references can be dropped.
    void Clear(std::vector<std::unique_ptr<Type>>& released);
    bool Remove(std::string_view name, std::vector<std::unique_ptr<Type>>& released);
    const std::map<std::string, std::unique_ptr<Type>>& types() const { return types_; }

private:
    void Add(std::unique_ptr<Type> t, std::vector<std::unique_ptr<Type>>& replaced);
    void Resolve();

    std::map<std::string, std::unique_ptr<Type>> types_;
};

}  // namespace vandra::script::modules::pbmod
