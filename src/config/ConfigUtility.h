#pragma once
// The configuration subsystem's part of the scripts' Utility table: local
// text encryption under the per-device key, random ranges, the name
// character check and the platform text. Every call works on the running
// runtime (engine::Runtime::Current()) unless one is given.
#include <string>

namespace vandra::engine {
class Runtime;
}

namespace vandra::config {

class ConfigUtility {
public:
    // Where the per-device key lives, in the key store (and, on installations
    // that kept it there, in the preference store).
    static constexpr const char* kEncryptKeyName = "EncryptKey";

    static int RandomInt(int min, int max);
    static float RandomFloat(float min, float max);
    // True when every UTF-16 unit is an ASCII letter or digit or lies in
    // U+4E00..U+9FA5; true for the empty text.
    static bool IsLegalChar(const std::string& str);
    // "Android", "iPhone", or "Windows" for every other platform.
    static std::string GetGamePlatform();

    // Four digits 0-8, made on first use and kept in the key store. A key
    // found in the preference store is moved to the key store first.
    static std::string EncryptKey();
    static std::string Encrypt(const std::string& str);
    static std::string Decrypt(const std::string& str);

    static int RandomInt(engine::Runtime& runtime, int min, int max);
    static float RandomFloat(engine::Runtime& runtime, float min, float max);
    static std::string GetGamePlatform(engine::Runtime& runtime);
    static std::string EncryptKey(engine::Runtime& runtime);
    static std::string Encrypt(engine::Runtime& runtime, const std::string& str);
    static std::string Decrypt(engine::Runtime& runtime, const std::string& str);
};

}  // namespace vandra::config
