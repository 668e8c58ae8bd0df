#include <gtest/gtest.h>

#include <vector>

#include "framework/Facade.h"

using vandra::framework::Facade;
using vandra::framework::Message;

namespace {

std::vector<std::string> g_seen;

struct Recording : vandra::framework::Command {
    static int made;
    Recording() { ++made; }
    void Execute(const Message& m) override { g_seen.push_back("command " + m.name); }
};
int Recording::made = 0;

struct Board : vandra::framework::View {
    void OnMessage(const Message& m) override {
        g_seen.push_back("view " + m.name + " " + std::any_cast<std::string>(m.body));
    }
};

struct Manager : vandra::engine::Component {};

class FacadeTest : public ::testing::Test {
protected:
    vandra::engine::Runtime rt;
    Facade& facade = Facade::Instance();
    void SetUp() override {
        g_seen.clear();
        Recording::made = 0;
    }
};

}  // namespace

TEST_F(FacadeTest, CommandsRunInsideTheSendWithAFreshInstanceAndViewsGetTheRest) {
    Board board;
    facade.RegisterCommand<Recording>("Go");
    facade.RegisterViewCommand(&board, {"Go", "Note"});
    facade.SendMessageCommand("Go");
    facade.SendMessageCommand("Go");
    facade.SendMessageCommand("Note", std::string("hi"));
    facade.SendMessageCommand("Nobody");
    // "Go" has both a command and a view, and only the command gets it; "Nobody" has neither and
    // is dropped without an error.
    EXPECT_EQ(g_seen, (std::vector<std::string>{"command Go", "command Go", "view Note hi"}));
    EXPECT_EQ(Recording::made, 2);
    facade.RemoveViewCommand(&board, {"Note"});
    facade.SendMessageCommand("Note", std::string("again"));
    EXPECT_EQ(g_seen.size(), 3u);
}

TEST_F(FacadeTest, StartUpIsSentOnceAndManagersAreAddedOnceByName) {
    facade.RegisterCommand<Recording>("StartUp");
    facade.StartUp();
    facade.StartUp();
    EXPECT_EQ(g_seen, (std::vector<std::string>{"command StartUp"}));
    // The command is removed after its first use, so the second StartUp has nothing to run.
    EXPECT_FALSE(facade.HasCommand("StartUp"));

    EXPECT_EQ(facade.AddManager<Manager>("M"), nullptr);  // no "GameManager" object yet
    auto& host = rt.CreateObject("GameManager");
    Manager* m = facade.AddManager<Manager>("M");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(facade.AddManager<Manager>("M"), m);
    EXPECT_EQ(host.GetComponents<Manager>().size(), 1u);
    EXPECT_EQ(facade.GetManager<Manager>("M"), m);
    EXPECT_EQ(facade.GetManager("other"), nullptr);
}
