// The shell's script API as a reader of docs/scripting.md sees it: every class, table and
// member the shell binds says what it does and names its parameters.
#include <gtest/gtest.h>

#include <string>

#include "app/Subsystems.h"
#include "engine/Runtime.h"
#include "script/Host.h"

namespace {

TEST(ApiReferenceTest, EveryBoundMemberIsDescribedWithItsParametersNamed) {
    vandra::app::InstallSubsystems();
    vandra::engine::Runtime runtime;
    vandra::script::Host host;
    host.ApplyBinders();
    std::string gaps;
    for (const std::string& gap : host.ApiGaps()) gaps += "\n  " + gap;
    EXPECT_EQ(gaps, "") << "describe these in the folder's bindings.cpp with .Doc(\"...\"), name the parameters "
                           "with .Params(\"a, b\") and open a section with host.Section(...):"
                        << gaps;
}

}  // namespace
