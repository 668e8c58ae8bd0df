#pragma once
// The last framework manager: starts the script layer and hands control to "logic/game".
#include <memory>
#include <string>

#include "engine/Instance.h"
#include "engine/Component.h"
#include "script/ScriptSource.h"

namespace vandra::core {

class GameManager : public engine::Component {
public:
    static inline engine::Instance<GameManager> mInst;
    static bool initialize;  // true once the scripts started and Game.OnInitOK returned
    // How the last script start went, for the run's summary: Created when this manager was
    // made (the update completed), then one of the outcomes.
    enum class Start { None, Created, ScriptFailed, NoInitOK, InitOKFailed, Started };
    static Start start;

    void Awake() override;
    void OnDestroy() override;

    // The shell's data folder: persistent folder + "/Vandra/" on phones; elsewhere the
    // "device.data_folder" setting (by default the app data folder + "/Vandra/").
    static std::string DataFolder();
    // Where the scripts are read from: the data folder's "lua" folder on desktops, script
    // bundles on phones (BundleScriptSource.h).
    static std::unique_ptr<script::ScriptSource> MakeScriptSource();
};

}  // namespace vandra::core
