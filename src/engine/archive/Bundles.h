#pragma once
// The runtime's bundle service: fetches bundles from a location (an address the engine's
// Http reads: file://, a plain path, jar:file://PACKAGE!/PATH, http(s)://) through a cache
// on disk keyed by the bundle's content hash, and runs the asynchronous asset loads.
//
//   auto fetch = engine::archive::Bundles::Of(runtime).Fetch(base + name, name, manifest->GetAssetBundleHash(name));
//   co_await engine::WaitUntil{[fetch] { return fetch->IsDone(); }};
//   if (fetch->bundle()) ...
//
// A cached copy with the manifest's hash is opened without fetching. Otherwise the bundle
// is fetched, its SHA-256 compared with the hash (a difference: refused, an error line,
// nothing cached), written to the cache (replacing older copies of that bundle) and opened.
// Only whole, verified bundle files are ever in the cache; when the copy cannot be written
// (a full disk), that is logged and the bundle opened from the verified bytes in memory.
// Leftover ".fetch-PID-N" files of a killed process are removed when the service starts.
// FetchUncached is for the
// manifest's own bundle, which is always read afresh. Every failure is written to the
// error log and left in the request's error().
//
// Cache folder: the setting "bundles.cache_folder", else the persistent folder +
// "/bundlecache". Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/archive/Bundle.h"

namespace vandra::engine {
class Runtime;
}

namespace vandra::engine::http {
class HttpRequest;
}

namespace vandra::engine::archive {

class BundleRequest {
public:
    bool IsDone() const { return done_; }
    const std::shared_ptr<Bundle>& bundle() const { return bundle_; }  // null on failure
    const std::string& error() const { return error_; }
    const std::string& name() const { return name_; }
    const std::string& location() const { return location_; }
    bool fromCache() const { return fromCache_; }

private:
    friend class Bundles;
    std::string name_, location_, hash_;
    bool cached_ = true;  // goes through the cache
    bool fromCache_ = false;
    std::shared_ptr<engine::http::HttpRequest> http_;
    std::shared_ptr<Bundle> bundle_;
    std::string error_;
    bool done_ = false;
};

class Bundles {
public:
    // The service of a runtime, made on first use and polled once per frame from then on.
    static Bundles& Of(Runtime& runtime);
    Bundles() = default;
    Bundles(const Bundles&) = delete;
    Bundles& operator=(const Bundles&) = delete;

    std::shared_ptr<BundleRequest> Fetch(const std::string& location, const std::string& name, const std::string& hash);
    std::shared_ptr<BundleRequest> FetchUncached(const std::string& location, const std::string& name);

    // Opens a bundle from a local location (file://, a plain path, jar:file://) at once,
    // without the cache. Throws BundleError; IsLocal tells which locations it takes.
    std::shared_ptr<Bundle> OpenLocalNow(const std::string& location, const std::string& name);
    static bool IsLocal(const std::string& location);
    // Whether a local location names a file that is there (for jar: an entry of the package).
    static bool LocalExists(const std::string& location);

    const std::string& CacheFolder() const { return cacheFolder_; }
    // The cache folder a runtime's bundles use by default (settings and persistent folder).
    static std::string CacheFolderOf(Runtime& runtime);
    void SetCacheFolder(std::string folder) { cacheFolder_ = std::move(folder); }
    // Where the cache keeps the copy of a bundle with a hash.
    std::string CachePath(const std::string& name, const std::string& hash) const;
    // Fetches that went to their location (not served from the cache), for diagnostics.
    int64_t downloads() const { return downloads_; }

    // Runs `step` in the next poll (asynchronous asset loads).
    void Defer(std::function<void()> step) { deferred_.push_back(std::move(step)); }

    // Advances the fetches and runs the deferred steps. Run once per frame.
    void Poll();

private:
    std::shared_ptr<BundleRequest> Start(std::shared_ptr<BundleRequest> r);
    void Finish(BundleRequest& r);
    void Fail(BundleRequest& r, const std::string& error);
    void OpenCached(BundleRequest& r, const std::string& path);
    std::shared_ptr<Bundle> OpenBytes(const std::string& bytes, const std::string& name);

    Runtime* runtime_ = nullptr;
    std::string cacheFolder_;
    std::vector<std::shared_ptr<BundleRequest>> pending_;
    std::vector<std::function<void()>> deferred_;
    int64_t downloads_ = 0;
    uint64_t tempCounter_ = 0;
};

}  // namespace vandra::engine::archive
