#pragma once
// Where the host finds script files. Desktop runs read plain files under one folder; phone
// builds plug in a source that reads the script bundles instead.
#include <optional>
#include <string>

namespace vandra::script {

class ScriptSource {
public:
    virtual ~ScriptSource() = default;
    // The code of a module ("logic/game" or "logic.game"), and a chunk name for messages.
    virtual std::optional<std::string> Load(const std::string& module, std::string& chunkName) = 0;
    virtual std::string Describe() const = 0;
    // The folder the scripts are plain files in ("" when they come from elsewhere, such as
    // bundles): sandboxed scripts may read files there, and --watch watches it.
    virtual std::string Folder() const { return ""; }
    // The file a module's code is read out of, when that is not the file its chunk name
    // names ("@path"): a script bundle. "" when the chunk name tells.
    virtual std::string FileOf(const std::string& module) const { return ""; }
};

class FileScriptSource final : public ScriptSource {
public:
    explicit FileScriptSource(std::string root) : root_(std::move(root)) {}
    std::optional<std::string> Load(const std::string& module, std::string& chunkName) override;
    std::string Describe() const override { return root_; }
    std::string Folder() const override { return root_; }
    const std::string& root() const { return root_; }

private:
    std::string root_;
};

}  // namespace vandra::script
