#pragma once
// Reloads script modules while a game runs (vandra run --watch): when a .lua file under the
// script folder is written, the module it holds is loaded again (Host::Reload) and the
// global OnReload(moduleName) is called if the scripts define one. A file that does not
// compile is logged with its line, and the old module stays. Only modules the scripts have
// required are reloaded, and the entry module, which the host ran (Host::Rerun: it runs
// again and its global table keeps its identity); scripts that do not come from a folder
// (bundles) are never watched.
#include <map>
#include <string>
#include <vector>

namespace vandra::script {

class Host;

class ScriptWatcher {
public:
    // Watches `folder` and every folder below it. Throws when the folder cannot be watched.
    ScriptWatcher(Host& host, std::string folder);
    ~ScriptWatcher();
    ScriptWatcher(const ScriptWatcher&) = delete;
    ScriptWatcher& operator=(const ScriptWatcher&) = delete;

    // The entry module ("logic/game") and the global table it defines ("Game").
    void SetEntry(std::string module, std::string global) {
        entryModule_ = std::move(module);
        entryGlobal_ = std::move(global);
    }

    // Takes the changes that have come (never waits) and reloads their modules. Returns the
    // modules reloaded.
    std::vector<std::string> Poll();

private:
    void AddTree(const std::string& folder);
    void Changed(const std::string& path, std::vector<std::string>& reloaded);

    Host& host_;
    std::string folder_;
    int fd_ = -1;
    std::map<int, std::string> folders_;  // watch descriptor -> folder
    std::string entryModule_, entryGlobal_;
};

}  // namespace vandra::script
