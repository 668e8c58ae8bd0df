#pragma once
// A runtime, a Lua state with the shell's UI facade, and a small UI package "Main" with the
// kinds the facade works on. Scripts reach the facade as they do in the game:
//   local pm = PackageManager.mInst
//   local login = pm:CreateObject("Main", "Login")
#include <gtest/gtest.h>

#include <string>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "script/Host.h"
#include "ui/GObject.h"

namespace vandra::uibridge {
class PackageManager;
}

namespace testsupport {

class UiFacadeFixture : public ::testing::Test {
protected:
    vandra::engine::Runtime rt;
    vandra::script::Host host;
    vandra::uibridge::PackageManager* pm = nullptr;

    void SetUp() override;
    void TearDown() override;

    void Run(const std::string& code) { host.DoString(code, "=test"); }
    std::string ErrorOf(const std::string& code);
    double Num(const std::string& expr);
    std::string Str(const std::string& expr);
    bool Bool(const std::string& expr);
    // The object an id names (null when it does not resolve).
    vandra::ui::GObject* Obj(const std::string& idExpr);
    // Clicks the middle of an object through the stage, as a finger would.
    void Click(const std::string& idExpr);
    void AddMainPackage();
    void Frames(int n, double dt = 1.0 / 60);
    // Registry references held right now (script function handles among them).
    int RegistryRefs();
};

}  // namespace testsupport
