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

    const std::map<std::string, std::shared_ptr<engine::archive::Bundle>>& bundles() const { return bundles_; }
    // Where a module lives: {bundle name, asset name}.
    static std::pair<std::string, std::string> Locate(const std::string& folderPath, const std::string& file);

private:
    std::string folder_;
    std::map<std::string, std::shared_ptr<engine::archive::Bundle>> bundles_;
};

}  // namespace vandra::core
