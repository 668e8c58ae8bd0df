#pragma once
// A runtime and a Lua state for one test, with helpers to run code and read globals.
#include <gtest/gtest.h>

#include <string>

#include "engine/Runtime.h"
#include "script/Host.h"

namespace testsupport {

class ScriptFixture : public ::testing::Test {
protected:
    vandra::engine::Runtime runtime;
    vandra::script::Host host;

    void Run(const std::string& code) { host.DoString(code, "=test"); }
    // Runs code and returns the Lua error message it raised ("" when it ran through).
    std::string ErrorOf(const std::string& code) {
        try {
            Run(code);
        } catch (const vandra::script::Error& e) {
            return e.message();
        }
        return "";
    }
    vandra::script::Value Global(const std::string& name) { return host.GetGlobal(name); }
    double Number(const std::string& name) { return Global(name).AsNumber(); }
    std::string String(const std::string& name) { return Global(name).AsString(); }
    bool Bool(const std::string& name) { return Global(name).AsBool(); }
};

}  // namespace testsupport
