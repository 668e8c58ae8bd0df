#pragma once
// Reads the shell's TOML settings files into the runtime: the device (platform kind, screen,
// folders) and the build settings (server addresses, keys). Build settings may come from the
// environment instead: VANDRA_<KEY> overrides build.<key> (e.g. VANDRA_XML_KEY).
#include <string>
#include <vector>

#include "engine/Runtime.h"

namespace vandra::app {

class ShellSettings {
public:
    // Later files override earlier ones key by key. Throws std::runtime_error on a bad file.
    static void Load(const std::vector<std::string>& files, engine::Runtime& runtime);
    // Applies the device section (and defaults) already in runtime.GetSettings().
    static void ApplyDevice(engine::Runtime& runtime, const std::string& baseFolder);
    // Keys whose values are secrets: never printed.
    static bool IsSecret(const std::string& key);
};

}  // namespace vandra::app
