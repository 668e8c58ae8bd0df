#include "script/modules/SprotoSchema.h"

#include <algorithm>
#include <cstring>

namespace vandra::script::modules::sproto {

// Binary search, so it relies on the ascending tag order that ParseSchema sets up by sorting. With
// tags 0, 3 and 7, a search for 5 lands on 7 and the equality test turns it into null.
const Field* Type::FindTag(int tag) const {
    auto it = std::lower_bound(fields.begin(), fields.end(), tag, [](const Field& f, int t) { return f.tag < t; });
    return it != fields.end() && it->tag == tag ? &*it : nullptr;
}

// A linear scan, because fields are ordered by tag, not name. ParseSchema does not compare names,
// so the lowest tag wins if two fields share one.
const Field* Type::FindName(std::string_view n) const {
    for (const Field& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const Type* Schema::FindType(std::string_view name) const {
    for (const auto& t : types)
        if (t->name == name) return t.get();
    return nullptr;
}

const Protocol* Schema::FindProtocol(std::string_view name) const {
    for (const Protocol& p : protocols)
        if (p.name == name) return &p;
    return nullptr;
}

const Protocol* Schema::FindProtocol(int tag) const {
    for (const Protocol& p : protocols)
        if (p.tag == tag) return &p;
    return nullptr;
}

std::string Schema::Dump() const {
    static const char* const kinds[] = {"integer", "boolean", "string", "double"};
    std::string out = "=== " + std::to_string(types.size()) + " types ===\n";
    for (const auto& t : types) {
        out += t->name + "\n";
        for (const Field& f : t->fields) {
            out += "\t" + f.name + " (" + std::to_string(f.tag) + ") " + (f.array ? "*" : "");
            if (f.kind == kStruct)
                out += f.st ? f.st->name : "?";
            else if (f.kind == kString && f.extra == 1)
                out += "binary";
            else
                out += kinds[f.kind];
            if (f.kind == kInteger && f.extra > 0) out += "(" + std::to_string(f.extra) + ")";
            if (f.keyTag >= 0) out += " key[" + std::to_string(f.keyTag) + "]";
            if (f.map) out += " map";
            out += "\n";
        }
    }
    out += "=== " + std::to_string(protocols.size()) + " protocols ===\n";
    for (const Protocol& p : protocols) {
        out += "\t" + p.name + " (" + std::to_string(p.tag) + ")";
        if (p.request) out += " request:" + p.request->name;
        if (p.response)
            out += " response:" + p.response->name;
        else if (p.confirm)
            out += " response nil";
        out += "\n";
    }
    return out;
}

// ------------------------------------------------------------------ cursor

StructCursor::StructCursor(const std::uint8_t* p, std::size_t n) : begin_(p), end_(p + n) {
    if (n < 2) {
        failed_ = true;
        return;
    }
    // A little-endian 16-bit count comes first, then that many 16-bit words, then the data part.
    // With a count of 3, the words take bytes 2 to 7 and data starts at byte 8.
    count_ = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
    // On failure words_ and data_ stay null, which is why Next tests failed_ before touching
    // either.
    if (n - 2 < static_cast<std::size_t>(count_) * 2) {
        failed_ = true;
        return;
    }
    words_ = p + 2;
    data_ = words_ + count_ * 2;
}

bool StructCursor::Next(Slot& slot) {
    if (failed_) return false;
    while (index_ < count_) {
        std::uint32_t w =
            static_cast<std::uint32_t>(words_[index_ * 2]) | static_cast<std::uint32_t>(words_[index_ * 2 + 1]) << 8;
        ++index_;
        if (w & 1) {
            tag_ += static_cast<int>((w + 1) / 2);
            continue;
        }
        slot.tag = tag_++;
        if (w == 0) {
            if (end_ - data_ < 4 || static_cast<std::size_t>(end_ - data_ - 4) < ReadLE32(data_)) {
                failed_ = true;
                return false;
            }
            std::uint32_t size = ReadLE32(data_);
            slot.inlined = false;
            slot.data = data_ + 4;
            slot.size = size;
            data_ += 4 + static_cast<std::size_t>(size);
        } else {
            slot.inlined = true;
            slot.value = w / 2 - 1;
        }
        return true;
    }
    return false;
}

// ------------------------------------------------------------------ schema

namespace {

// Negative numbers and those above 32766 do not fit inline and come as 4 or 8 data bytes. The
// 4-byte form goes through int32_t to keep its sign: ff ff ff ff becomes -1, not 4294967295.
bool SlotInteger(const Slot& s, std::int64_t& v) {
    if (s.inlined) {
        v = s.value;
        return true;
    }
    if (s.size == 4) {
        v = static_cast<std::int32_t>(ReadLE32(s.data));
        return true;
    }
    if (s.size == 8) {
        v = static_cast<std::int64_t>(ReadLE64(s.data));
        return true;
    }
    return false;
}

bool SlotString(const Slot& s, std::string& v) {
    if (s.inlined) return false;
    v.assign(reinterpret_cast<const char*>(s.data), s.size);
    return true;
}

// Calls `each(p, n)` for every element of a struct array; false when malformed.
template <class F>
bool EachStruct(const Slot& s, F&& each) {
    if (s.inlined) return false;
    const std::uint8_t* p = s.data;
    const std::uint8_t* end = s.data + s.size;
    while (p < end) {
        if (end - p < 4) return false;
        std::uint32_t n = ReadLE32(p);
        if (static_cast<std::size_t>(end - p - 4) < n) return false;
        // A false from the callback ends the walk and becomes the result, so one bad element
        // rejects the whole array. An empty array succeeds without a call.
        if (!each(p + 4, n)) return false;
        p += 4 + static_cast<std::size_t>(n);
    }
    return true;
}

// A field as read, before its type is settled. -1 stands for absent, and `type` stays a number
// because it may refer to a type listed further on.
struct RawField {
    Field f;
    std::int64_t buildin = -1, type = -1;
};

bool ReadField(const std::uint8_t* p, std::size_t n, RawField& out) {
    StructCursor c(p, n);
    Slot s;
    bool hasTag = false;
    while (c.Next(s)) {
        std::int64_t v = 0;
        switch (s.tag) {
            case 0:
                if (!SlotString(s, out.f.name)) return false;
                break;
            case 1:
                if (!SlotInteger(s, out.buildin)) return false;
                break;
            case 2:
                if (!SlotInteger(s, out.type)) return false;
                break;
            case 3:
                if (!SlotInteger(s, v) || v < 0 || v > 0xffff) return false;
                out.f.tag = static_cast<int>(v);
                hasTag = true;
                break;
            case 4:
                if (!s.inlined) return false;
                out.f.array = s.value != 0;
                break;
            case 5:
                if (!SlotInteger(s, v) || v < 0 || v > 0xffff) return false;
                out.f.keyTag = static_cast<int>(v);
                break;
            case 6:
                if (!s.inlined) return false;
                out.f.map = s.value != 0;
                break;
            default: break;
        }
    }
    return !c.failed() && hasTag && !out.f.name.empty();
}

}  // namespace

std::unique_ptr<Schema> ParseSchema(std::string_view bin) {
    auto schema = std::make_unique<Schema>();
    const auto* p = reinterpret_cast<const std::uint8_t*>(bin.data());
    StructCursor group(p, bin.size());
    Slot s;
    std::vector<std::vector<RawField>> raw;
    struct RawProtocol {
        Protocol p;
        std::int64_t request = -1, response = -1;
        bool hasTag = false;
    };
    std::vector<RawProtocol> rawProtocols;
    while (group.Next(s)) {
        if (s.tag == 0) {
            bool ok = EachStruct(s, [&](const std::uint8_t* q, std::size_t n) {
                auto t = std::make_unique<Type>();
                std::vector<RawField> fields;
                StructCursor c(q, n);
                Slot ts;
                while (c.Next(ts)) {
                    if (ts.tag == 0 && !SlotString(ts, t->name)) return false;
                    if (ts.tag == 1 && !EachStruct(ts, [&](const std::uint8_t* r, std::size_t m) {
                            fields.emplace_back();
                            return ReadField(r, m, fields.back());
                        }))
                        return false;
                }
                if (c.failed() || t->name.empty()) return false;
                schema->types.push_back(std::move(t));
                raw.push_back(std::move(fields));
                return true;
            });
            if (!ok) return nullptr;
        } else if (s.tag == 1) {
            bool ok = EachStruct(s, [&](const std::uint8_t* q, std::size_t n) {
                RawProtocol rp;
                StructCursor c(q, n);
                Slot ps;
                std::int64_t v = 0;
                while (c.Next(ps)) {
                    switch (ps.tag) {
                        case 0:
                            if (!SlotString(ps, rp.p.name)) return false;
                            break;
                        case 1:
                            if (!SlotInteger(ps, v) || v < 0 || v > INT32_MAX) return false;
                            rp.p.tag = static_cast<int>(v);
                            rp.hasTag = true;
                            break;
                        case 2:
                            if (!SlotInteger(ps, rp.request)) return false;
                            break;
                        case 3:
                            if (!SlotInteger(ps, rp.response)) return false;
                            break;
                        case 4:
                            if (!ps.inlined) return false;
                            rp.p.confirm = ps.value != 0;
                            break;
                        default: break;
                    }
                }
                if (c.failed() || !rp.hasTag || rp.p.name.empty()) return false;
                rawProtocols.push_back(std::move(rp));
                return true;
            });
            if (!ok) return nullptr;
        }
    }
    if (group.failed()) return nullptr;

    const auto typeCount = static_cast<std::int64_t>(schema->types.size());
    for (std::size_t i = 0; i < schema->types.size(); ++i) {
        Type& t = *schema->types[i];
        for (RawField& r : raw[i]) {
            Field f = std::move(r.f);
            if (r.buildin >= 0) {
                if (r.buildin > kDouble) return nullptr;
                f.kind = static_cast<Kind>(r.buildin);
                f.extra = r.type > 0 ? static_cast<int>(std::min<std::int64_t>(r.type, 64)) : 0;
                if (f.kind == kInteger && f.extra > 0) {
                    if (f.extra > 18) return nullptr;
                    for (int k = 0; k < f.extra; ++k) f.scale *= 10;
                }
            } else {
                if (r.type < 0 || r.type >= typeCount) return nullptr;
                f.kind = kStruct;
                f.typeIndex = static_cast<int>(r.type);
                f.st = schema->types[static_cast<std::size_t>(r.type)].get();
            }
            if ((f.keyTag >= 0 || f.map) && (!f.array || f.kind != kStruct)) return nullptr;
            t.fields.push_back(std::move(f));
        }
        std::sort(t.fields.begin(), t.fields.end(), [](const Field& a, const Field& b) { return a.tag < b.tag; });
        for (std::size_t k = 1; k < t.fields.size(); ++k)
            if (t.fields[k].tag == t.fields[k - 1].tag) return nullptr;
    }
    // Keys name a basic field of the element type; a map's element has exactly two fields.
    for (auto& t : schema->types)
        for (Field& f : t->fields) {
            if (f.map) {
                if (f.st->fields.size() != 2) return nullptr;
                if (f.keyTag < 0) f.keyTag = f.st->fields[0].tag;
            }
            if (f.keyTag >= 0) {
                const Field* k = f.st->FindTag(f.keyTag);
                if (!k || k->array || k->kind == kStruct) return nullptr;
            }
        }
    for (RawProtocol& rp : rawProtocols) {
        if (rp.request >= typeCount || rp.response >= typeCount) return nullptr;
        if (rp.request >= 0) rp.p.request = schema->types[static_cast<std::size_t>(rp.request)].get();
        if (rp.response >= 0) rp.p.response = schema->types[static_cast<std::size_t>(rp.response)].get();
        schema->protocols.push_back(rp.p);
    }
    return schema;
}

// ------------------------------------------------------------------ 0-packing

std::string Pack(std::string_view in) {
    // Each group of 8 bytes becomes a mask with bit i set for a nonzero byte i, followed by just
    // those bytes. The group 05 00 00 07 00 00 00 00 becomes 09 05 07, and a group of zeros a
    // single 00. A short last group is padded with zeros.
    std::string out;
    const std::size_t groups = (in.size() + 7) / 8;
    out.reserve(in.size() + groups + 2);
    auto group = [&](std::size_t g, std::uint8_t* b) {
        std::memset(b, 0, 8);
        std::size_t start = g * 8;
        std::memcpy(b, in.data() + start, std::min<std::size_t>(8, in.size() - start));
    };
    auto nonZero = [](const std::uint8_t* b) {
        int n = 0;
        for (int i = 0; i < 8; ++i) n += b[i] != 0;
        return n;
    };
    std::uint8_t b[8];
    for (std::size_t g = 0; g < groups;) {
        group(g, b);
        int nz = nonZero(b);
        if (nz == 8) {
            // A run of raw groups: while the next ones are (nearly) full, 0xff N and the bytes.
            std::size_t run = 1;
            std::uint8_t next[8];
            // A group with 7 nonzero bytes costs 8 bytes raw or masked, so it may join the run;
            // with 6 the mask form is shorter. The cap is 256 because a single byte stores run -
            // 1.
            while (g + run < groups && run < 256) {
                group(g + run, next);
                if (nonZero(next) < 7) break;
                ++run;
            }
            out.push_back(static_cast<char>(0xff));
            out.push_back(static_cast<char>(run - 1));
            for (std::size_t k = 0; k < run; ++k) {
                group(g + k, next);
                out.append(reinterpret_cast<const char*>(next), 8);
            }
            g += run;
            continue;
        }
        std::uint8_t tag = 0;
        char bytes[8];
        int n = 0;
        for (int i = 0; i < 8; ++i)
            if (b[i]) {
                tag |= static_cast<std::uint8_t>(1u << i);
                bytes[n++] = static_cast<char>(b[i]);
            }
        out.push_back(static_cast<char>(tag));
        out.append(bytes, static_cast<std::size_t>(n));
        ++g;
    }
    return out;
}

// Output comes in whole groups, so 5 packed bytes come back as 8 with zeros at the end, and the
// caller needs another source for the exact length. `in` must not view `out`, which is cleared
// before reading. On false, `out` keeps the groups decoded so far.
bool Unpack(std::string_view in, std::string& out) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(in.data());
    const auto* end = p + in.size();
    out.clear();
    out.reserve(in.size() * 2);
    while (p < end) {
        std::uint8_t tag = *p++;
        if (tag == 0xff) {
            if (p >= end) return false;
            // The count byte is one less than the number of groups: ff 01 is followed by 16 raw
            // bytes.
            std::size_t n = (static_cast<std::size_t>(*p++) + 1) * 8;
            if (static_cast<std::size_t>(end - p) < n) return false;
            out.append(reinterpret_cast<const char*>(p), n);
            p += n;
            continue;
        }
        char b[8];
        for (int i = 0; i < 8; ++i) {
            if (tag & (1u << i)) {
                if (p >= end) return false;
                b[i] = static_cast<char>(*p++);
            } else {
                b[i] = 0;
            }
        }
        out.append(b, 8);
    }
    return true;
}

}  // namespace vandra::script::modules::sproto
