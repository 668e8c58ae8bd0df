#pragma once
// The application's main Android activity, a seam of the platform layer: native code calls
// its methods by name with string and int arguments; the publisher SDK behind it answers
// later by sending one JSON text to a named method of a named scene object (SendMessage).
// A device build installs the real activity (through JNI) with Install. Desktop runs and
// tests get StandInActivity, whose answers come from the settings "activity.*" or a test.
// Without an activity (the setting activity.present = false), every call throws, as the
// engine's call on a missing activity would.
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/platform/PlatformAnswers.h"

namespace vandra::engine {
class Runtime;
class Settings;
}  // namespace vandra::engine

namespace vandra::engine::platform {

using ActivityArg = std::variant<std::string, int>;

class AndroidActivity {
public:
    virtual ~AndroidActivity() = default;
    // The current activity of the application; throws std::runtime_error when there is none.
    static AndroidActivity& Current(Runtime& runtime);
    static void Install(Runtime& runtime, std::unique_ptr<AndroidActivity> activity);

    // Calls a void method; throws std::runtime_error when the activity has no such method.
    virtual void Call(const std::string& method, const std::vector<ActivityArg>& args) = 0;
    virtual int CallInt(const std::string& method, const std::vector<ActivityArg>& args) = 0;
};

class StandInActivity : public AndroidActivity {
public:
    StandInActivity(Runtime& runtime, const Settings& settings);

    struct CallRecord {
        std::string method;
        std::vector<ActivityArg> args;
    };
    std::vector<CallRecord> calls;
    int channelId = 0;
    int initCode = 0, payCode = 0, exitCode = 1;
    std::map<std::string, std::string> user;  // the "data" of a successful login answer
    int answerFrames = 3;
    // Replaces the answer to the next call of `method` by `json` (sent to the object and
    // method that call names); for tests of malformed or unusual answers.
    void AnswerNext(const std::string& method, std::string json) { overrides_[method] = std::move(json); }
    // An answer the SDK sends of its own accord to the registered user callback.
    void SendUserAnswer(const std::string& json);

    void Call(const std::string& method, const std::vector<ActivityArg>& args) override;
    int CallInt(const std::string& method, const std::vector<ActivityArg>& args) override;

private:
    void Send(const std::string& object, const std::string& method, std::string json);
    std::string Take(const std::string& method, std::string json);
    Runtime& runtime_;
    PlatformAnswers answers_;
    std::string userObject_, userMethod_;
    std::map<std::string, std::string> overrides_;
};

}  // namespace vandra::engine::platform
