#pragma once
// The sproto wire format without Lua: schemas (read from their binary form, itself a
// message of the meta-schema), a cursor over the fields of one encoded struct, and
// 0-packing.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vandra::script::modules::sproto {

enum Kind : std::uint8_t { kInteger = 0, kBoolean = 1, kString = 2, kDouble = 3, kStruct = 4 };

struct Type;

struct Field {
    std::string name;
    int tag = 0;
    Kind kind = kInteger;
    bool array = false;
    int extra = 0;       // fixed-point precision of an integer; 1 for a binary string
    int keyTag = -1;     // arrays of structs: the main index field, making the array a map
    bool map = false;    // arrays of two-field structs read as key -> value
    int typeIndex = -1;  // struct fields
    const Type* st = nullptr;
    std::int64_t scale = 1;  // 10^extra for fixed-point integers
};

struct Type {
    std::string name;
    std::vector<Field> fields;  // ascending tags
    const Field* FindTag(int tag) const;
    const Field* FindName(std::string_view name) const;
};

struct Protocol {
    std::string name;
    int tag = 0;
    const Type* request = nullptr;
    const Type* response = nullptr;
    bool confirm = false;  // a response that is confirmed empty
};

struct Schema {
    std::vector<std::unique_ptr<Type>> types;
    std::vector<Protocol> protocols;
    const Type* FindType(std::string_view name) const;
    const Protocol* FindProtocol(std::string_view name) const;
    const Protocol* FindProtocol(int tag) const;
    std::string Dump() const;
};

// Nullptr when the binary is not a well-formed schema.
std::unique_ptr<Schema> ParseSchema(std::string_view bin);

// One field of an encoded struct: an inline value, or a data-part entry.
struct Slot {
    int tag = 0;
    bool inlined = false;
    std::uint32_t value = 0;
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
};

// Walks the fields of the struct at [p, p + n). Every count and length is checked against
// the bytes there; a malformed struct makes Next return false with failed() set.
class StructCursor {
public:
    StructCursor(const std::uint8_t* p, std::size_t n);
    bool Next(Slot& slot);
    bool failed() const { return failed_; }
    // Bytes of the struct, once Next has returned false without failing.
    std::size_t used() const { return static_cast<std::size_t>(data_ - begin_); }

private:
    const std::uint8_t* begin_;
    const std::uint8_t* end_;
    const std::uint8_t* words_ = nullptr;
    const std::uint8_t* data_ = nullptr;
    std::uint32_t count_ = 0, index_ = 0;
    int tag_ = 0;
    bool failed_ = false;
};

std::string Pack(std::string_view in);
// False when the stream is cut short.
bool Unpack(std::string_view in, std::string& out);

inline std::uint32_t ReadLE32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline std::uint64_t ReadLE64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(ReadLE32(p)) | static_cast<std::uint64_t>(ReadLE32(p + 4)) << 32;
}

}  // namespace vandra::script::modules::sproto
