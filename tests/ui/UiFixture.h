#pragma once
// A runtime with its UI root, stepped by hand, and a folder for package files.
#include <gtest/gtest.h>

#include <string>

#include "support/TempDir.h"
#include "engine/Runtime.h"
#include "ui/GComponent.h"
#include "ui/GRoot.h"
#include "ui/UIPackage.h"

class UiTest : public ::testing::Test {
protected:
    UiTest() {
        runtime.GetScreen().width = 1000;
        runtime.GetScreen().height = 2000;
        root().FollowScreen();
    }

    vandra::ui::GRoot& root() { return vandra::ui::GRoot::inst(); }
    void Frames(int n, double dt = 0.1) {
        for (int i = 0; i < n; ++i) runtime.Tick(dt);
    }
    // Writes <dir>/<name>/<name>.json and returns the package.
    vandra::ui::UIPackage* AddPackage(const std::string& name, const std::string& description) {
        dir.Write(name + "/" + name + ".json", description);
        return vandra::ui::UIPackage::AddPackage(dir / (name + "/" + name));
    }

    vandra::engine::Runtime runtime;
    testsupport::TempDir dir;
};
