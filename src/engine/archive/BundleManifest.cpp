/*
 * Makes bundle manifests, from JSON text or from a list of entries, and answers questions about
 * their hashes and dependencies. Both ways fill entries_, then call Index for the lookup by name
 * and then Check, in that order, since Check relies on index_. Parse keeps the dependency lists as
 * written, while Build works them out from the direct ones. The SHA-256 functions give hashes in
 * the same lowercase form that Check demands.
 */
#include "engine/archive/BundleManifest.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/archive/Asset.h"

namespace vandra::engine::archive {
namespace {

using nlohmann::json;

// Uppercase digits are refused, so a hash that passes has the form Hex gives and can be compared
// with it as plain text.
bool IsHash(const std::string& h) {
    if (h.size() != 64) return false;
    for (char c : h)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::string Hex(const unsigned char* d, unsigned n) {
    static const char* digits = "0123456789abcdef";
    std::string out(n * 2, '0');
    for (unsigned i = 0; i < n; ++i) {
        // High half first: 0xA3 splits into 10 and 3 and gives "a3".
        out[2 * i] = digits[d[i] >> 4];
        out[2 * i + 1] = digits[d[i] & 15];
    }
    return out;
}

class Digest {
public:
    Digest() : ctx_(EVP_MD_CTX_new()) {
        if (!ctx_ || EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr) != 1)
            throw std::runtime_error("SHA-256 unavailable");
    }
    ~Digest() { EVP_MD_CTX_free(ctx_); }
    void Update(const void* p, size_t n) { EVP_DigestUpdate(ctx_, p, n); }
    // Ends the digest: OpenSSL takes no further updates after this without a new init, so one
    // Digest serves one input.
    std::string Final() {
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned n = 0;
        EVP_DigestFinal_ex(ctx_, md, &n);
        return Hex(md, n);
    }

private:
    EVP_MD_CTX* ctx_;
};

std::vector<std::string> Strings(const json& j, const std::string& what) {
    if (!j.is_array()) throw BundleError(what + " must be an array of bundle names");
    std::vector<std::string> out;
    for (const json& s : j) {
        if (!s.is_string()) throw BundleError(what + " must be an array of bundle names");
        out.push_back(s.get<std::string>());
    }
    return out;
}

}  // namespace

std::string Sha256Hex(std::string_view bytes) {
    Digest d;
    d.Update(bytes.data(), bytes.size());
    return d.Final();
}

std::string Sha256HexOfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
    Digest d;
    std::vector<char> buf(1 << 16);
    // The last read usually falls short and sets the fail bit, yet gcount still tells what
    // arrived: 100000 bytes come as 65536 and 34464. An empty file adds nothing and gives the hash
    // of empty input.
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        d.Update(buf.data(), static_cast<size_t>(in.gcount()));
    }
    // The loop stops at the end of the file and on an I/O error alike; bad() tells the two apart,
    // so a file that broke off gets no hash.
    if (in.bad()) throw std::runtime_error("cannot read " + path);
    return d.Final();
}

void BundleManifest::Index() {
    names_.clear();
    index_.clear();
    for (size_t i = 0; i < entries_.size(); ++i) {
        names_.push_back(entries_[i].name);
        // emplace keeps the first entry of a repeated name, which leaves index_ smaller than
        // entries_. Check recognises duplicates by that difference.
        index_.emplace(entries_[i].name, i);
    }
}

void BundleManifest::Check(const std::string& origin) const {
    const std::string at = "bundle manifest " + origin + ": ";
    if (index_.size() != entries_.size()) {
        std::set<std::string> seen;
        for (const auto& e : entries_)
            if (!seen.insert(e.name).second) throw BundleError(at + "bundle " + e.name + " is listed twice");
    }
    for (const auto& e : entries_) {
        if (e.name.empty()) throw BundleError(at + "a bundle without a name");
        // Parse leaves the hash empty when it is absent or not a string, and such an entry is
        // refused here.
        if (!IsHash(e.hash)) throw BundleError(at + "bundle " + e.name + " has no SHA-256 content hash");
        // Unlisted names must be ruled out before the cycle search, which looks names up with
        // index_.at.
        for (const auto* list : {&e.dependencies, &e.direct})
            for (const auto& d : *list)
                if (!Contains(d))
                    throw BundleError(at + "bundle " + e.name + " depends on " + d +
                                      ", which the manifest does not list");
    }
    // A cycle through the dependencies (direct or listed as indirect).
    std::map<std::string, int> state;  // 1: on the path, 2: done
    std::vector<std::string> path;
    // Depth-first search: a name not met before reads as 0 from the map, and meeting a 1 means the
    // path has come back on itself. Finished bundles are not walked again, so a shared dependency
    // costs one visit.
    std::function<void(const Entry&)> visit = [&](const Entry& e) {
        state[e.name] = 1;
        path.push_back(e.name);
        for (const auto* list : {&e.direct, &e.dependencies})
            for (const auto& d : *list) {
                int s = state[d];
                if (s == 1) {
                    std::string cycle;
                    bool on = false;
                    // Copies the path from the repeated bundle on: with A, B, C on the path and C
                    // depending on B, the message says "B -> C -> B" and leaves A out.
                    for (const auto& p : path) {
                        if (p == d) on = true;
                        if (on) cycle += p + " -> ";
                    }
                    throw BundleError(at + "dependency cycle " + cycle + d);
                }
                if (s == 0) visit(entries_[index_.at(d)]);
            }
        path.pop_back();
        state[e.name] = 2;
    };
    for (const auto& e : entries_)
        if (state[e.name] == 0) visit(e);
}

std::shared_ptr<const BundleManifest> BundleManifest::Parse(std::string_view text, const std::string& origin) {
    json j = json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("bundles") || !j["bundles"].is_array())
        throw BundleError("bundle manifest " + origin + ": not a manifest (a JSON object with a \"bundles\" array)");
    auto m = std::make_shared<BundleManifest>();
    try {
        for (const json& b : j["bundles"]) {
            if (!b.is_object() || !b.contains("name") || !b["name"].is_string())
                throw BundleError("each bundle needs a string \"name\"");
            Entry e;
            e.name = b["name"].get<std::string>();
            if (b.contains("hash") && b["hash"].is_string()) e.hash = b["hash"].get<std::string>();
            if (b.contains("dependencies")) e.dependencies = Strings(b["dependencies"], e.name + " \"dependencies\"");
            if (b.contains("direct")) e.direct = Strings(b["direct"], e.name + " \"direct\"");
            m->entries_.push_back(std::move(e));
        }
    } catch (const BundleError& e) {
        // The messages thrown above lack the origin, so it is added here. Check runs outside this
        // try because its messages carry the origin already.
        throw BundleError("bundle manifest " + origin + ": " + e.what());
    }
    m->Index();
    m->Check(origin);
    return m;
}

std::shared_ptr<const BundleManifest> BundleManifest::Build(std::vector<Entry> entries) {
    auto m = std::make_shared<BundleManifest>();
    m->entries_ = std::move(entries);
    // Lists passed in by the caller are dropped, so old contents cannot mix with the order worked
    // out below.
    for (auto& e : m->entries_) e.dependencies.clear();
    m->Index();
    m->Check("(new)");  // unknown direct dependencies and cycles, before the lists are made
    // All dependencies in load order: a depth-first walk, each dependency after its own.
    for (auto& e : m->entries_) {
        std::set<std::string> seen;
        std::function<void(const Entry&)> walk = [&](const Entry& at) {
            for (const auto& d : at.direct) {
                // seen starts empty for each bundle and lets a shared dependency in once. If A
                // needs B and C, and B needs C, the walk from A goes to B and on to C, adds C,
                // then B, and skips the second C. A cycle would put A in its own list, which is
                // why Check has to come first.
                if (!seen.insert(d).second) continue;
                walk(m->entries_[m->index_.at(d)]);
                e.dependencies.push_back(d);
            }
        };
        walk(e);
    }
    return m;
}

std::string BundleManifest::ToJson() const {
    // Made an array explicitly, so that a manifest without entries is written as [] and not as
    // null, which Parse would refuse.
    json bundles = json::array();
    for (const auto& e : entries_)
        bundles.push_back({{"name", e.name}, {"hash", e.hash}, {"dependencies", e.dependencies}, {"direct", e.direct}});
    return json{{"bundles", bundles}}.dump(2) + "\n";
}

std::vector<std::string> BundleManifest::GetAllDependencies(const std::string& name) const {
    auto it = index_.find(name);
    // An unknown bundle gives the same empty list as one without dependencies.
    return it == index_.end() ? std::vector<std::string>{} : entries_[it->second].dependencies;
}

std::vector<std::string> BundleManifest::GetDirectDependencies(const std::string& name) const {
    auto it = index_.find(name);
    return it == index_.end() ? std::vector<std::string>{} : entries_[it->second].direct;
}

std::string BundleManifest::GetAssetBundleHash(const std::string& name) const {
    auto it = index_.find(name);
    // Check lets no entry through without a hash, so for a checked manifest an empty result means
    // that the name is unknown.
    return it == index_.end() ? std::string{} : entries_[it->second].hash;
}

}  // namespace vandra::engine::archive
