#pragma once
// The process-wide event bus of the native shell: named events delivered at once to their
// listeners, newest first, with one untyped payload. Main thread only.
#include <any>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/EUnit.h"
#include "engine/Instance.h"
#include "engine/Component.h"

namespace vandra::core {

using EUnitList = std::vector<EUnit*>;

class Events : public engine::Component {
public:
    static inline engine::Instance<Events> msInst;
    static constexpr int kInitialLists = 50;

    ~Events() override;
    void Awake() override;

    void AddEventListener(std::string_view evt, const GameEventCallBack& callback);
    void AddEventListener(std::string_view evt, const GameEventCallBack& callback, const void* owner);
    void RemoveEventListener(std::string_view evt, const GameEventCallBack& callback);
    void RemoveEventListener(const void* owner);
    void DispatchEvent(std::string_view evt, const std::any& param = {});

    EUnit* BorrowEUnit();
    void ReturnEUnit(EUnit* unit);
    EUnitList* BorrowList();
    void ReturnList(EUnitList* list);

    const std::deque<EUnit*>& EUnitPool() const { return unitPool_; }
    const std::deque<EUnitList*>& ListPool() const { return listPool_; }
    const std::map<std::string, EUnitList*, std::less<>>& GameEvent2Listeners() const { return listeners_; }

    static std::uintptr_t OwnerHash(const void* owner) { return reinterpret_cast<std::uintptr_t>(owner); }

private:
    // Every unit and list ever made, owned here; the pools and the map hold plain pointers.
    std::vector<std::unique_ptr<EUnit>> units_;
    std::vector<std::unique_ptr<EUnitList>> lists_;
    std::deque<EUnit*> unitPool_;
    std::deque<EUnitList*> listPool_;
    std::map<std::string, EUnitList*, std::less<>> listeners_;
    // The units of the dispatches in progress (nested dispatches stack up here).
    std::vector<std::pair<EUnit*, std::uint64_t>> dispatching_;
};

}  // namespace vandra::core
