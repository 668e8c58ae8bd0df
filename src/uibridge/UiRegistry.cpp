/*
 * Gives objects ids made of a view key, a slash and a number, and finds objects again by id. For
 * each view, packageObjectList leads from object to number and packageList from number to object;
 * the second holds weak references, so registration does not keep an object alive. GetFairyObject
 * keeps resolved ids in a small cache, which ForgetId and RemoveView must invalidate after
 * changing the maps.
 */
#include "uibridge/UiRegistry.h"

#include <stdexcept>

#include "engine/Log.h"

namespace vandra::uibridge {
namespace {

// The first two parts of an id split at "/"; false when there are fewer than two.
bool SplitId(std::string_view id, std::string_view& viewKey, std::string_view& number) {
    // "Bag#Main/12/x" gives "Bag#Main" and "12"; "Bag" gives false and leaves both outputs
    // untouched. The outputs point into the id's text and live no longer than it does.
    const char* p = id.data();
    const char* end = p + id.size();
    const char* slash = p;
    while (slash != end && *slash != '/') ++slash;
    if (slash == end) return false;
    const char* next = slash + 1;
    const char* stop = next;
    while (stop != end && *stop != '/') ++stop;
    viewKey = std::string_view(p, static_cast<size_t>(slash - p));
    number = std::string_view(next, static_cast<size_t>(stop - next));
    return true;
}

}  // namespace

std::string UiRegistry::GetPackageViewName(const std::string& packageName, const std::string& viewName) {
    return packageName + "#" + viewName;
}

std::string UiRegistry::GetPackageName(std::string_view comName) {
    std::string_view key, number;
    // Returns the whole view key: "Bag#Main/3" gives "Bag#Main", not "Bag".
    return SplitId(comName, key, number) ? std::string(key) : std::string();
}

std::string UiRegistry::GetFairyObjectName(std::string_view comName) {
    std::string_view key, number;
    return SplitId(comName, key, number) ? std::string(number) : std::string();
}

UiRegistry::ObjectPtr UiRegistry::GetFairyObject(std::string_view comName) const {
    // The slot comes from the text's address, not its content, which avoids hashing: 0x1040 and
    // 0x1048 both give 0x104 before the modulo. Comparing the stored id catches collisions and
    // reused buffers.
    CachedId& slot = idCache_[(reinterpret_cast<uintptr_t>(comName.data()) >> 4) % kIdCacheSlots];
    if (slot.generation == generation_ && slot.id == comName) return slot.object.lock();
    std::string_view key, number;
    if (comName.empty() || !SplitId(comName, key, number)) return nullptr;
    auto view = packageList.find(key);
    if (view == packageList.end()) return nullptr;
    auto entry = view->second.find(number);
    // A malformed id or unknown view gives null, but an unknown number under a known view throws.
    if (entry == view->second.end())
        throw std::runtime_error("no object " + std::string(comName) + ": number " + std::string(number) +
                                 " is not registered under " + std::string(key));
    slot.id.assign(comName);
    slot.object = entry->second;
    slot.generation = generation_;
    return entry->second.lock();
}

std::string UiRegistry::GetObjectId(const std::string& viewKey, const ObjectPtr& obj) {
    if (!obj) {
        engine::Log::Error("_obj value nil");
        return "";
    }
    auto& numbers = packageObjectList[viewKey];
    auto it = numbers.find(ObjectRef(obj));
    if (it != numbers.end()) return it->second;
    // One counter serves all views, so an object registered under two views has a different number
    // in each.
    std::string number = std::to_string(++packageObjectCount);
    numbers.emplace(ObjectRef(obj), number);
    return number;
}

std::string UiRegistry::AddPackageChildObject(const std::string& viewKey, const ObjectPtr& childObj) {
    auto view = packageList.find(viewKey);
    if (view == packageList.end()) {
        LogError(viewKey + " 不存在包列表");
        return "";
    }
    std::string number = GetObjectId(viewKey, childObj);
    if (number.empty()) return "";
    // An entry already stored under this number is kept, whereas Add overwrites it.
    view->second.try_emplace(number, childObj);
    return viewKey + "/" + number;
}

std::string UiRegistry::Add(const std::string& viewKey, const ObjectPtr& obj) {
    std::string number = GetObjectId(viewKey, obj);
    packageList[viewKey][number] = obj;
    return viewKey + "/" + number;
}

// The id still resolves afterwards, but registering the object again gives it a new number.
void UiRegistry::ForgetNumber(const std::string& viewKey, const ObjectPtr& obj) {
    if (auto numbers = packageObjectList.find(viewKey); numbers != packageObjectList.end())
        numbers->second.erase(ObjectRef(obj));
}

void UiRegistry::ForgetId(std::string_view comName) {
    std::string_view key, number;
    // The object keeps its number in packageObjectList, so adding it again restores the same id.
    if (SplitId(comName, key, number))
        if (auto view = packageList.find(key); view != packageList.end()) view->second.erase(std::string(number));
    // Last, once the number is gone: a lookup before it may have just cached the id again.
    ForgetResolvedIds();
}

void UiRegistry::RemoveView(const std::string& viewKey) {
    packageList.erase(viewKey);
    packageObjectList.erase(viewKey);
    // Without this, a cached id could still resolve after its view is gone.
    ForgetResolvedIds();
}

}  // namespace vandra::uibridge
