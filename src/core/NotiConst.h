/*
 * Holds the strings under which commands are registered and messages matched; StartUpCommand
 * handles the two start-up names, so sender and handler must share the exact text.
 */
#pragma once
// Command and message names of the framework.

namespace vandra::core {

struct NotiConst {
    static constexpr const char* START_UP = "StartUp";
    static constexpr const char* START_UP_LOADING_COMPLETE = "START_UP_LOADING_COMPLETE";
    static constexpr const char* DISPATCH_MESSAGE = "DispatchMessage";
    static constexpr const char* UPDATE_MESSAGE = "UpdateMessage";
    static constexpr const char* UPDATE_EXTRACT = "UpdateExtract";
    static constexpr const char* UPDATE_DOWNLOAD = "UpdateDownload";
    static constexpr const char* UPDATE_PROGRESS = "UpdateProgress";
};

}  // namespace vandra::core
