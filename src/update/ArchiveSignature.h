#pragma once
// Signed update archives. With the setting "update.public_key" (an Ed25519 public key: PEM,
// or its base64 line), every version archive and the shipped "GameAssets.upk" must come
// with a detached signature NAME.sig (fetched beside a downloaded archive, shipped beside
// the first-install one). An archive whose signature is missing or does not match is
// refused before anything of it is unpacked. Without the setting nothing is checked.
//
// A downloaded archive's signature covers its version too: the archive must carry its
// version file, reading the version its name gives (engine/archive/ArchiveVersion.h), or it is
// refused as well, so no signed archive can be replayed under a newer version's name.
//
// A key that is set but unreadable refuses every archive: a typo never turns the check off.
// The check of a large archive runs on a worker thread; the task waits a frame at a time.
#include <memory>
#include <cstdint>
#include <string>

#include "engine/archive/Ed25519.h"
#include "engine/Task.h"

namespace vandra::engine::http {
class Http;
}
namespace vandra::engine {
class Settings;
}

namespace vandra::update {

class ArchiveSignature {
public:
    static constexpr const char* kSetting = "update.public_key";
    static constexpr const char* kSuffix = ".sig";

    void Configure(const engine::Settings& settings);
    bool Required() const { return required_; }

    // Ends with *failure "" when signature signs the archive file, else why not.
    engine::Task Verify(std::string archive, std::string signature, std::string* failure);
    // "" when the (verified) archive says it is version, else why not.
    static std::string CheckVersion(const std::string& archive, const std::string& version);
    // Fetches the signature at url (an http(s) address). Ends with *signature set, or
    // *failure set when the server has none (an HTTP error status). A request that gets no
    // answer at all is tried again every 0.5 s, as every update-server request is.
    engine::Task Fetch(engine::http::Http& http, std::string url, std::string* signature, std::string* failure);

private:
    bool required_ = false;
    static constexpr uintmax_t kInlineBytes = 1 << 20;
    std::shared_ptr<const engine::archive::Ed25519> key_;
    std::string keyError_;  // why the configured key is unusable
};

}  // namespace vandra::update
