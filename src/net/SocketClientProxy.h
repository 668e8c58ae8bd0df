#pragma once
// The class made for every game-server connection: framing plus request records,
// a queue of decoded responses, per-service script listeners and a per-frame
// dispatch. Requests are matched to responses by service id.

#include "net/SessionData.h"
#include "net/SocketClient.h"
#include "script/Ref.h"

#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace vandra::script {
class BatchCaller;
class Host;
}  // namespace vandra::script

namespace vandra::net {

class SocketClientProxy : public SocketClient {
public:
    explicit SocketClientProxy(int serverType);
    ~SocketClientProxy() override;

    // A function already listening to the service is not added again.
    void AddListener(std::uint32_t serviceId, const script::Function& callBack);
    void RemoveListener(std::uint32_t serviceId, const script::Function& callBack);
    void SendData(const Bytes* data, std::uint32_t serviceid, script::Value requestData);
    std::shared_ptr<SessionData> CreateSession(std::uint32_t callbackId, std::uint32_t serviceid,
                                               script::Value requestData);

    void DecodePackage(std::span<const std::uint8_t> byteData) override;
    void Loop() override;
    void HandlerRespones();
    void HandlerRespone(const std::shared_ptr<SessionData>& sd);
    void Clear() override;

    // Records dispatched by this connection so far (native inspection: tests, benchmarks).
    std::uint64_t DispatchedCount() const { return dispatched_; }

    script::Function onNetMsgBack;
    script::Function onNetDataError;

    std::map<std::uint32_t, std::shared_ptr<SessionData>> requestList;
    std::vector<std::shared_ptr<SessionData>> responeList;
    std::deque<std::shared_ptr<SessionData>> sessionDataList;
    // Changed through AddListener, RemoveListener and Clear, which a dispatch in progress
    // notices; native code that edits the map directly does so outside a dispatch.
    std::map<std::uint32_t, std::vector<script::Function>> listeners;

private:
    // A body that failed to inflate: the request it answered ends with it, and the
    // record goes to onNetDataError in the next dispatch instead of to the listeners.
    void OnBodyFailed(const PacketHeader& header) override;
    // A new socket: requests still pending belong to the connection that is gone.
    void OnNewConnection() override;
    // Records decoded from the last receive hold their bodies as views into it (nothing is
    // copied unless a script asks for the body); before the next receive reuses the buffer,
    // those not dispatched yet take their own copies.
    void BeforeReceiveBufferReused() override;
    // The record is done with (pooled or dropped): a view it still holds goes.
    void Release(SessionData& sd);
    // A record from the pool, or a new one when the pool is empty.
    std::shared_ptr<SessionData> TakeSession();
    // Dispatches the records decoded so far, in order, and pools them.
    void DispatchQueued();
    static void DispatchBatch(void* ctx, const script::BatchCaller& caller);
    // One record to its listeners (or to onNetDataError), then onNetMsgBack; `call` runs a
    // script function with its arguments.
    template <class Call>
    void Dispatch(const std::shared_ptr<SessionData>& sd, const Call& call);
    // The host of the scripts this connection calls (the first it finds), or null.
    script::Host* ScriptHost() const;
    void FinishBatch(std::vector<std::shared_ptr<SessionData>>& batch);
    // The script object listeners receive for a record. Records come back from the pool
    // message after message; each keeps the one userdata made for it in `host` for as
    // long as it is alive, instead of a new userdata (and a finalizer) per message.
    const script::Ref& ScriptObjectOf(const std::shared_ptr<SessionData>& sd, script::Host& host);
    void PruneScriptObjects();

    struct ScriptObject {
        std::weak_ptr<SessionData> record;
        script::Ref object;  // owns the record through its userdata
    };
    std::vector<ScriptObject> scriptObjects_;  // by SessionData::scriptSlot
    std::vector<std::uint32_t> freeSlots_;
    std::size_t pruneAt_ = 64;
    std::vector<std::shared_ptr<SessionData>> batch_;  // storage for the next dispatch
    // Records holding views into the receive buffer, at most (see BeforeReceiveBufferReused).
    std::size_t views_ = 0;
    // The batches being dispatched (nested when a listener runs Loop).
    std::vector<std::vector<std::shared_ptr<SessionData>>*> inFlight_;

    // A dispatch of one record walking a service's listeners. Every listener in the list
    // is called once: AddListener and RemoveListener move the walk's place as they change
    // the list, so a listener that removes (and even re-adds) itself skips nobody, one
    // removed before its turn is not called, and one added is called in the same walk.
    struct ListenerWalk {
        std::uint32_t service;
        std::size_t next;                    // the list index of the next listener to call
        std::vector<script::Function> done;  // called, then removed: not called again if re-added
        std::vector<script::Function> keep;  // handles removed during the walk, alive until it ends
        ListenerWalk* outer;                 // a walk this one runs inside (a listener ran Loop)
    };
    ListenerWalk* walks_ = nullptr;
    std::deque<ListenerWalk> walkStore_;  // the walks' storage, off the stack, kept for reuse
    std::size_t walkDepth_ = 0;           // walks in progress (nested when a listener runs Loop)
    // Ends the walks above `depth`, releasing what they kept.
    void EndWalks(std::size_t depth);
    std::uint64_t dispatched_ = 0;
    std::uint64_t listenerEdits_ = 0;  // changes through AddListener, RemoveListener and Clear
    // The list found for the last record's service, while the listeners are as they were.
    struct FoundList {
        std::uint32_t service = 0;
        std::uint64_t edits = ~std::uint64_t{0};
        const std::vector<script::Function>* list = nullptr;
    };
    FoundList found_;
};

}  // namespace vandra::net
