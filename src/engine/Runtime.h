#pragma once
// The runtime owns what lives for the process: the scene, the clocks, the task scheduler, the
// delayed calls and the services. Runtime::Tick runs exactly one frame, in this order:
//
//   1. clocks advance (frame time given by the caller), input of the frame is latched
//   2. fixed steps: FixedUpdate of every active component, once per elapsed fixed step
//      (each followed by the FixedUpdate step hooks)
//   3. Start of components that have not started
//   4. Update (then the Update step hooks)
//   5. pollers (HTTP, tweens, ...) and resumed tasks (next-frame, timed and polled waits)
//   6. due delayed calls (Invoke)
//   7. LateUpdate (then the LateUpdate step hooks)
//   8. immediate-mode GUI pass (OnGUI)
//   9. the display renders the frame (when one is installed)
//  10. end-of-frame tasks
//  11. queued destructions
//
// Every per-frame walk visits only what existed when it began; what is removed during it is
// marked and compacted afterwards.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/Component.h"
#include "engine/Display.h"
#include "engine/Gui.h"
#include "engine/Input.h"
#include "engine/KeyStore.h"
#include "engine/Platform.h"
#include "engine/Prefs.h"
#include "engine/SceneObject.h"
#include "engine/Screen.h"
#include "engine/Settings.h"
#include "engine/Task.h"
#include "engine/Time.h"
#include "engine/WallClock.h"

namespace vandra::engine {

class Template;
struct TemplateNode;

class Runtime {
public:
    Runtime();
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // The live runtime of this process (the last one made that still exists).
    static Runtime* Current();

    void Tick(double seconds);

    // Scene.
    SceneObject& CreateObject(std::string name, SceneObject* parent = nullptr);
    // A copy of `original` and its children, under `parent` or at the root: name (the copy
    // itself gets "(Clone)" appended), tag, layer, transform, active flag, and every
    // component that can copy itself (Component::Clone).
    SceneObject& Instantiate(const SceneObject& original, SceneObject* parent = nullptr);
    // A new tree of objects from a template object (Template.h), named like a copy: the
    // top object gets "(Clone)" appended. Fields are set before each component's Awake.
    // Throws TemplateError (for a kind unregistered since the template was read); then
    // nothing of the tree is left in the scene.
    SceneObject& Instantiate(const Template& original, SceneObject* parent = nullptr);
    SceneObject* Find(std::string_view name) const;  // active objects only, like the engine's Find
    SceneObject* FindWithTag(std::string_view tag) const;
    const std::vector<std::shared_ptr<SceneObject>>& roots() const { return roots_; }
    void Destroy(SceneObject& object);   // queued to the end of the frame
    void Destroy(Component& component);  // queued to the end of the frame
    void DestroyImmediate(SceneObject& object);
    void DestroyImmediate(Component& component);

    // Application notifications, forwarded to every component.
    void NotifyPause(bool paused);
    void NotifyFocus(bool focused);
    // Sends OnApplicationQuit to every component, then tears the scene down.
    void Shutdown();
    void RequestQuit() { quitRequested_ = true; }
    bool QuitRequested() const { return quitRequested_; }

    // Clocks.
    Time& GetTime() { return time_; }
    const Time& GetTime() const { return time_; }
    WallClock& GetWallClock() { return *wallClock_; }
    void SetWallClock(std::shared_ptr<WallClock> clock) { wallClock_ = std::move(clock); }

    // Services.
    Platform& GetPlatform() { return platform_; }
    Screen& GetScreen() { return screen_; }
    Application& GetApplication() { return application_; }
    Input& GetInput() { return input_; }
    Gui& GetGui() { return gui_; }
    Settings& GetSettings() { return settings_; }
    // The display that renders each frame (none in a bare runtime). The runtime owns it.
    void SetDisplay(std::shared_ptr<Display> display) { display_ = std::move(display); }
    Display* GetDisplay() const { return display_.get(); }
    // Opened at first use in the persistent folder (in memory when there is none).
    Prefs& GetPrefs();
    KeyStore& GetKeyStore();

    // Work polled once per frame, just before tasks resume. Returns an id for RemovePoller.
    int AddPoller(std::function<void()> poll);
    void RemovePoller(int id);

    // Work run right after every component's hook of a step: after each fixed step's
    // FixedUpdate, after Update (before the pollers), after LateUpdate. For the script
    // host's per-frame functions. Returns an id for RemoveStepHook.
    enum class Step { FixedUpdate, Update, LateUpdate };
    int AddStepHook(Step step, std::function<void()> hook);
    void RemoveStepHook(int id);

    // One instance of T per runtime, made on first use, destroyed with the runtime.
    // Looked up many times a frame: the last instance found is kept per type, for the
    // runtime it came from (each runtime has a serial of its own, changed when it goes).
    template <class T>
    T& Singleton(bool* created = nullptr) {
        static thread_local struct {
            std::uint64_t serial = 0;
            T* instance = nullptr;
        } last;
        if (last.serial == serial_ && last.instance) {
            if (created) *created = false;
            return *last.instance;
        }
        auto& slot = singletons_[std::type_index(typeid(T))];
        if (created) *created = !slot;
        if (!slot) slot = std::make_shared<T>();
        T* instance = static_cast<T*>(slot.get());
        last = {serial_, instance};
        return *instance;
    }

    // The registry of manager instances (the `mInst` of each kind, engine/Instance.h): one
    // entry per kind, set by the instance's creation step and forgotten when the component that
    // owns it is destroyed. A new runtime has none.
    template <class T>
    T* InstanceOf() const {
        return static_cast<T*>(FindInstance(std::type_index(typeid(T))));
    }
    void* FindInstance(std::type_index kind) const;
    // A null instance forgets the kind's entry.
    void SetInstance(std::type_index kind, void* instance, Component* owner);
    // Sets the entry in the owner's runtime (the live one for a component not yet attached);
    // with no owner, forgets the live runtime's entry.
    static void AssignInstance(std::type_index kind, void* instance, Component* owner);

    // Tasks (normally reached through Component::StartCoroutine).
    TaskId StartTask(Component* owner, Task task);
    void StopTask(TaskId id);
    void StopTasksOf(const Component* owner);
    size_t TaskCount() const;

    // Delayed calls (normally reached through Component::Invoke).
    void ScheduleInvoke(Component* owner, const std::string& name, double delay, double rate);
    void CancelInvokes(const Component* owner, const std::string* name);
    bool HasInvoke(const Component* owner, const std::string& name) const;

private:
    friend class SceneObject;
    friend class Component;
    struct TaskEntry {
        TaskId id;
        Component* owner;
        Task::Handle root;
        bool stopped = false;
    };
    struct InvokeEntry {
        Component* owner;
        std::string name;
        double due;
        double rate;  // < 0: once
        bool cancelled = false;
    };

    void Register(const std::shared_ptr<Component>& c);
    void RunFixedSteps();
    void ForEachLive(const char* hook, void (*step)(Component&), bool needsStart, unsigned char idle);
    void ResumeTasks(bool endOfFrame);
    void CompactTasks();
    void FireInvokes();
    void RunDestructions();
    void DestroyNow(Component& c);
    void DestroyObjectNow(SceneObject& o);
    void DestroyObjectsNow(const std::vector<std::shared_ptr<SceneObject>>& tops);
    void DestroyScene();
    void ForAll(const char* hook, const std::function<void(Component&)>& fn);

public:
    // Runs one lifecycle hook of a component; a failure is logged with the component's kind
    // and object, and the frame goes on.
    template <class F>
    static void Guard(Component& c, const char* hook, F&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            ReportHookFailure(c, hook, e.what());
        } catch (...) {
            ReportHookFailure(c, hook, "unknown error");
        }
    }
    static void ReportHookFailure(Component& c, const char* hook, const char* what);
    static std::string KindName(const Component& c);

private:
    Time time_;
    std::shared_ptr<WallClock> wallClock_;
    Platform platform_;
    Screen screen_;
    Application application_;
    Input input_;
    Gui gui_;
    Settings settings_;
    std::unique_ptr<Prefs> prefs_;
    std::unique_ptr<KeyStore> keyStore_;
    std::shared_ptr<Display> display_;

    std::vector<std::shared_ptr<SceneObject>> roots_;
    std::vector<std::shared_ptr<Component>> components_;  // creation order
    bool componentsDirty_ = false;
    // Walks over components_ in progress: the list is compacted only when there are none.
    int walks_ = 0;
    struct Walk {
        explicit Walk(Runtime& rt) : rt_(rt) { ++rt_.walks_; }
        ~Walk() { --rt_.walks_; }
        Walk(const Walk&) = delete;
        Walk& operator=(const Walk&) = delete;
        Runtime& rt_;
    };
    std::vector<std::weak_ptr<Component>> destroyQueue_;
    std::vector<std::weak_ptr<SceneObject>> objectDestroyQueue_;

    std::vector<TaskEntry> tasks_;
    TaskId nextTaskId_ = 1;
    bool walkingTasks_ = false;
    std::vector<InvokeEntry> invokes_;
    std::vector<std::pair<int, std::function<void()>>> pollers_;
    int nextPollerId_ = 1;
    struct StepHook {
        int id;
        Step step;
        std::function<void()> hook;
    };
    std::vector<StepHook> stepHooks_;
    void RunStepHooks(Step step);

    std::unordered_map<std::type_index, std::shared_ptr<void>> singletons_;
    static std::uint64_t NextSerial();
    std::uint64_t serial_ = NextSerial();
    struct InstanceEntry {
        void* instance;
        Component* owner;
    };
    std::unordered_map<std::type_index, InstanceEntry> instances_;
    void ForgetInstancesOf(const Component* owner);
    bool quitRequested_ = false;
    bool shutDown_ = false;
    Runtime* previous_ = nullptr;
};

}  // namespace vandra::engine
