#pragma once
// Names of the hot-update events on the event bus, with the payload each carries.
#include <any>

namespace vandra::update {

struct VersionEvent {
    // std::shared_ptr<VersionLibrary>: the versions still to download (may be empty)
    static constexpr const char* VERSION_UPDATE = "VERSION_UPDATE";
    // float: total bytes of all files in the archive
    static constexpr const char* UNPACC_SIZE = "UNPACC_SIZE";
    // float from 0 to 1
    static constexpr const char* UNPACC_PROGRESS = "UNPACC_PROGRESS";
    // no payload
    static constexpr const char* UNPACC_COMPLETION = "UNPACC_COMPLETION";
    // int: total bytes of the versions to download
    static constexpr const char* DOWNLOAD_SIZE = "DOWNLOAD_SIZE";
    // float: fraction of the current file received
    static constexpr const char* DOWNLOAD_UPDATE = "DOWNLOAD_UPDATE";
    // std::vector<int> of two: {versions still queued, versions queued in all}
    static constexpr const char* DOWNLOAD_NUMBER = "DOWNLOAD_NUMBER";
    // int: expected length of the current file
    static constexpr const char* DOWNLOAD_FILE_SIZE = "DOWNLOAD_FILE_SIZE";
    // no payload
    static constexpr const char* DOWNLOAD_COMPLETION = "DOWNLOAD_COMPLETION";

    // Dispatches evt on the event bus; nothing happens while there is none.
    static void Send(const char* evt, const std::any& payload = {});
};

}  // namespace vandra::update
