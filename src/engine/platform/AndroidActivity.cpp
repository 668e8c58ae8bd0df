/*
 * Hands out the runtime's activity and simulates one whose SDK answers by message some frames
 * later. Call logs the call, picks a branch by method name and builds a JSON text of code, message
 * and data; Take may swap in a prepared text, and Send queues it for a scene object. The init, pay
 * and exit calls name their receiver in their first two arguments, while login and logout answer
 * the pair stored by setUserCallback, which therefore has to come first.
 */
#include "engine/platform/AndroidActivity.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

#include "engine/Log.h"
#include "engine/platform/PlatformSeam.h"

namespace vandra::engine::platform {
namespace {

// A missing argument and an int both read as "", so callers need no checks of their own. The
// result may refer into args and must not outlive it.
const std::string& Text(const std::vector<ActivityArg>& args, size_t i) {
    static const std::string empty;
    if (i >= args.size()) return empty;
    if (auto* s = std::get_if<std::string>(&args[i])) return *s;
    return empty;
}

}  // namespace

AndroidActivity& AndroidActivity::Current(Runtime& runtime) {
    // The lambda states its return type because its two returns, nullptr and a StandInActivity
    // pointer, would not deduce to one type.
    AndroidActivity* activity = PlatformSeam<AndroidActivity>::Find(runtime, [&]() -> std::unique_ptr<AndroidActivity> {
        if (!runtime.GetSettings().GetBool("activity.present", true)) return nullptr;
        return std::make_unique<StandInActivity>(runtime, runtime.GetSettings());
    });
    if (!activity) throw std::runtime_error("no Android activity: the application runs without one");
    return *activity;
}

void AndroidActivity::Install(Runtime& runtime, std::unique_ptr<AndroidActivity> activity) {
    PlatformSeam<AndroidActivity>::Install(runtime, std::move(activity));
}

StandInActivity::StandInActivity(Runtime& runtime, const Settings& s) : runtime_(runtime), answers_(runtime) {
    channelId = static_cast<int>(s.GetInt("activity.channel_id", 0));
    initCode = static_cast<int>(s.GetInt("activity.init_code", 0));
    payCode = static_cast<int>(s.GetInt("activity.pay_code", 0));
    exitCode = static_cast<int>(s.GetInt("activity.exit_code", 1));
    answerFrames = static_cast<int>(s.GetInt("activity.answer_frames", 3));
    for (const char* key : {"appId", "token", "openId", "exInfo", "userName", "packageId", "channelId", "customData"})
        user[key] = s.Get(std::string("activity.user.") + key, "");
    // An empty setting counts as unset for these two. The other keys stay in the map as "", so a
    // login answer carries them all.
    if (user["openId"].empty()) user["openId"] = "20001";
    if (user["userName"].empty()) user["userName"] = "player";
}

// A prepared answer serves once: it is erased here, and the next call of the method gets the built
// text again.
std::string StandInActivity::Take(const std::string& method, std::string json) {
    if (auto it = overrides_.find(method); it != overrides_.end()) {
        json = std::move(it->second);
        overrides_.erase(it);
    }
    return json;
}

void StandInActivity::Send(const std::string& object, const std::string& method, std::string json) {
    // The lambda holds copies because it runs after Send has returned, when the caller's argument
    // list may be gone.
    answers_.Later(answerFrames, [this, object, method, json = std::move(json)] {
        if (!SendMessage(runtime_, object, method, json))
            Log::Warning("activity: no object " + object + " with a method " + method + " took the answer");
    });
}

void StandInActivity::SendUserAnswer(const std::string& json) {
    if (!userObject_.empty()) Send(userObject_, userMethod_, json);
}

void StandInActivity::Call(const std::string& method, const std::vector<ActivityArg>& args) {
    // Logged before the name is examined, so a call that ends in the throw below is in the list
    // too.
    calls.push_back({method, args});
    using nlohmann::json;
    if (method == "setUserCallback") {
        userObject_ = Text(args, 0);
        userMethod_ = Text(args, 1);
    } else if (method == "init") {
        Send(Text(args, 0), Text(args, 1),
             Take(method, json{{"code", initCode}, {"message", ""}, {"data", json::object()}}.dump()));
    } else if (method == "login") {
        json data = json::object();
        for (auto& [k, v] : user) data[k] = v;
        // Taken before the callback check, so a login with no callback registered still uses up
        // its prepared answer.
        std::string answer = Take(method, json{{"code", 0}, {"message", ""}, {"data", data}}.dump());
        if (!userObject_.empty()) Send(userObject_, userMethod_, answer);
    } else if (method == "logout") {
        std::string answer =
            Take(method, json{{"code", 2}, {"message", "logged out"}, {"data", json::object()}}.dump());
        if (!userObject_.empty()) Send(userObject_, userMethod_, answer);
    } else if (method == "pay") {
        std::string order;
        try {
            // Text that does not parse, is not an object or has a non-string orderId throws here;
            // order then stays empty and the answer is still sent.
            order = json::parse(Text(args, 2)).value("orderId", "");
        } catch (const std::exception&) {}
        Send(Text(args, 0), Text(args, 1),
             Take(method, json{{"code", payCode}, {"message", ""}, {"data", {{"orderId", order}}}}.dump()));
    } else if (method == "exit") {
        Send(Text(args, 0), Text(args, 1),
             Take(method, json{{"code", exitCode}, {"message", ""}, {"data", json::object()}}.dump()));
    } else if (method == "releaseResource" || method == "submitData" || method == "startLevel" ||
               method == "failLevel" || method == "finishLevel" || method == "buy") {
        // recorded; these have no answer
    } else {
        throw std::runtime_error("activity has no method " + method);
    }
}

// Int methods have their own set of names: getChannelId passed to Call throws. The value returns
// directly, untouched by AnswerNext.
int StandInActivity::CallInt(const std::string& method, const std::vector<ActivityArg>& args) {
    calls.push_back({method, args});
    if (method == "getChannelId") return channelId;
    throw std::runtime_error("activity has no int method " + method);
}

}  // namespace vandra::engine::platform
