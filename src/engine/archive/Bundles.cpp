/*
 * Turns a bundle's location into an open Bundle, either over several frames through a disk cache
 * keyed by content hash, or at once for local files. Fetch and FetchUncached only queue a request
 * in pending_; a later Poll hands it to Finish, which opens the cached copy or checks, stores and
 * opens the downloaded body. Of sets the runtime pointer and cache folder that these steps rely
 * on, so the service has to be obtained through it. Bytes that bypass the cache pass through a
 * short-lived file, or through memory when that file cannot be written.
 */
#include "engine/archive/Bundles.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zip.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include <filesystem>
#include <system_error>

#include "engine/archive/BundleManifest.h"
#include "engine/Files.h"
#include "engine/http/Http.h"
#include "engine/Log.h"
#include "engine/Runtime.h"

namespace vandra::engine::archive {
namespace fs = std::filesystem;

namespace {

// A bundle name as one folder name: letters, digits, '.', '-' and '_' stay, the rest is %XX.
std::string FolderName(const std::string& name) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: std::isalnum needs a non-negative value, and the shift must give
    // 0 to 15. "ui/hero" becomes "ui%2Fhero", since '/' is 0x2F: 2 from the high half, F from the
    // low one.
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    // These three would name the parent folder's own levels or nothing. The bare '%' cannot clash
    // with another name, because the loop above puts two hex digits after each '%' it writes.
    if (out.empty() || out == "." || out == "..") out = "%" + out;
    return out;
}

// Fetched bundles opened without the cache pass through ".fetch-PID-N" files, each gone as
// soon as it is open: one still there was left by a kill. Those of a process that still runs
// are its own business.
void RemoveLeftoverFetches(const std::string& folder) {
    std::error_code ec;
    for (const auto& de : fs::directory_iterator(folder, ec)) {
        std::string name = de.path().filename().string();
        if (name.rfind(".fetch-", 0) != 0) continue;
        long pid = std::strtol(name.c_str() + 7, nullptr, 10);
        // Signal 0 sends nothing and only asks whether the process exists; EPERM means it does but
        // belongs to another user. The number ends at the next '-', so ".fetch-1234-0" gives 1234.
        // Files with our own number go too: this runs before this service has written any.
        if (pid > 0 && pid != getpid() && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)) continue;
        std::error_code rec;
        fs::remove(de.path(), rec);
    }
}

// A bundle opened from bytes in memory, for when no file can be written (a full disk).
std::shared_ptr<Bundle> OpenInMemory(const std::string& bytes, const std::string& name) {
    int fd = ::memfd_create("vandra-bundle", MFD_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "bundle " + name + ": no memory file");
    // A write may take only part of the bytes, so the loop goes on from where the last one
    // stopped.
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            throw std::system_error(err, std::generic_category(), "bundle " + name + ": no memory file");
        }
        done += static_cast<size_t>(n);
    }
    try {
        // Opening through /proc gives a new descriptor that starts at offset 0, so fd needs no
        // rewind after the writes.
        auto b = Bundle::Open("/proc/self/fd/" + std::to_string(fd), name);
        ::close(fd);  // the bundle holds a descriptor of its own
        return b;
    } catch (...) {
        ::close(fd);
        throw;
    }
}

// Shared by the first download and the one that replaces a broken cached copy, so both run under
// the same limits.
engine::http::HttpOptions FetchOptions() {
    engine::http::HttpOptions opt;
    opt.timeout = 600;
    opt.maxBody = Bundle::kMaxEntrySize;
    return opt;
}

}  // namespace

// With neither a setting nor a persistent folder, the cache lands in a temporary folder that
// carries the process number, so it is not shared with other running processes.
std::string Bundles::CacheFolderOf(Runtime& runtime) {
    std::string folder = runtime.GetSettings().Get("bundles.cache_folder");
    if (folder.empty() && !runtime.GetPlatform().persistentDataPath.empty())
        folder = runtime.GetPlatform().persistentDataPath + "/bundlecache";
    if (folder.empty())
        folder = (fs::temp_directory_path() / ("vandra-bundlecache-" + std::to_string(getpid()))).string();
    return folder;
}

Bundles& Bundles::Of(Runtime& runtime) {
    bool created = false;
    Bundles& b = runtime.Singleton<Bundles>(&created);
    if (created) {
        b.runtime_ = &runtime;
        engine::http::Http::Of(runtime);  // polled before us: a fetch finished this frame is seen this frame
        // The folder must be known before the leftovers in it can be cleared, and both come before
        // the first poll.
        b.cacheFolder_ = CacheFolderOf(runtime);
        RemoveLeftoverFetches(b.cacheFolder_);
        runtime.AddPoller([&b] { b.Poll(); });
    }
    return b;
}

// Each bundle has a folder of its own with one file per hash, such as
// "ui%2Fhero.varnik3d/9f86....upk". Finish relies on this when it clears older copies by listing
// that folder.
std::string Bundles::CachePath(const std::string& name, const std::string& hash) const {
    return cacheFolder_ + "/" + FolderName(name) + "/" + hash + ".upk";
}

std::shared_ptr<BundleRequest> Bundles::Fetch(const std::string& location, const std::string& name,
                                              const std::string& hash) {
    auto r = std::make_shared<BundleRequest>();
    r->name_ = name;
    r->location_ = location;
    r->hash_ = hash;
    // GetAssetBundleHash gives an empty string for an unlisted bundle, so such a request ends here
    // without a download.
    if (hash.size() != 64) {
        Fail(*r, "bundle " + name + ": no content hash to check it against; not loaded");
        pending_.push_back(r);  // done in the next poll, like every other request
        return r;
    }
    std::string cached = CachePath(name, hash);
    // Only the file's presence is tested here. Finish opens it in a later poll and falls back to a
    // download if it is broken.
    if (Files::IsFile(cached)) {
        r->fromCache_ = true;
        pending_.push_back(r);
        return r;
    }
    return Start(std::move(r));
}

std::shared_ptr<BundleRequest> Bundles::FetchUncached(const std::string& location, const std::string& name) {
    auto r = std::make_shared<BundleRequest>();
    r->name_ = name;
    r->location_ = location;
    r->cached_ = false;
    return Start(std::move(r));
}

std::shared_ptr<BundleRequest> Bundles::Start(std::shared_ptr<BundleRequest> r) {
    ++downloads_;
    r->http_ = engine::http::Http::Of(*runtime_).Get(r->location_, FetchOptions());
    pending_.push_back(r);
    return r;
}

// Leaves done_ alone: Finish sets it, which is why a request that failed inside Fetch still has to
// pass through pending_.
void Bundles::Fail(BundleRequest& r, const std::string& error) {
    r.error_ = error;
    r.bundle_.reset();
    Log::Error(error);
}

void Bundles::OpenCached(BundleRequest& r, const std::string& path) {
    try {
        r.bundle_ = Bundle::Open(path, r.name_);
    } catch (const std::exception& e) {
        // A copy that does not open is of no use to anyone: drop it, fetch afresh next time.
        Files::Remove(path);
        Fail(r, e.what());
    }
}

void Bundles::Finish(BundleRequest& r) {
    // Set first so that each early return below ends the request; only the branch that fetches
    // again takes it back.
    r.done_ = true;
    if (!r.error_.empty()) return;
    if (r.fromCache_) {
        OpenCached(r, CachePath(r.name_, r.hash_));
        // If the broken file could not be removed, the request ends with its error instead of
        // fetching. Otherwise the request stays in pending_ and finishes as a normal download.
        if (r.bundle_ || Files::IsFile(CachePath(r.name_, r.hash_))) return;
        // The cached copy was broken and is gone: fetch it again.
        r.done_ = false;
        r.fromCache_ = false;
        r.error_.clear();
        ++downloads_;
        r.http_ = engine::http::Http::Of(*runtime_).Get(r.location_, FetchOptions());
        return;
    }
    // The local pointer keeps the body alive while it is used below, and drops the request's hold
    // on it on return.
    auto http = std::move(r.http_);
    if (!http->Ok()) return Fail(r, "bundle " + r.name_ + ": cannot fetch " + r.location_ + ": " + http->Error());
    const std::string& body = http->Body();
    try {
        if (!r.cached_) {
            r.bundle_ = OpenBytes(body, r.name_);
            return;
        }
        // The hash is compared before anything is written, which keeps a wrong body out of the
        // cache.
        std::string got = Sha256Hex(body);
        if (got != r.hash_)
            return Fail(r, "bundle " + r.name_ + " from " + r.location_ + ": content hash " + got +
                               " differs from the manifest's " + r.hash_ + "; refused");
        std::string path = CachePath(r.name_, r.hash_);
        try {
            Files::WriteAtomic(path, body);
        } catch (const std::exception& e) {
            // The bytes are verified and here: the load goes on without a copy on disk.
            Log::Error("bundle " + r.name_ + ": cannot keep a copy in the cache (" + e.what() +
                       "); loaded from memory, fetched again next time");
            r.bundle_ = OpenInMemory(body, r.name_);
            return;
        }
        OpenCached(r, path);
        // Older copies are cleared only once the new one has opened. If it did not, OpenCached has
        // already recorded the error, and there is no second download within this request.
        if (!r.bundle_) return;
        // Older copies of this bundle are of no more use.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(Files::Parent(path), ec))
            if (e.path().string() != path && e.path().extension() == ".upk") fs::remove(e.path(), ec);
    } catch (const std::exception& e) {
        Fail(r, "bundle " + r.name_ + ": " + e.what());
    }
}

// Read afresh each time: a private file, open only while the bundle is.
std::shared_ptr<Bundle> Bundles::OpenBytes(const std::string& bytes, const std::string& name) {
    // The process number and the counter keep names apart between processes and between calls on
    // this service.
    std::string tmp = cacheFolder_ + "/.fetch-" + std::to_string(getpid()) + "-" + std::to_string(tempCounter_++);
    try {
        Files::CreateDirectories(cacheFolder_);
        Files::WriteAtomic(tmp, bytes, 0600);
    } catch (const std::exception& e) {
        Log::Warning("bundle " + name + ": cannot write " + tmp + " (" + e.what() + "); opened from memory");
        return OpenInMemory(bytes, name);
    }
    // Kept apart from the write above: a failed write falls back to memory, but a bundle that does
    // not open is an error for the caller.
    try {
        auto b = Bundle::Open(tmp, name);
        Files::Remove(tmp);  // the open archive keeps its data
        return b;
    } catch (...) {
        Files::Remove(tmp);
        throw;
    }
}

bool Bundles::IsLocal(const std::string& location) {
    return location.rfind("file://", 0) == 0 || location.rfind("jar:file://", 0) == 0 ||
           (!location.empty() && location.front() == '/');
}

bool Bundles::LocalExists(const std::string& location) {
    if (location.rfind("jar:file://", 0) == 0) {
        size_t bang = location.find("!/");
        if (bang == std::string::npos) return false;
        std::string package = location.substr(11, bang - 11);
        int err = 0;
        zip_t* z = zip_open(package.c_str(), ZIP_RDONLY, &err);
        if (!z) return false;
        bool found = zip_name_locate(z, location.substr(bang + 2).c_str(), 0) >= 0;
        zip_close(z);
        return found;
    }
    std::string path = location.rfind("file://", 0) == 0 ? location.substr(7) : location;
    return IsLocal(location) && Files::IsFile(path);
}

std::shared_ptr<Bundle> Bundles::OpenLocalNow(const std::string& location, const std::string& name) {
    // An entry inside a package is not a file that can be opened by path, so its bytes are read
    // out whole and go through OpenBytes. Other exceptions are turned into BundleError, the one
    // type callers are promised.
    if (location.rfind("jar:", 0) == 0) {
        std::string bytes;
        try {
            bytes = engine::http::Http::ReadJar(location);
        } catch (const std::exception& e) {
            throw BundleError("bundle " + name + ": cannot read " + location + ": " + e.what());
        }
        try {
            return OpenBytes(bytes, name);
        } catch (const BundleError&) {
            throw;
        } catch (const std::exception& e) {
            throw BundleError("bundle " + name + ": " + e.what());
        }
    }
    std::string path = location;
    if (path.rfind("file://", 0) == 0) path = path.substr(7);
    if (!IsLocal(location) || path.empty() || path.front() != '/')
        throw BundleError("bundle " + name + ": not a local address: " + location);
    return Bundle::Open(path, name);
}

void Bundles::Poll() {
    if (!pending_.empty()) {
        // Works on a copy, so a request added while the loop runs cannot upset the iteration; it
        // waits for the next poll.
        auto now = pending_;
        for (auto& r : now) {
            if (r->done_) continue;
            // A request without http_ is one served from the cache or one that failed in Fetch,
            // and is finished at once.
            if (r->http_ && !r->http_->IsDone()) continue;
            Finish(*r);
        }
        std::erase_if(pending_, [](const auto& r) { return r->done_; });
    }
    if (!deferred_.empty()) {
        // The list is taken out before it runs, so a step that calls Defer again is queued for the
        // next poll. Steps run after the fetches and can see requests finished in this same poll.
        auto steps = std::move(deferred_);
        deferred_.clear();
        for (auto& s : steps) s();
    }
}

}  // namespace vandra::engine::archive
