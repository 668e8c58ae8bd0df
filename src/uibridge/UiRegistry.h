#pragma once
// The ids behind the UI facade. An object id is "<view key>/<number>", the view key being
// "<package>#<view>"; the number is the decimal text of one counter for all views, never reset,
// so ids are unique for the life of the process.
//
// The registry only refers to objects: the UI tree owns them (the root or their parent). An
// object the toolkit disposed on its own (its parent went) no longer resolves. What a facade
// call does when its id names no object, or an object of another kind, is UiTarget.h's.
#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vandra::ui {
class GObject;
}

namespace vandra::uibridge {

class UiRegistry {
    // Ids are short: an inline FNV-1a beats a call into the library's hash for them.
    struct StringHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const {
            uint64_t h = 14695981039346656037ull;
            for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
            return static_cast<size_t>(h);
        }
    };

public:
    using ObjectRef = std::weak_ptr<ui::GObject>;
    using ObjectPtr = std::shared_ptr<ui::GObject>;

    // The last object number handed out; one counter for all views, never reset.
    int32_t packageObjectCount = 0;
    // view key -> object number -> object: resolves ids.
    std::unordered_map<std::string, std::unordered_map<std::string, ObjectRef, StringHash, std::equal_to<>>, StringHash,
                       std::equal_to<>>
        packageList;
    // view key -> object -> object number: gives a registered object its existing number.
    std::unordered_map<std::string, std::map<ObjectRef, std::string, std::owner_less<ObjectRef>>> packageObjectList;

    static std::string GetPackageViewName(const std::string& packageName, const std::string& viewName);
    // The view key part of an id (the text before the first "/"), and the number part (up to
    // the next "/"); both "" for an id without "/".
    static std::string GetPackageName(std::string_view comName);
    static std::string GetFairyObjectName(std::string_view comName);

    // The number of `obj` under the view key, handing out a new one if needed; "" (and an
    // error line) for no object.
    std::string GetObjectId(const std::string& viewKey, const ObjectPtr& obj);
    // Null when the id names no object (empty, no "/", unknown view key, or an object the
    // toolkit has disposed); throws the lookup error for an unregistered number under a
    // registered view key.
    ObjectPtr GetFairyObject(std::string_view comName) const;
    // Registers an object found through another under that one's view key; "" when the view
    // key is not registered.
    std::string AddPackageChildObject(const std::string& viewKey, const ObjectPtr& childObj);

    // A new view: `obj` gets its number under the view key; returns its id.
    std::string Add(const std::string& viewKey, const ObjectPtr& obj);
    // Removing one object: first its number in the reverse map, then (once the object is
    // disposed) its id. Removing a view key forgets every id under it.
    void ForgetNumber(const std::string& viewKey, const ObjectPtr& obj);
    void ForgetId(std::string_view comName);
    void RemoveView(const std::string& viewKey);

    // The manager's error hook: the texts it is handed are discarded.
    static void LogError(const std::string&) {}

private:
    // Ids that resolved recently, so a script that sets the same objects every frame skips the
    // two map lookups. Slots are picked by where the id's text lives (scripts pass the same
    // interned string again) and checked against the text itself; a removal empties them all.
    struct CachedId {
        std::string id;
        ObjectRef object;
        uint64_t generation = 0;
    };
    static constexpr size_t kIdCacheSlots = 256;
    mutable std::array<CachedId, kIdCacheSlots> idCache_;
    uint64_t generation_ = 1;
    void ForgetResolvedIds() { ++generation_; }
};

}  // namespace vandra::uibridge
