#pragma once
// Scripts read from script bundles (phone builds). Every file of the folder whose name
// contains ".asset" and not ".meta" is opened as a bundle and registered under its
// lower-cased file name with ".asset" replaced by ".lua" ("lua_logic.asset" ->
// "lua_logic.lua"). The module "logic/game" (or "logic.game") is the text asset
// "game.lua" of the bundle "lua_logic.lua"; a top-level module "main" is "main.lua" of
// "lua.lua"; "logic/ui" may also be "init.lua" of "lua_logic_ui.lua". `bundle scripts`
// packs a script folder this way.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "engine/archive/Bundle.h"
#include "script/ScriptSource.h"

namespace vandra::core {

class BundleScriptSource final : public script::ScriptSource {
public:
    // Opens the script bundles of a folder; a bundle that does not open is logged and left out.
    explicit BundleScriptSource(std::string folder);
    std::optional<std::string> Load(const std::string& module, std::string& chunkName) override;
    std::string Describe() const override { return folder_ + " (script bundles)"; }
    std::string FileOf(const std::string& module) const override;

    const std::map<std::string, std::shared_ptr<engine::archive::Bundle>>& bundles() const { return bundles_; }
    // Where a module lives: {bundle name, asset name}.
    static std::pair<std::string, std::string> Locate(const std::string& folderPath, const std::string& file);

private:
    std::string folder_;
    std::map<std::string, std::shared_ptr<engine::archive::Bundle>> bundles_;
    std::map<std::string, std::string> files_;  // bundle name -> its file
    // The bundle and asset a module is, and its chunk name's path; false when none holds it.
    bool Find(const std::string& module, std::string* bundle, std::string* asset, std::string* chunk) const;
};

}  // namespace vandra::core
