#pragma once
// A runtime with the event bus, a script host and a devserver for its login endpoints; the
// scripts' Game table records every call the bridges make.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "DevServer.h"
#include "core/Events.h"
#include "engine/http/Http.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "framework/LuaManager.h"
#include "script/Host.h"
#include "sdk/bindings.h"
#include "support/TempDir.h"

namespace sdktest {

struct SdkWorld {
    testsupport::TempDir dir;
    std::unique_ptr<devserver::DevServer> server;
    vandra::engine::Runtime rt;
    vandra::engine::LogCapture log;
    vandra::engine::SceneObject* game = nullptr;
    vandra::script::Host* host = nullptr;

    explicit SdkWorld(devserver::Settings s = {}) {
        s.root = dir.path();
        server = std::make_unique<devserver::DevServer>(s);
        server->SetLog(nullptr);
        server->Start();
        auto& settings = rt.GetSettings();
        settings.Set("build.login_server", server->BaseUrl());
        settings.Set("build.product_key", "87654321");
        settings.Set("channel.token", "tok-SECRET-0123456789");
        settings.Set("channel.uid", "uid-4242-4242");
        settings.Set("activity.user.token", "act-SECRET-9876543210");
        settings.Set("activity.user.openId", "open-5151-5151");
        vandra::script::Host::AddBinder(&vandra::sdk::registerSdkBindings);
        game = &rt.CreateObject("Game");
        game->AddComponent<vandra::core::Events>();
        host = game->AddComponent<vandra::framework::LuaManager>().host();
        host->DoString(R"(
          calls = {}
          local function record(name) return function(...) calls[#calls + 1] = { name, ... } end end
          Game = { SDKLogin = record("SDKLogin"), LoginOut = record("LoginOut"),
                   SDKServiceExitGame = record("SDKServiceExitGame"),
                   SDKCallFunSuccess = record("SDKCallFunSuccess"), OnCallFunSuccess = record("OnCallFunSuccess") }
          function callsText()
            local out = {}
            for _, c in ipairs(calls) do
              local parts = {}
              for i = 1, select("#", unpack(c)) do parts[#parts + 1] = tostring(c[i]) end
              out[#out + 1] = table.concat(parts, "|")
            end
            return table.concat(out, ";")
          end
        )");
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            rt.Tick(1.0 / 60);
            vandra::engine::http::Http::Of(rt).WaitForActivity(5);
        }
    }
    // Runs frames until `done` holds (bounded: a loaded machine may take a while to answer).
    bool Until(const std::function<bool()>& done, int frames = 600) {
        for (int i = 0; i < frames && !done(); ++i) Frames(1);
        return done();
    }
    // How many times the scripts' Game.SDKLogin has been called.
    size_t Logins() {
        host->DoString(
            "logins = 0 for _, c in ipairs(calls) do if c[1] == 'SDKLogin' then logins = logins + 1 end end");
        return static_cast<size_t>(host->GetGlobal("logins").AsNumber());
    }
    std::string Calls() {
        host->DoString("callsResult = callsText()");
        return host->GetGlobal("callsResult").AsString();
    }
    // No secret of the run appears in any log line.
    void ExpectNoSecretsLogged() {
        for (const auto& line : log.Lines())
            for (const char* secret : {"tok-SECRET", "act-SECRET", "87654321", "uid-4242-4242", "open-5151-5151"})
                EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
    }
};

}  // namespace sdktest
