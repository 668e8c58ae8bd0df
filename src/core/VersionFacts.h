#pragma once
// What the start-up needs to know of the version check (the hot-update controller provides it;
// without one the defaults hold: SDK mode on, hot update off).

namespace vandra::core {

class VersionFacts {
public:
    virtual ~VersionFacts() = default;
    virtual bool HasSDK() const = 0;
    virtual bool IsUpdate() const = 0;

    static VersionFacts* live;  // set by the version controller while it exists
    static bool CurrentHasSDK() { return live ? live->HasSDK() : true; }
    static bool CurrentIsUpdate() { return live ? live->IsUpdate() : false; }
};

}  // namespace vandra::core
