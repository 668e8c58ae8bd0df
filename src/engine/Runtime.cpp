#include "engine/Runtime.h"

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "engine/ComponentKinds.h"
#include "engine/Instance.h"
#include "engine/Log.h"
#include "engine/Template.h"

namespace vandra::engine {
namespace {
Runtime* g_current = nullptr;
}

// Runtimes are chained through previous_, so Current() goes back to the earlier one when the
// newest is destroyed.
Runtime::Runtime() : wallClock_(std::make_shared<SystemWallClock>()) {
    previous_ = g_current;
    g_current = this;
}

Runtime::~Runtime() {
    // Tear the scene down (OnDisable/OnDestroy) without quit notifications.
    shutDown_ = true;
    DestroyScene();
    components_.clear();
    for (auto& t : tasks_)
        if (t.root) t.root.destroy();
    tasks_.clear();
    serial_ = NextSerial();  // instances kept by Singleton lookups are gone from here on
    singletons_.clear();
    instances_.clear();
    display_.reset();
    if (g_current == this) g_current = previous_;
}

Runtime* Runtime::Current() { return g_current; }

std::uint64_t Runtime::NextSerial() {
    static std::atomic<std::uint64_t> next{1};
    return next++;
}

// ---------------------------------------------------------------- instances

void* Runtime::FindInstance(std::type_index kind) const {
    auto it = instances_.find(kind);
    return it == instances_.end() ? nullptr : it->second.instance;
}

void Runtime::SetInstance(std::type_index kind, void* instance, Component* owner) {
    if (instance)
        instances_.insert_or_assign(kind, InstanceEntry{instance, owner});
    else
        instances_.erase(kind);
}

void Runtime::AssignInstance(std::type_index kind, void* instance, Component* owner) {
    Runtime* rt = owner && owner->runtime_ ? owner->runtime_ : g_current;
    if (rt) rt->SetInstance(kind, instance, owner);
}

void Runtime::ForgetInstancesOf(const Component* owner) {
    std::erase_if(instances_, [owner](const auto& entry) { return entry.second.owner == owner; });
}

namespace instances {

void* Current(std::type_index kind) { return g_current ? g_current->FindInstance(kind) : nullptr; }

void Set(std::type_index kind, void* instance, Component* owner) { Runtime::AssignInstance(kind, instance, owner); }

}  // namespace instances

// typeid on a reference gives the dynamic type, so a Rotator passed as a Component yields
// "engine::Rotator". The demangled buffer is malloc memory and has to be freed here; if demangling
// fails, the mangled name is used.
std::string Runtime::KindName(const Component& c) {
    int status = 0;
    const char* mangled = typeid(c).name();
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    return name;
}

// Builds lines such as "Update of engine::Rotator on 'Lamp' failed: boom"; the object part is
// dropped for a component that has no object.
void Runtime::ReportHookFailure(Component& c, const char* hook, const char* what) {
    std::string where = c.object_ ? " on '" + c.object_->name() + "'" : "";
    Log::Error(std::string(hook) + " of " + KindName(c) + where + " failed: " + what);
}

// ---------------------------------------------------------------- frame

void Runtime::Tick(double seconds) {
    if (time_.captureFramerate > 0) seconds = 1.0 / time_.captureFramerate;
    if (seconds < 0) seconds = 0;
    time_.frameCount++;
    time_.unscaledDeltaTime = seconds;
    time_.deltaTime = seconds * time_.timeScale;
    time_.unscaledTime += seconds;
    time_.time += time_.deltaTime;
    time_.realtimeSinceStartup += seconds;
    input_.BeginFrame();

    RunFixedSteps();

    {  // Start, for components that have not started yet
        Walk walk(*this);
        size_t n = components_.size();
        for (size_t i = 0; i < n; ++i) {
            Component* c = components_[i].get();
            if (c->started_ || !c->isActiveAndEnabled()) continue;
            c->started_ = true;
            Guard(*c, "Start", [&] { c->Start(); });
        }
    }
    ForEachLive(
        "Update", [](Component& c) { c.Update(); }, true, Component::kIdleUpdate);
    RunStepHooks(Step::Update);

    {
        size_t n = pollers_.size();
        for (size_t i = 0; i < n && i < pollers_.size(); ++i) {
            auto poll = pollers_[i].second;
            if (!poll) continue;
            try {
                poll();
            } catch (const std::exception& e) {
                Log::Error(std::string("frame poller failed: ") + e.what());
            }
        }
        std::erase_if(pollers_, [](auto& p) { return !p.second; });
    }
    ResumeTasks(false);
    FireInvokes();
    ForEachLive(
        "LateUpdate", [](Component& c) { c.LateUpdate(); }, true, Component::kIdleLateUpdate);
    RunStepHooks(Step::LateUpdate);
    gui_.BeginFrame();
    ForEachLive(
        "OnGUI", [](Component& c) { c.OnGUI(); }, true, Component::kIdleOnGUI);
    if (display_) display_->RenderFrame();
    ResumeTasks(true);
    RunDestructions();
}

// Step hooks and pollers draw ids from the same counter, so an id given to one kind does not match
// an entry of the other.
int Runtime::AddStepHook(Step step, std::function<void()> hook) {
    int id = nextPollerId_++;
    stepHooks_.push_back({id, step, std::move(hook)});
    return id;
}

void Runtime::RemoveStepHook(int id) {
    for (auto& h : stepHooks_)
        if (h.id == id) h.hook = nullptr;  // compacted after the walk
}

void Runtime::RunStepHooks(Step step) {
    if (stepHooks_.empty()) return;
    size_t n = stepHooks_.size();
    for (size_t i = 0; i < n && i < stepHooks_.size(); ++i) {
        if (stepHooks_[i].step != step || !stepHooks_[i].hook) continue;
        // Copied for the same reason as a poller: the hook may clear or move its own entry while
        // it runs.
        auto hook = stepHooks_[i].hook;
        try {
            hook();
        } catch (const std::exception& e) {
            Log::Error(std::string("frame step hook failed: ") + e.what());
        }
    }
    std::erase_if(stepHooks_, [](auto& h) { return !h.hook; });
}

void Runtime::RunFixedSteps() {
    double frameDelta = time_.deltaTime;
    int steps = 0;
    while (time_.fixedTime + time_.fixedDeltaTime <= time_.time + 1e-9) {
        if (++steps > time_.maxFixedStepsPerFrame) {
            time_.fixedTime = time_.time;  // drop the backlog after a stall
            break;
        }
        time_.fixedTime += time_.fixedDeltaTime;
        time_.inFixedTimeStep = true;
        time_.deltaTime = time_.fixedDeltaTime;
        ForEachLive(
            "FixedUpdate", [](Component& c) { c.FixedUpdate(); }, false, Component::kIdleFixedUpdate);
        RunStepHooks(Step::FixedUpdate);
        time_.inFixedTimeStep = false;
        time_.deltaTime = frameDelta;
    }
}

void Runtime::ForEachLive(const char* hook, void (*step)(Component&), bool needsStart, unsigned char idle) {
    // The list owns every component it holds until it is compacted, which waits for the walks
    // to end: plain pointers are enough here, and the list may grow meanwhile.
    Walk walk(*this);
    size_t n = components_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = components_[i].get();
        if ((c->idleHooks_ & idle) || !c->isActiveAndEnabled() || (needsStart && !c->started_)) continue;
        Guard(*c, hook, [&] { step(*c); });
    }
}

// ---------------------------------------------------------------- scene

void Runtime::Register(const std::shared_ptr<Component>& c) { components_.push_back(c); }

// The parent's child list, or roots_ when there is no parent, holds the owning pointer; the
// returned reference is good only while something still owns the object.
SceneObject& Runtime::CreateObject(std::string name, SceneObject* parent) {
    auto o = std::make_shared<SceneObject>(*this, std::move(name));
    o->parent_ = parent;
    (parent ? parent->children_ : roots_).push_back(o);
    return *o;
}

SceneObject& Runtime::Instantiate(const SceneObject& original, SceneObject* parent) {
    SceneObject& top = CreateObject(original.name() + "(Clone)", parent);
    top.CopyFrom(original);
    // Depth first, each object copied before its next sibling is made, with a stack of our
    // own however deep the tree is. The copy may be made inside the original's own tree: it
    // is never copied into itself.
    struct Step {
        std::shared_ptr<SceneObject> from;
        SceneObject* toParent;
    };
    std::vector<Step> stack;
    auto pushChildren = [&](const SceneObject& from, SceneObject& to) {
        // A copy of the list: waking the copied components may change the original's.
        std::vector<std::shared_ptr<SceneObject>> kids = from.children();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back({*it, &to});
    };
    pushChildren(original, top);
    while (!stack.empty()) {
        Step step = std::move(stack.back());
        stack.pop_back();
        if (step.from->destroyed() || step.from.get() == &top) continue;
        SceneObject& to = CreateObject(step.from->name(), step.toParent);
        to.CopyFrom(*step.from);
        pushChildren(*step.from, to);
    }
    return top;
}

SceneObject& Runtime::Instantiate(const Template& original, SceneObject* parent) {
    SceneObject& top = CreateObject(original.root().name + "(Clone)", parent);
    auto fill = [&](const TemplateNode& node, SceneObject& to) {
        to.tag = node.tag;
        to.layer = node.layer;
        to.localPosition = node.position;
        to.localEulerAngles = node.rotation;
        to.localScale = node.scale;
        to.SetActiveSilently(node.active);  // before the components, so that they wake in the right state
        for (const TemplateComponent& tc : node.components) {
            const ComponentKinds::Kind* kind = ComponentKinds::Find(tc.kind);
            if (!kind)
                throw TemplateError("template " + original.origin() + ": unknown component kind '" + tc.kind + "'");
            std::shared_ptr<Component> c = kind->create();
            try {
                ComponentKinds::ApplyFields(*kind, *c, tc.fields);
            } catch (const FieldError& e) {
                throw TemplateError("template " + original.origin() + ": " + e.what());
            }
            c->enabled_ = tc.enabled;
            to.Attach(std::move(c));
        }
    };
    struct Step {
        const TemplateNode* node;
        SceneObject* toParent;
    };
    try {
        // Depth first, in the template's order, each object made and filled before its next
        // sibling is made, with a stack of our own.
        fill(original.root(), top);
        std::vector<Step> stack;
        auto pushChildren = [&](const TemplateNode& node, SceneObject& to) {
            for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) stack.push_back({&*it, &to});
        };
        pushChildren(original.root(), top);
        while (!stack.empty()) {
            Step step = stack.back();
            stack.pop_back();
            SceneObject& to = CreateObject(step.node->name, step.toParent);
            fill(*step.node, to);
            pushChildren(*step.node, to);
        }
    } catch (...) {
        DestroyImmediate(top);
        throw;
    }
    return top;
}

namespace {
// The first active object, depth first, whose subtree is not under an inactive object.
template <class Pred>
SceneObject* FindIn(const std::vector<std::shared_ptr<SceneObject>>& list, Pred& pred) {
    std::vector<SceneObject*> stack;
    for (auto it = list.rbegin(); it != list.rend(); ++it) stack.push_back(it->get());
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        if (o->destroyed() || !o->activeSelf()) continue;
        if (pred(*o)) return o;
        const auto& kids = o->children();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(it->get());
    }
    return nullptr;
}
}  // namespace

SceneObject* Runtime::Find(std::string_view name) const {
    auto pred = [&](SceneObject& o) { return o.name() == name; };
    return FindIn(roots_, pred);
}

SceneObject* Runtime::FindWithTag(std::string_view tag) const {
    auto pred = [&](SceneObject& o) { return o.tag == tag; };
    return FindIn(roots_, pred);
}

// The flag makes repeated calls harmless, and the queue holds weak pointers, so an object
// destroyed and freed before the end of the frame is simply skipped.
void Runtime::Destroy(SceneObject& object) {
    if (object.destroyQueued_) return;
    object.destroyQueued_ = true;
    objectDestroyQueue_.push_back(object.weak_from_this());
}

void Runtime::Destroy(Component& component) {
    if (component.destroyQueued_) return;
    component.destroyQueued_ = true;
    destroyQueue_.push_back(component.weak_from_this());
}

void Runtime::DestroyImmediate(SceneObject& object) { DestroyObjectNow(object); }
void Runtime::DestroyImmediate(Component& component) { DestroyNow(component); }

void Runtime::DestroyNow(Component& c) {
    if (c.destroyed_) return;
    auto keep = c.shared_from_this();
    c.destroyQueued_ = true;
    if (c.enableNotified_) {
        c.enableNotified_ = false;
        Guard(c, "OnDisable", [&] { c.OnDisable(); });
    }
    Guard(c, "OnDestroy", [&] { c.OnDestroy(); });
    ForgetInstancesOf(&c);
    c.destroyed_ = true;
    StopTasksOf(&c);
    CancelInvokes(&c, nullptr);
    if (c.object_) std::erase(c.object_->components_, keep);
    componentsDirty_ = true;
}

void Runtime::DestroyObjectNow(SceneObject& o) { DestroyObjectsNow({o.shared_from_this()}); }

// Destroys each object with its subtree: the components of an object (OnDisable, OnDestroy)
// before those of its children, siblings in order, with a stack of our own however deep the
// tree is. Each list of children is compacted once, after all of them went, so a wide tree
// goes in time linear in its size.
void Runtime::DestroyObjectsNow(const std::vector<std::shared_ptr<SceneObject>>& tops) {
    struct Step {
        std::shared_ptr<SceneObject> o;
        bool done;  // its subtree went: mark it and compact its own list
    };
    std::vector<std::shared_ptr<SceneObject>> detachFrom;  // parents whose lists held a top
    bool detachFromRoots = false;
    std::vector<Step> stack;
    for (auto& top : tops) {
        if (!top || top->destroyed_) continue;
        if (top->parent_)
            detachFrom.push_back(top->parent_->shared_from_this());
        else
            detachFromRoots = true;
        stack.push_back({top, false});
        while (!stack.empty()) {
            Step step = std::move(stack.back());
            stack.pop_back();
            SceneObject& o = *step.o;
            if (step.done) {
                std::erase_if(o.children_, [](auto& k) { return k->destroyed_; });
                o.destroyed_ = true;
                continue;
            }
            if (o.destroyed_) continue;
            o.destroyQueued_ = true;
            auto comps = o.components_;
            for (auto& c : comps) DestroyNow(*c);
            stack.push_back({step.o, true});
            // A copy: the components' OnDestroy may change the children.
            std::vector<std::shared_ptr<SceneObject>> kids = o.children_;
            for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back({*it, false});
        }
    }
    std::sort(detachFrom.begin(), detachFrom.end());
    detachFrom.erase(std::unique(detachFrom.begin(), detachFrom.end()), detachFrom.end());
    for (auto& p : detachFrom) std::erase_if(p->children_, [](auto& k) { return k->destroyed_; });
    if (detachFromRoots) std::erase_if(roots_, [](auto& k) { return k->destroyed_; });
}

void Runtime::RunDestructions() {
    while (!destroyQueue_.empty() || !objectDestroyQueue_.empty()) {
        auto comps = std::move(destroyQueue_);
        destroyQueue_.clear();
        for (auto& w : comps)
            if (auto c = w.lock()) DestroyNow(*c);
        auto queued = std::move(objectDestroyQueue_);
        objectDestroyQueue_.clear();
        std::vector<std::shared_ptr<SceneObject>> objs;
        objs.reserve(queued.size());
        for (auto& w : queued)
            if (auto o = w.lock()) objs.push_back(std::move(o));
        DestroyObjectsNow(objs);
    }
    if (componentsDirty_ && walks_ == 0) {
        std::erase_if(components_, [](auto& c) { return c->destroyed_; });
        componentsDirty_ = false;
    }
    CompactTasks();
}

// Unlike the per-frame walks, this reaches inactive and disabled components too. The copied list
// keeps them alive, and one destroyed by an earlier callback is skipped.
void Runtime::ForAll(const char* hook, const std::function<void(Component&)>& fn) {
    auto comps = components_;
    for (auto& c : comps)
        if (!c->destroyed_) Guard(*c, hook, [&] { fn(*c); });
}

void Runtime::NotifyPause(bool paused) {
    application_.isPaused = paused;
    ForAll("OnApplicationPause", [paused](Component& c) { c.OnApplicationPause(paused); });
}

void Runtime::NotifyFocus(bool focused) {
    application_.isFocused = focused;
    ForAll("OnApplicationFocus", [focused](Component& c) { c.OnApplicationFocus(focused); });
}

// OnApplicationQuit goes out while the scene is still whole. A second call does nothing.
void Runtime::Shutdown() {
    if (shutDown_) return;
    ForAll("OnApplicationQuit", [](Component& c) { c.OnApplicationQuit(); });
    shutDown_ = true;
    DestroyScene();
    RunDestructions();
}

void Runtime::DestroyScene() {
    auto roots = roots_;
    DestroyObjectsNow(roots);
}

// ---------------------------------------------------------------- services

Prefs& Runtime::GetPrefs() {
    // The folder is read only at first use, so a later change of persistentDataPath does not move
    // an open store. "/data" gives "/data/prefs.sqlite".
    if (!prefs_) {
        const auto& dir = platform_.persistentDataPath;
        prefs_ = std::make_unique<Prefs>(dir.empty() ? "" : dir + "/prefs.sqlite");
    }
    return *prefs_;
}

KeyStore& Runtime::GetKeyStore() {
    if (!keyStore_) {
        const auto& dir = platform_.persistentDataPath;
        keyStore_ = std::make_unique<KeyStore>(dir.empty() ? "" : dir + "/keystore");
    }
    return *keyStore_;
}

int Runtime::AddPoller(std::function<void()> poll) {
    int id = nextPollerId_++;
    pollers_.emplace_back(id, std::move(poll));
    return id;
}

void Runtime::RemovePoller(int id) {
    for (auto& p : pollers_)
        if (p.first == id) p.second = nullptr;  // compacted after the poll pass
}

// ---------------------------------------------------------------- tasks

namespace {
// Follows the chain of awaited child tasks to the innermost one, whose wait decides when the whole
// chain goes on.
Task::Handle Leaf(Task::Handle h) {
    while (h.promise().wait == WaitKind::Child && h.promise().child) h = h.promise().child;
    return h;
}

void LogTaskError(const std::exception_ptr& error, Component* owner) {
    std::string what = "unknown error";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {}
    if (owner)
        Runtime::ReportHookFailure(*owner, "task", what.c_str());
    else
        Log::Error("task failed: " + what);
}
}  // namespace

// Takes over the coroutine and runs it at once up to its first wait. Returns 0 for an invalid task
// or a destroyed owner; real ids start at 1, and a task that finishes straight away still gets
// one.
TaskId Runtime::StartTask(Component* owner, Task task) {
    if (!task.Valid() || (owner && owner->destroyed_)) return 0;
    TaskId id = nextTaskId_++;
    Task::Handle root = task.Release();
    root.promise().runtime = this;
    // Records the starting frame, so that ResumeTasks does not resume a plain wait within the same
    // frame.
    root.promise().frame = time_.frameCount;
    tasks_.push_back({id, owner, root});
    // An index, not a reference: the task may start others and reallocate tasks_. With
    // walkingTasks_ set nothing is erased, so the index stays right and a running frame is not
    // destroyed under itself.
    size_t index = tasks_.size() - 1;
    bool outer = !walkingTasks_;
    walkingTasks_ = true;
    root.resume();  // runs up to its first wait, like the engine does
    if (root.done()) {
        if (root.promise().error) LogTaskError(root.promise().error, owner);
        tasks_[index].stopped = true;
    }
    // When started from inside another task, compaction is left to the outermost walk.
    if (outer) {
        walkingTasks_ = false;
        CompactTasks();
    }
    return id;
}

void Runtime::StopTask(TaskId id) {
    for (auto& t : tasks_)
        if (t.id == id) t.stopped = true;
    if (!walkingTasks_) CompactTasks();
}

void Runtime::StopTasksOf(const Component* owner) {
    for (auto& t : tasks_)
        if (t.owner == owner) t.stopped = true;
    if (!walkingTasks_) CompactTasks();
}

size_t Runtime::TaskCount() const {
    return std::count_if(tasks_.begin(), tasks_.end(), [](auto& t) { return !t.stopped; });
}

void Runtime::ResumeTasks(bool endOfFrame) {
    bool outer = !walkingTasks_;
    walkingTasks_ = true;
    size_t n = tasks_.size();
    for (size_t i = 0; i < n; ++i) {
        if (tasks_[i].stopped) continue;
        Task::Handle root = tasks_[i].root;
        Task::Handle leaf = Leaf(root);
        auto& p = leaf.promise();
        bool ready = false;
        if (endOfFrame) {
            ready = p.wait == WaitKind::EndOfFrame;
        } else if (p.wait != WaitKind::EndOfFrame && p.frame < time_.frameCount) {
            switch (p.wait) {
                case WaitKind::None:
                case WaitKind::NextFrame: ready = true; break;
                case WaitKind::GameTime: ready = time_.time >= p.until; break;
                case WaitKind::Realtime: ready = time_.realtimeSinceStartup >= p.until; break;
                case WaitKind::Until: try { ready = !p.pred || p.pred();
                    } catch (...) {
                        ready = true;
                    }
                    break;
                default: break;
            }
        }
        if (!ready) continue;
        p.wait = WaitKind::None;
        p.pred = nullptr;
        leaf.resume();
        if (tasks_[i].stopped) continue;
        if (root.done()) {
            if (root.promise().error) LogTaskError(root.promise().error, tasks_[i].owner);
            tasks_[i].stopped = true;
        }
    }
    if (outer) {
        walkingTasks_ = false;
        CompactTasks();
    }
}

void Runtime::CompactTasks() {
    if (walkingTasks_) return;
    // Destroying a frame may stop further tasks (destructors): loop until stable.
    for (;;) {
        auto it = std::find_if(tasks_.begin(), tasks_.end(), [](auto& t) { return t.stopped; });
        if (it == tasks_.end()) break;
        Task::Handle h = it->root;
        // The entry goes before its frame is destroyed: destructors in the frame may stop tasks
        // and re-enter this function, which must not find the same handle again.
        tasks_.erase(it);
        if (h) h.destroy();
    }
}

// ---------------------------------------------------------------- delayed calls

void Runtime::ScheduleInvoke(Component* owner, const std::string& name, double delay, double rate) {
    if (!owner || owner->destroyed_) return;
    // Due times are in game time, so they follow timeScale; a negative delay counts as 0.
    invokes_.push_back({owner, name, time_.time + std::max(0.0, delay), rate});
}

// A null name cancels every delayed call of the owner. Entries are only marked, as FireInvokes may
// be walking the list.
void Runtime::CancelInvokes(const Component* owner, const std::string* name) {
    for (auto& e : invokes_)
        if (e.owner == owner && (!name || e.name == *name)) e.cancelled = true;
}

bool Runtime::HasInvoke(const Component* owner, const std::string& name) const {
    for (auto& e : invokes_)
        if (!e.cancelled && e.owner == owner && e.name == name) return true;
    return false;
}

void Runtime::FireInvokes() {
    size_t n = invokes_.size();
    for (size_t i = 0; i < n; ++i) {
        if (invokes_[i].cancelled || time_.time < invokes_[i].due) continue;
        Component* owner = invokes_[i].owner;
        // Copied because the step may schedule more calls and reallocate invokes_.
        std::string name = invokes_[i].name;
        // Updated before the call, so the step can cancel its own repetition. Due at 1.0 with rate
        // 0.5, a call fired at 1.6 is next due at 1.5: it fires once per frame until it has caught
        // up. A rate of 0 or less means once.
        if (invokes_[i].rate > 0)
            invokes_[i].due += invokes_[i].rate;
        else
            invokes_[i].cancelled = true;
        auto it = owner->invokables_.find(name);
        if (it == owner->invokables_.end()) {
            Log::Warning("Invoke: " + KindName(*owner) + " has no step named " + name);
            continue;
        }
        auto step = it->second;  // the step may re-register itself
        Guard(*owner, "Invoke", [&] { step(); });
    }
    std::erase_if(invokes_, [](auto& e) { return e.cancelled; });
}

}  // namespace vandra::engine
