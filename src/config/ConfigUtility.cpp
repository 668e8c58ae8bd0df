#include "config/ConfigUtility.h"

#include "config/GameRandom.h"
#include "config/TextCipher.h"
#include "config/TextEncoding.h"

#include "engine/Runtime.h"

#include <stdexcept>

namespace vandra::config {

namespace {

// Turns a missing runtime into an exception, so the short forms below do not dereference null.
engine::Runtime& current() {
    engine::Runtime* rt = engine::Runtime::Current();
    if (!rt) throw std::runtime_error("Utility: no runtime is running");
    return *rt;
}

// Allows ASCII letters, digits and the Chinese characters U+4E00 to U+9FA5. Surrogates lie outside
// these ranges, so characters that need two UTF-16 units, such as emoji, are refused.
bool legalUnit(char16_t u) {
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || (u >= 0x4E00 && u <= 0x9FA5);
}

}  // namespace

int ConfigUtility::RandomInt(engine::Runtime& runtime, int min, int max) {
    return runtime.Singleton<GameRandom>().Range(min, max);
}

float ConfigUtility::RandomFloat(engine::Runtime& runtime, float min, float max) {
    return runtime.Singleton<GameRandom>().Range(min, max);
}

bool ConfigUtility::IsLegalChar(const std::string& str) {
    for (char16_t u : TextEncoding::Utf8ToUtf16(str))
        if (!legalUnit(u)) return false;
    return true;
}

std::string ConfigUtility::GetGamePlatform(engine::Runtime& runtime) {
    switch (runtime.GetPlatform().kind) {
        case engine::PlatformKind::Android: return "Android";
        case engine::PlatformKind::IPhone: return "iPhone";
        default: return "Windows";
    }
}

std::string ConfigUtility::EncryptKey(engine::Runtime& runtime) {
    engine::KeyStore& keys = runtime.GetKeyStore();
    engine::Prefs& prefs = runtime.GetPrefs();
    // Installations that kept the key in the preference store: move it, so
    // the texts encrypted under it stay readable. The key store is written
    // before the preference is deleted, so a kill in between loses nothing.
    if (prefs.HasKey(kEncryptKeyName)) {
        const std::string old = prefs.GetString(kEncryptKeyName);
        // A key already in the key store wins over the one from the preferences.
        if (!old.empty() && !keys.Get(kEncryptKeyName)) keys.Set(kEncryptKeyName, old);
        prefs.DeleteKey(kEncryptKeyName);
    }
    // An empty stored key counts as none.
    if (auto key = keys.Get(kEncryptKeyName); key && !key->empty()) return *key;
    GameRandom& random = runtime.Singleton<GameRandom>();
    std::string key;
    for (int i = 0; i < 4; ++i) key += static_cast<char>('0' + random.Range(0, 9));
    // Stored before it is returned, so later calls find the same key and can read what was
    // encrypted with it.
    keys.Set(kEncryptKeyName, key);
    return key;
}

std::string ConfigUtility::Encrypt(engine::Runtime& runtime, const std::string& str) {
    return TextCipher::Encrypt(EncryptKey(runtime), str);
}

std::string ConfigUtility::Decrypt(engine::Runtime& runtime, const std::string& str) {
    return TextCipher::Decrypt(EncryptKey(runtime), str);
}

int ConfigUtility::RandomInt(int min, int max) { return RandomInt(current(), min, max); }
float ConfigUtility::RandomFloat(float min, float max) { return RandomFloat(current(), min, max); }
std::string ConfigUtility::GetGamePlatform() { return GetGamePlatform(current()); }
std::string ConfigUtility::EncryptKey() { return EncryptKey(current()); }
std::string ConfigUtility::Encrypt(const std::string& str) { return Encrypt(current(), str); }
std::string ConfigUtility::Decrypt(const std::string& str) { return Decrypt(current(), str); }

}  // namespace vandra::config
