/*
 * Turns inotify events from a tree of folders into module reloads. The constructor puts a watch on
 * each folder it can reach. Poll drains the waiting events, gathers the changed paths without
 * duplicates and hands them to Changed, which derives the module names and asks the host to load
 * one. An event carries only a watch descriptor and a bare file name, so folders_ is what turns it
 * back into a path.
 */
#include "script/ScriptWatcher.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <stdexcept>

#include "engine/Log.h"
#include "script/Host.h"

namespace vandra::script {

namespace fs = std::filesystem;

// Trailing slashes go because Changed cuts folder_.size() + 1 characters off a path to get the
// module name.
ScriptWatcher::ScriptWatcher(Host& host, std::string folder) : host_(host), folder_(std::move(folder)) {
    while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error(std::string("cannot watch the script folder: ") + std::strerror(errno));
    AddTree(folder_);
    // AddTree reports no failure, so an empty map is the sign that the root itself was refused.
    // The destructor does not run when a constructor throws, hence the close here.
    if (folders_.empty()) {
        ::close(fd_);
        throw std::runtime_error("cannot watch the script folder " + folder_);
    }
}

ScriptWatcher::~ScriptWatcher() {
    if (fd_ >= 0) ::close(fd_);
}

void ScriptWatcher::AddTree(const std::string& folder) {
    // IN_CLOSE_WRITE waits until the writer is done, IN_MOVED_TO catches editors that save by
    // renaming a temporary file, and IN_CREATE is there for new subfolders.
    constexpr uint32_t kMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE;
    int wd = inotify_add_watch(fd_, folder.c_str(), kMask | IN_ONLYDIR);
    if (wd < 0) return;
    // Adding a folder that is already watched returns the same descriptor, so a folder moved
    // within the tree gets its new path here.
    folders_[wd] = folder;
    std::error_code ec;
    // Linked folders are skipped, so a link to a parent cannot make the recursion endless.
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec)) AddTree(it->path().string());
}

std::vector<std::string> ScriptWatcher::Poll() {
    std::vector<std::string> reloaded;
    std::set<std::string> changed;  // one reload per file, however many events it made
    alignas(inotify_event) char buf[8192];
    while (true) {
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0) break;
        for (char* p = buf; p < buf + n;) {
            auto* ev = reinterpret_cast<inotify_event*>(p);
            // Advance before the checks below, since their continue must move on to the next
            // event.
            p += sizeof(inotify_event) + ev->len;
            auto folder = folders_.find(ev->wd);
            if (folder == folders_.end() || ev->len == 0) continue;
            std::string path = folder->second + "/" + ev->name;
            if (ev->mask & IN_ISDIR) {
                if (ev->mask & (IN_CREATE | IN_MOVED_TO)) AddTree(path);
                continue;
            }
            if (ev->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) changed.insert(path);
        }
    }
    for (const std::string& path : changed) Changed(path, reloaded);
    return reloaded;
}

void ScriptWatcher::Changed(const std::string& path, std::vector<std::string>& reloaded) {
    if (path.size() < 5 || path.compare(path.size() - 4, 4, ".lua") != 0) return;
    // With folder_ "scripts", "scripts/logic/game.lua" gives "logic/game".
    std::string rel = path.substr(folder_.size() + 1, path.size() - folder_.size() - 5);
    std::vector<std::string> names;  // the forms a require may have used
    std::string dotted = rel;
    for (char& c : dotted)
        if (c == '/') c = '.';
    names.push_back(dotted);
    names.push_back(rel);
    if (rel.size() > 5 && rel.compare(rel.size() - 5, 5, "/init") == 0) {
        names.push_back(dotted.substr(0, dotted.size() - 5));
        names.push_back(rel.substr(0, rel.size() - 5));
    }
    for (std::string name : names) {
        try {
            if (!host_.Reload(name)) {
                if (name != entryModule_ || !host_.Rerun(name, entryGlobal_)) continue;
                name = dotted;  // OnReload gets the dotted name, as for required modules
            }
        } catch (const Error& e) {
            if (name == entryModule_)
                engine::Log::Error("script host: " + name + " changed but fails when run again (what ran before " +
                                   "the error stays): " + e.message());
            else
                engine::Log::Error("script host: " + name +
                                   " changed but does not load; the old module stays: " + e.message());
            // A module that fails to load ends the search; its other names are not tried.
            return;
        }
        engine::Log::Info("script host: reloaded " + name);
        reloaded.push_back(name);
        // The module already counts as reloaded, so a script error in the hook is only logged.
        try {
            host_.CallNamed("OnReload", {Value(name)});
        } catch (const Error& e) {
            engine::Log::Error("script host: OnReload(\"" + name + "\") failed: " + e.message() +
                               (e.traceback().empty() ? "" : "\n" + e.traceback()));
        }
        return;
    }
}

}  // namespace vandra::script
