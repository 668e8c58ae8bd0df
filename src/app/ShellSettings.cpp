/*
 * Reads TOML settings files into the runtime's flat settings and applies them to the platform and
 * screen. Load flattens each file in order, checking known keys against the kKeys table and
 * warning about unknown ones, then lets environment variables override the build keys. ApplyDevice
 * runs last, since it needs the final values to resolve folders and check the screen. A wrong
 * value throws std::runtime_error naming the key or the problem, and what was stored before that
 * stays in the settings.
 */
#include "app/ShellSettings.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <set>
#include <stdexcept>

#include "engine/Files.h"
#include "engine/Log.h"

namespace vandra::app {
namespace fs = std::filesystem;
namespace {

// Url is a string with an extra address check. Number takes TOML integers and floats, while
// Integer refuses floats, even 5.0.
enum class Kind { Text, Url, Integer, Number, Boolean };

// Every key the shell reads. Sections marked open below also carry keys of the game's own
// (scripts read `net.<key>` through NetManager.GetServerSetting).
struct KeyRule {
    const char* key;
    Kind kind;
    // Both bounds are inclusive and apply to Integer and Number alone; the other kinds ignore
    // them.
    double min = -std::numeric_limits<double>::infinity();
    double max = std::numeric_limits<double>::infinity();
};

constexpr double kInf = std::numeric_limits<double>::infinity();

// A key listed here has its type and range enforced, and a wrong value stops the start. A key
// missing here is still stored, but warns unless it belongs to an open section. The names also
// serve as the suggestions for misspelt keys.
const KeyRule kKeys[] = {
    {"device.platform", Kind::Text},
    {"device.screen_width", Kind::Integer, 1, 32768},
    {"device.screen_height", Kind::Integer, 1, 32768},
    {"device.safe_area_top", Kind::Integer, 0, 32768},
    {"device.safe_area_bottom", Kind::Integer, 0, 32768},
    {"device.safe_area_left", Kind::Integer, 0, 32768},
    {"device.safe_area_right", Kind::Integer, 0, 32768},
    {"device.persistent_folder", Kind::Text},
    {"device.streaming_assets_folder", Kind::Text},
    {"device.app_data_folder", Kind::Text},
    {"device.data_folder", Kind::Text},
    {"build.update_server", Kind::Url},
    {"build.web_server", Kind::Url},
    {"build.login_server", Kind::Url},
    {"build.product_key", Kind::Text},
    {"build.xml_key", Kind::Text},
    {"update.download_read_size", Kind::Integer, 0, 1ll << 40},
    {"update.connect_timeout", Kind::Number, 0.001, kInf},
    {"update.stall_timeout", Kind::Number, 0.001, kInf},
    {"update.progress_bar", Kind::Boolean},
    {"update.public_key", Kind::Text},
    {"update.download_mode", Kind::Text},
    {"update.unpack_mode", Kind::Text},
    {"update.frame_budget_ms", Kind::Number, 0, 1000},
    {"loading.accept_consent", Kind::Boolean},
    {"loading.confirm_update", Kind::Boolean},
    {"http.poll_wait_ms", Kind::Integer, 0, 60000},
    {"net.max_body_size", Kind::Integer, 1, 1ll << 32},
    {"net.max_inflate_size", Kind::Integer, 1, 1ll << 40},
    {"update.public_key", Kind::Text},
    {"device.resources_folder", Kind::Text},
    {"resources.bundle_url", Kind::Text},
    {"bundles.cache_folder", Kind::Text},
    {"audio.output", Kind::Text},
    {"audio.out_file", Kind::Text},
    {"audio.max_clip_bytes", Kind::Integer, 1, 1ll << 40},
    {"render.image_pixel_budget", Kind::Integer, 1, 1ll << 40},
    {"ui.package_pixel_budget", Kind::Integer, 1, 1ll << 40},
    // The stand-ins of the platform's SDK plug-ins (desktop runs and tests).
    {"channel.id", Kind::Integer, 0, 2147483647},
    {"channel.uid", Kind::Text},
    {"channel.user_name", Kind::Text},
    {"channel.token", Kind::Text},
    {"channel.exit_dialog", Kind::Boolean},
    {"channel.init", Kind::Text},
    {"channel.login", Kind::Text},
    {"channel.pay", Kind::Text},
    {"channel.functions", Kind::Text},
    {"channel.function_result", Kind::Text},
    {"channel.device_id", Kind::Text},
    {"channel.answer_frames", Kind::Integer, 0, 100000},
    {"activity.present", Kind::Boolean},
    {"activity.channel_id", Kind::Integer, -2147483648.0, 2147483647},
    {"activity.init_code", Kind::Integer, -2147483648.0, 2147483647},
    {"activity.pay_code", Kind::Integer, -2147483648.0, 2147483647},
    {"activity.exit_code", Kind::Integer, -2147483648.0, 2147483647},
    {"activity.answer_frames", Kind::Integer, 0, 100000},
    {"render.offscreen_targets", Kind::Boolean},
    {"script.sandbox", Kind::Boolean},
};

// Sections whose other keys belong to the game (scripts' server settings, the channel's
// configuration values, the user fields of the publisher's stand-in): only a near miss of a
// known key warns.
bool OpenSection(const std::string& key) {
    // The trailing dot is part of each prefix, so "network.x" does not count as "net.".
    for (const char* open : {"net.", "channel.config.", "activity.user."})
        if (key.rfind(open, 0) == 0) return true;
    return false;
}

// The match is exact, including case, so "Device.platform" is unknown. The result points into the
// static table and is null for an unknown key.
const KeyRule* FindKey(const std::string& key) {
    for (const auto& k : kKeys)
        if (key == k.key) return &k;
    return nullptr;
}

// Edit distance: the fewest single-character insertions, deletions and replacements that turn `a`
// into `b`. One row of the usual table is enough, as each cell needs only its left, upper and
// upper-left neighbours. Two swapped letters count as 2.
std::size_t Distance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    // Building the first j characters of `b` from nothing takes j insertions.
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diag = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // The old value is saved before it is overwritten, because it is the upper-left
            // neighbour of the next column.
            std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diag = up;
        }
    }
    return row[b.size()];
}

const char* KindName(Kind k) {
    switch (k) {
        case Kind::Text: return "a string";
        case Kind::Url: return "an http:// or https:// address";
        case Kind::Integer: return "an integer";
        case Kind::Number: return "a number";
        case Kind::Boolean: return "true or false";
    }
    return "?";
}

std::string TypeName(const toml::node& n) {
    switch (n.type()) {
        case toml::node_type::string: return "a string";
        case toml::node_type::integer: return "an integer";
        case toml::node_type::floating_point: return "a number";
        case toml::node_type::boolean: return "a boolean";
        case toml::node_type::array: return "an array";
        case toml::node_type::table: return "a table";
        // The TOML kinds left over here are dates, times and the two together.
        default: return "a date or time";
    }
}

std::string NumberText(double v) {
    // Infinity is handled first, because converting it to an integer below would be undefined.
    if (std::isinf(v)) return v > 0 ? "infinity" : "-infinity";
    if (v == std::floor(v) && std::fabs(v) < 1e18) return std::to_string(static_cast<long long>(v));
    // The fixed six decimals are cut back for messages: 0.001 prints as "0.001000" and becomes
    // "0.001".
    std::string s = std::to_string(v);
    while (s.size() > 1 && s.back() == '0') s.pop_back();
    return s;
}

// Never returns, which the switch in Checked relies on: its cases end in this call without a break
// or a return.
[[noreturn]] void Bad(const std::string& file, const std::string& key, const std::string& why) {
    throw std::runtime_error("settings " + file + ": " + key + " " + why);
}

// "http://host..." or "https://host..." (any case), with a host; empty means not set.
bool IsWebAddress(const std::string& text) {
    if (text.empty()) return true;
    std::string lower = text;
    // The cast to unsigned char matters, as tolower is undefined for negative values and non-ASCII
    // bytes may be negative in a char.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* scheme : {"http://", "https://"}) {
        std::string sch = scheme;
        if (lower.rfind(sch, 0) == 0) {
            char first = lower.size() > sch.size() ? lower[sch.size()] : '\0';
            return first && first != '/' && first != '?' && first != '#' &&
                   text.find_first_of(" \t\r\n") == std::string::npos;
        }
    }
    return false;
}

void CheckAddress(const std::string& file, const std::string& key, const std::string& value) {
    if (!IsWebAddress(value)) Bad(file, key, "must be an http:// or https:// address, got \"" + value + "\"");
}

// The value of a known key as the shell stores it; throws when the type or range is wrong.
std::string Checked(const std::string& file, const std::string& key, const KeyRule& rule, const toml::node& node) {
    const std::string want = "must be " + std::string(KindName(rule.kind));
    switch (rule.kind) {
        case Kind::Text:
            // TOML types are not converted: an unquoted number for a text key is refused, so it
            // needs quotes in the file.
            if (auto* s = node.as_string()) return s->get();
            Bad(file, key, want + ", got " + TypeName(node));
        case Kind::Url:
            if (auto* s = node.as_string()) {
                CheckAddress(file, key, s->get());
                return s->get();
            }
            Bad(file, key, "must be a string, got " + TypeName(node));
        case Kind::Boolean:
            // Settings hold strings, so a boolean is stored as one of these two words.
            if (auto* b = node.as_boolean()) return b->get() ? "true" : "false";
            Bad(file, key, want + ", got " + TypeName(node));
        case Kind::Integer:
        case Kind::Number: {
            double v = 0;
            std::string text;
            if (auto* i = node.as_integer()) {
                v = static_cast<double>(i->get());
                // The text comes from the integer itself, not from the double used for the range
                // check, so large values keep their exact digits.
                text = std::to_string(i->get());
            } else if (auto* f = node.as_floating_point(); f && rule.kind == Kind::Number) {
                // Stored with six decimals, so 0.25 becomes "0.250000" and anything finer is
                // rounded away.
                v = f->get();
                text = std::to_string(v);
            } else {
                Bad(file, key, want + ", got " + TypeName(node));
            }
            // Written as a negated test so that a TOML nan, which fails both comparisons, is
            // refused too.
            if (!(v >= rule.min && v <= rule.max))
                Bad(file, key,
                    "must be between " + NumberText(rule.min) + " and " + NumberText(rule.max) + ", got " + text);
            return text;
        }
    }
    Bad(file, key, want);
}

// Stores a key without a rule: scalars become text, while arrays and dates throw, even in an open
// section.
std::string Plain(const std::string& file, const std::string& key, const toml::node& node) {
    if (auto* s = node.as_string()) return s->get();
    if (auto* i = node.as_integer()) return std::to_string(i->get());
    if (auto* f = node.as_floating_point()) return std::to_string(f->get());
    if (auto* b = node.as_boolean()) return b->get() ? "true" : "false";
    Bad(file, key, "must be a string, a number or true/false, got " + TypeName(node));
}

// Finds the known key with the smallest edit distance and suggests it when it is near enough. On a
// tie the earlier entry in the table wins.
void WarnUnknown(const std::string& file, const std::string& key) {
    const KeyRule* nearest = nullptr;
    std::size_t best = std::numeric_limits<std::size_t>::max();
    for (const auto& k : kKeys) {
        std::size_t d = Distance(key, k.key);
        if (d < best) best = d, nearest = &k;
    }
    // The allowance grows with length: up to 2 edits for short keys and a quarter of the length
    // for longer ones. "device.screen_widht" has 19 characters, so 4 edits are allowed, and its 2
    // bring up "device.screen_width".
    const bool close = nearest && best <= std::max<std::size_t>(2, key.size() / 4);
    if (OpenSection(key) && !close) return;  // a setting of the game's own
    std::string text = "settings " + file + ": unknown key " + key;
    if (close) text += " (did you mean " + std::string(nearest->key) + "?)";
    engine::Log::Warning(text);
}

// Nested tables become dotted keys: connect_timeout under [update] is stored as
// "update.connect_timeout". Files share the same `out`, so when two of them give a key, the later
// file's value is set last.
void Flatten(const std::string& file, const toml::table& table, const std::string& prefix, engine::Settings& out) {
    for (auto&& [k, node] : table) {
        std::string key = prefix.empty() ? std::string(k.str()) : prefix + "." + std::string(k.str());
        // A table is entered before any rule is looked up, so a table under a known key's name is
        // not reported as a wrong type; its entries are treated as keys of their own.
        if (auto* t = node.as_table()) {
            Flatten(file, *t, key, out);
            continue;
        }
        if (const KeyRule* rule = FindKey(key)) {
            out.Set(key, Checked(file, key, *rule, node));
            continue;
        }
        WarnUnknown(file, key);
        // The value is kept in spite of the warning, so a script can still read a key the shell
        // does not know.
        out.Set(key, Plain(file, key, node));
    }
}

// Absolute paths ignore `base`, and an empty path stays empty, not turning into `base` itself.
// Normalising works on the text alone, so the folder need not exist: "a/../b" under "/game" gives
// "/game/b".
std::string Resolve(const std::string& base, const std::string& path) {
    if (path.empty()) return path;
    fs::path p(path);
    if (p.is_relative()) p = fs::path(base) / p;
    return p.lexically_normal().string();
}

std::string Trim(std::string s) {
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace

// Matches parts of the name in any case, so it errs towards hiding: "channel.token" and
// "build.product_key" count as secret, and so does "update.public_key".
bool ShellSettings::IsSecret(const std::string& key) {
    std::string k = key;
    std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return std::tolower(c); });
    return k.find("key") != std::string::npos || k.find("token") != std::string::npos ||
           k.find("secret") != std::string::npos || k.find("password") != std::string::npos;
}

void ShellSettings::Load(const std::vector<std::string>& files, engine::Runtime& runtime) {
    engine::Settings& settings = runtime.GetSettings();
    // Relative paths are relative to the first file (or to the working folder without one).
    std::string base = files.empty() ? fs::current_path().string() : fs::absolute(files.front()).parent_path().string();
    for (auto& file : files) {
        // The error_code forms keep the file checks from throwing their own exceptions, so the
        // messages below are the ones a user sees.
        std::error_code ec;
        if (fs::is_directory(file, ec))
            throw std::runtime_error("settings " + file + " is a folder, not a settings file");
        if (!fs::exists(file, ec)) throw std::runtime_error("settings " + file + ": no such file");
        toml::table table;
        try {
            table = toml::parse_file(file);
        } catch (const toml::parse_error& e) {
            // The parser's exception is replaced by a runtime_error with the file and line, so
            // callers need to handle just one type.
            throw std::runtime_error("settings " + file + ": " + std::string(e.description()) + " (line " +
                                     std::to_string(e.source().begin.line) + ")");
        }
        Flatten(file, table, "", settings);
    }
    // Secrets and addresses of the build may come from the environment.
    std::set<std::string> buildKeys{"update_server", "web_server", "login_server", "product_key", "xml_key"};
    // A build key that appears only in a file can be overridden too: "build.foo" adds "foo", read
    // from VANDRA_FOO. The names are collected first because the next loop changes the settings,
    // which must not happen while they are being walked.
    for (auto& [k, v] : settings.All())
        if (k.rfind("build.", 0) == 0) buildKeys.insert(k.substr(6));
    for (auto& k : buildKeys) {
        std::string env = "VANDRA_" + k;
        std::transform(env.begin(), env.end(), env.begin(), [](unsigned char c) { return std::toupper(c); });
        // A variable that is set but empty still counts and replaces the file's value with an
        // empty one; for an address that means not set.
        if (const char* v = std::getenv(env.c_str())) {
            const KeyRule* rule = FindKey("build." + k);
            // Values from the environment bypass Flatten, so addresses get the same check here.
            if (rule && rule->kind == Kind::Url) CheckAddress("from the environment (" + env + ")", "build." + k, v);
            settings.Set("build." + k, v);
        }
    }
    ApplyDevice(runtime, base);
}

// Fills the platform and screen from the final settings, with `base` as the root for relative
// folders. Missing keys fall back to the defaults given here or to the values the screen already
// has.
void ShellSettings::ApplyDevice(engine::Runtime& runtime, const std::string& base) {
    engine::Settings& s = runtime.GetSettings();
    engine::Platform& p = runtime.GetPlatform();
    std::string kind = s.Get("device.platform", "other");
    auto parsed = engine::Platform::ParseKind(kind);
    if (!parsed)
        throw std::runtime_error("settings: device.platform must be android, ios, editor or other, got " + kind);
    p.kind = *parsed;
    // The default "." stands for `base` itself; normalising it leaves a trailing slash, which Trim
    // removes.
    p.dataPath = Trim(Resolve(base, s.Get("device.app_data_folder", ".")));
    p.persistentDataPath = Trim(Resolve(base, s.Get("device.persistent_folder", "run/persistent")));
    p.streamingAssetsPath = Trim(Resolve(base, s.Get("device.streaming_assets_folder", "run/streaming")));
    // This setting is written back with a closing slash, unlike the platform paths, which end
    // without one. A value of "data" becomes "data/" under `base`.
    if (s.Has("device.data_folder"))
        s.Set("device.data_folder", Trim(Resolve(base, s.Get("device.data_folder"))) + "/");
    // The other folders of the file are relative to it too.
    for (const char* key : {"device.resources_folder", "bundles.cache_folder"})
        if (s.Has(key) && !s.Get(key).empty()) s.Set(key, Trim(Resolve(base, s.Get(key))));
    // Of the folders handled here, only the persistent one is created.
    engine::Files::CreateDirectories(p.persistentDataPath);

    engine::Screen& screen = runtime.GetScreen();
    screen.width = static_cast<int>(s.GetInt("device.screen_width", screen.width));
    screen.height = static_cast<int>(s.GetInt("device.screen_height", screen.height));
    // Sizes from a file are already held to at least 1 by the key table; this also covers a size
    // the screen had before.
    if (screen.width <= 0 || screen.height <= 0) throw std::runtime_error("settings: the screen size must be positive");
    // The insets are checked against the screen size read above, so the size has to come first. A
    // width of 100 with insets of 50 and 50 is refused, while 50 and 49 leave one column and pass.
    screen.safeTop = static_cast<int>(s.GetInt("device.safe_area_top", screen.safeTop));
    screen.safeBottom = static_cast<int>(s.GetInt("device.safe_area_bottom", screen.safeBottom));
    screen.safeLeft = static_cast<int>(s.GetInt("device.safe_area_left", screen.safeLeft));
    screen.safeRight = static_cast<int>(s.GetInt("device.safe_area_right", screen.safeRight));
    // Insets that leave no screen between them are a mistake, not a device.
    if (screen.safeLeft + screen.safeRight >= screen.width)
        throw std::runtime_error(
            "settings: device.safe_area_left + device.safe_area_right must be less than the "
            "screen width (" +
            std::to_string(screen.width) + ")");
    if (screen.safeTop + screen.safeBottom >= screen.height)
        throw std::runtime_error(
            "settings: device.safe_area_top + device.safe_area_bottom must be less than the "
            "screen height (" +
            std::to_string(screen.height) + ")");
}

}  // namespace vandra::app
