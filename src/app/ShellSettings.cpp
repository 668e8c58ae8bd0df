#include "app/ShellSettings.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>

#include "engine/Files.h"

namespace app {
namespace fs = std::filesystem;
namespace {

void Flatten(const toml::table& table, const std::string& prefix, engine::Settings& out) {
    for (auto&& [k, node] : table) {
        std::string key = prefix.empty() ? std::string(k.str()) : prefix + "." + std::string(k.str());
        if (auto* t = node.as_table()) {
            Flatten(*t, key, out);
        } else if (auto* s = node.as_string()) {
            out.Set(key, s->get());
        } else if (auto* i = node.as_integer()) {
            out.Set(key, std::to_string(i->get()));
        } else if (auto* f = node.as_floating_point()) {
            out.Set(key, std::to_string(f->get()));
        } else if (auto* b = node.as_boolean()) {
            out.Set(key, b->get() ? "true" : "false");
        }
    }
}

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
        toml::table table;
        try {
            table = toml::parse_file(file);
        } catch (const toml::parse_error& e) {
            throw std::runtime_error("settings " + file + ": " + std::string(e.description()) + " (line " +
                                     std::to_string(e.source().begin.line) + ")");
        }
        Flatten(table, "", settings);
    }
    // Secrets and addresses of the build may come from the environment.
    std::set<std::string> buildKeys{"update_server", "web_server", "login_server", "product_key", "xml_key"};
    for (auto& [k, v] : settings.All())
        if (k.rfind("build.", 0) == 0) buildKeys.insert(k.substr(6));
    for (auto& k : buildKeys) {
        std::string env = "VANDRA_" + k;
        std::transform(env.begin(), env.end(), env.begin(), [](unsigned char c) { return std::toupper(c); });
        if (const char* v = std::getenv(env.c_str())) settings.Set("build." + k, v);
    }
    ApplyDevice(runtime, base);
}

void ShellSettings::ApplyDevice(engine::Runtime& runtime, const std::string& base) {
    engine::Settings& s = runtime.GetSettings();
    engine::Platform& p = runtime.GetPlatform();
    std::string kind = s.Get("device.platform", "other");
    auto parsed = engine::Platform::ParseKind(kind);
    if (!parsed) throw std::runtime_error("settings: device.platform must be android, ios, editor or other, got " + kind);
    p.kind = *parsed;
    p.dataPath = Trim(Resolve(base, s.Get("device.app_data_folder", ".")));
    p.persistentDataPath = Trim(Resolve(base, s.Get("device.persistent_folder", "run/persistent")));
    p.streamingAssetsPath = Trim(Resolve(base, s.Get("device.streaming_assets_folder", "run/streaming")));
    if (s.Has("device.data_folder")) s.Set("device.data_folder", Trim(Resolve(base, s.Get("device.data_folder"))) + "/");
    engine::Files::CreateDirectories(p.persistentDataPath);

    engine::Screen& screen = runtime.GetScreen();
    screen.width = static_cast<int>(s.GetInt("device.screen_width", screen.width));
    screen.height = static_cast<int>(s.GetInt("device.screen_height", screen.height));
    if (screen.width <= 0 || screen.height <= 0) throw std::runtime_error("settings: the screen size must be positive");
}

}  // namespace app
