#include "net/SocketClientProxy.h"

#include "script/Batch.h"
#include "script/Function.h"
#include "script/Host.h"

#include <algorithm>
#include <exception>

namespace vandra::net {

SocketClientProxy::SocketClientProxy(int serverType_) : SocketClient(serverType_) {}

SocketClientProxy::~SocketClientProxy() {
    for (auto& sd : responeList) sd->DropView();
}

void SocketClientProxy::BeforeReceiveBufferReused() {
    if (views_ == 0) return;
    for (auto& sd : responeList) sd->KeepView();
    for (auto* batch : inFlight_)
        for (auto& sd : *batch)
            if (sd) sd->KeepView();
    views_ = 0;
}

void SocketClientProxy::Release(SessionData& sd) {
    if (!sd.HasView()) return;
    sd.DropView();
    if (views_ > 0) --views_;
}

void SocketClientProxy::AddListener(std::uint32_t serviceId, const script::Function& callBack) {
    if (!callBack) return;
    auto& list = listeners[serviceId];
    if (std::find(list.begin(), list.end(), callBack) == list.end()) {
        list.push_back(callBack);
        ++listenerEdits_;
    }
}

void SocketClientProxy::RemoveListener(std::uint32_t serviceId, const script::Function& callBack) {
    auto it = listeners.find(serviceId);
    if (it == listeners.end()) return;
    auto& list = it->second;
    auto pos = std::find(list.begin(), list.end(), callBack);
    if (pos != list.end()) {
        const auto at = static_cast<std::size_t>(pos - list.begin());
        for (ListenerWalk* w = walks_; w; w = w->outer) {
            if (w->service != serviceId || at >= w->next) continue;
            // Already called in this walk: everything after it moves up by one.
            --w->next;
            w->done.push_back(*pos);
        }
        // The innermost walk on this service keeps the handle alive (it may be running).
        for (ListenerWalk* w = walks_; w; w = w->outer)
            if (w->service == serviceId) {
                w->keep.push_back(std::move(*pos));
                break;
            }
        list.erase(pos);
        ++listenerEdits_;
    }
    if (list.empty()) {
        listeners.erase(it);
        ++listenerEdits_;
    }
}

std::shared_ptr<SessionData> SocketClientProxy::TakeSession() {
    if (sessionDataList.empty()) return std::make_shared<SessionData>();
    std::shared_ptr<SessionData> sd = std::move(sessionDataList.front());
    sessionDataList.pop_front();
    return sd;
}

std::shared_ptr<SessionData> SocketClientProxy::CreateSession(std::uint32_t callbackId_, std::uint32_t serviceid,
                                                              script::Value requestData) {
    std::shared_ptr<SessionData> sd = TakeSession();
    sd->Init(callbackId_, serviceid, std::move(requestData));
    return sd;
}

void SocketClientProxy::SendData(const Bytes* data, std::uint32_t serviceid, script::Value requestData) {
    const std::int32_t id = NextCallbackId();
    const bool sent = SendPacket(WrapHead(data, static_cast<std::int32_t>(serviceid), id));
    auto sd = CreateSession(static_cast<std::uint32_t>(id), serviceid, std::move(requestData));
    if (data)
        sd->SetSendingBytes(*data);
    else
        sd->SetSendingData(std::nullopt);
    // Only the first request of a service is pending at a time. A request whose packet
    // never left (the connection is lost) has no reply to wait for: were it kept, it would
    // take the next message of its service, even one meant for a request sent later.
    if (sent && !requestList.count(serviceid))
        requestList.emplace(serviceid, std::move(sd));
    else
        sessionDataList.push_back(std::move(sd));
}

void SocketClientProxy::OnNewConnection() {
    for (auto& [service, sd] : requestList) sessionDataList.push_back(std::move(sd));
    requestList.clear();
}

void SocketClientProxy::OnBodyFailed(const PacketHeader& header) {
    std::shared_ptr<SessionData> sd;
    auto it = requestList.find(header.service);
    if (it != requestList.end()) {
        sd = std::move(it->second);
        requestList.erase(it);
    } else {
        sd = TakeSession();
        sd->InitReceived(header.callbackId, header.service);
        sd->ClearSendingBody();
    }
    sd->errCode = SessionData::BODY_ERROR;
    sd->InitMsg({}, header.size);
    sd->bodyFailed = true;
    responeList.push_back(std::move(sd));
}

void SocketClientProxy::DecodePackage(std::span<const std::uint8_t> byteData) {
    std::shared_ptr<SessionData> sd;
    auto it = requestList.empty() ? requestList.end() : requestList.find(package_service());
    if (it != requestList.end()) {
        sd = std::move(it->second);
        requestList.erase(it);
    } else {
        sd = TakeSession();  // CreateSession with no request data
        sd->InitReceived(package_callbackId(), package_service());
        // A pushed message answers no request: no body of an earlier request stays with it.
        sd->ClearSendingBody();
    }
    sd->bodyFailed = false;
    sd->errCode = package_errCode();
    if (InReceiveBuffer(byteData)) {
        sd->SetReceiveView(byteData, package_size());
        ++views_;
    } else {
        sd->InitMsg(byteData, package_size());  // inflated, or completed from cached bytes
    }
    responeList.push_back(std::move(sd));
}

void SocketClientProxy::Loop() {
    SocketTcp::Loop();
    if (socket && socket->Connected()) HandlerRespones();
}

void SocketClientProxy::HandlerRespones() {
    // What has arrived is read, decoded and dispatched a receive chunk at a time, so the
    // records in flight stay few (and their memory warm) however much came in at once. The
    // step takes what was there when it began: a server that keeps sending cannot hold it.
    const int first = ReceiveChunk(kReceiveChunk);
    std::size_t rest = first == static_cast<int>(kReceiveChunk) ? BytesWaiting() : 0;
    DispatchQueued();
    while (rest > 0 && socket && socket->Connected()) {
        const int got = ReceiveChunk(std::min(rest, kReceiveChunk));
        if (got <= 0) break;
        rest -= std::min(rest, static_cast<std::size_t>(got));
        DispatchQueued();
    }
}

namespace {

// What a batch of records shares with the dispatch running inside the scripts' protected call.
struct BatchDispatch {
    SocketClientProxy* self;
    std::vector<std::shared_ptr<SessionData>>* batch;
    std::size_t index = 0;       // the record being dispatched; those before it are done
    std::exception_ptr failure;  // a native error inside the batch
};

}  // namespace

script::Host* SocketClientProxy::ScriptHost() const {
    for (const auto& [service, list] : listeners)
        for (const auto& fn : list)
            if (script::Host* h = fn.host()) return h;
    if (script::Host* h = onNetMsgBack.host()) return h;
    return onNetDataError.host();
}

void SocketClientProxy::DispatchBatch(void* ctx, const script::BatchCaller& caller) {
    // Runs inside one protected call of the scripts: a script error unwinds straight out of
    // here, so everything that must survive it lives in `ctx`, and native errors are kept there
    // rather than thrown through the scripts' frames.
    auto& d = *static_cast<BatchDispatch*>(ctx);
    try {
        auto& batch = *d.batch;
        for (; d.index < batch.size(); ++d.index)
            d.self->Dispatch(batch[d.index], [&caller](const script::Function& fn, const auto&... args) {
                if (fn.host() == &caller.host())
                    caller.Run(fn, args...);
                else if (fn.host())
                    fn.Run(args...);
            });
    } catch (const std::exception&) {
        d.failure = std::current_exception();
    }
}

void SocketClientProxy::DispatchQueued() {
    if (responeList.empty()) return;
    // The batch takes the storage kept from the last dispatch and leaves it to the queue,
    // so neither regrows each frame. A nested dispatch (a listener running Loop) finds
    // the kept storage already taken and starts from an empty one.
    std::vector<std::shared_ptr<SessionData>> batch;
    batch.swap(batch_);
    found_ = {};  // native code may have edited the map since the last dispatch
    batch.swap(responeList);
    BatchDispatch d{this, &batch, 0, nullptr};
    const std::size_t walksBefore = walkDepth_;
    ListenerWalk* const topBefore = walks_;
    inFlight_.push_back(&batch);
    try {
        // One protected call for the whole batch when the scripts are there to call.
        if (script::Host* host = ScriptHost()) {
            script::RunBatch(*host, &SocketClientProxy::DispatchBatch, &d);
            if (d.failure) std::rethrow_exception(d.failure);
        } else {
            for (; d.index < batch.size(); ++d.index)
                Dispatch(batch[d.index], [](const script::Function& fn, const auto&... args) { fn.Run(args...); });
        }
    } catch (...) {
        // The failing record is done with; the ones after it stay queued, in order, ahead
        // of anything decoded since, for the next dispatch.
        EndWalks(walksBefore);
        walks_ = topBefore;
        inFlight_.pop_back();
        const std::size_t done = std::min(d.index + 1, batch.size());
        for (std::size_t i = 0; i < done; ++i) {
            Release(*batch[i]);
            sessionDataList.push_back(std::move(batch[i]));
        }
        responeList.insert(responeList.begin(),
                           std::make_move_iterator(batch.begin() + static_cast<std::ptrdiff_t>(done)),
                           std::make_move_iterator(batch.end()));
        FinishBatch(batch);
        throw;
    }
    inFlight_.pop_back();
    for (auto& sd : batch) {
        Release(*sd);
        sessionDataList.push_back(std::move(sd));
    }
    FinishBatch(batch);
}

void SocketClientProxy::FinishBatch(std::vector<std::shared_ptr<SessionData>>& batch) {
    batch.clear();
    if (batch.capacity() > batch_.capacity()) batch_.swap(batch);
}

void SocketClientProxy::HandlerRespone(const std::shared_ptr<SessionData>& sd) {
    const std::size_t walksBefore = walkDepth_;
    ListenerWalk* const topBefore = walks_;
    found_ = {};
    try {
        Dispatch(sd, [](const script::Function& fn, const auto&... args) { fn.Run(args...); });
    } catch (...) {
        EndWalks(walksBefore);
        walks_ = topBefore;
        throw;
    }
}

void SocketClientProxy::EndWalks(std::size_t depth) {
    while (walkDepth_ > depth) {
        ListenerWalk& w = walkStore_[--walkDepth_];
        if (!w.done.empty()) w.done.clear();
        if (!w.keep.empty()) w.keep.clear();
    }
}

template <class Call>
void SocketClientProxy::Dispatch(const std::shared_ptr<SessionData>& sd, const Call& call) {
    // No local here has a destructor: a script error may unwind this frame (see DispatchBatch).
    ++dispatched_;
    if (sd->bodyFailed) {
        // Not a message the listeners could read: it goes to the data-error callback.
        if (script::Host* host = onNetDataError.host()) call(onNetDataError, ScriptObjectOf(sd, *host));
        return;
    }
    const std::uint32_t service = sd->serviceId;
    // The list is looked up again before each call: a listener removed meanwhile is not
    // called, one added is, and the walk ends when the service's entry is gone.
    // The walk's storage is kept from one record to the next (a deque keeps its place).
    if (walkDepth_ == walkStore_.size()) walkStore_.emplace_back();
    ListenerWalk& walk = walkStore_[walkDepth_++];
    walk.service = service;
    walk.next = 0;
    walk.outer = walks_;
    walks_ = &walk;
    // Records of one service come in runs: its list is found once while nothing changes it.
    if (service != found_.service || listenerEdits_ != found_.edits) {
        auto it = listeners.find(service);
        found_ = {service, listenerEdits_, it == listeners.end() ? nullptr : &it->second};
    }
    const std::vector<script::Function>* list = found_.list;
    while (true) {
        if (!list || walk.next >= list->size()) break;
        const script::Function& fn = (*list)[walk.next++];
        if (!walk.done.empty() && std::find(walk.done.begin(), walk.done.end(), fn) != walk.done.end()) continue;
        // Called through the list entry itself, not a copy (a copy costs two atomic count
        // changes per call): the call has pushed the function before the script runs and does
        // not touch the handle afterwards, and a listener that removes itself meanwhile
        // leaves its handle with this walk (RemoveListener moves it into `keep`).
        const std::uint64_t edits = listenerEdits_;
        if (script::Host* host = fn.host()) call(fn, serverType, ScriptObjectOf(sd, *host));
        // Looked up again only when the listeners changed meanwhile.
        if (listenerEdits_ != edits) {
            auto it = listeners.find(service);
            list = it == listeners.end() ? nullptr : &it->second;
            found_ = {service, listenerEdits_, list};
        }
    }
    walks_ = walk.outer;
    EndWalks(walkDepth_ - 1);
    if (onNetMsgBack) call(onNetMsgBack);
}

const script::Ref& SocketClientProxy::ScriptObjectOf(const std::shared_ptr<SessionData>& sd, script::Host& host) {
    const std::uint32_t slot = sd->scriptSlot;
    if (slot < scriptObjects_.size()) {
        ScriptObject& o = scriptObjects_[slot];
        const bool same = !o.record.owner_before(sd) && !sd.owner_before(o.record);
        if (same) {
            if (o.object.host() != &host) o.object = host.ToRef(script::Value(sd));
            return o.object;
        }
    }
    if (scriptObjects_.size() - freeSlots_.size() >= pruneAt_) {
        PruneScriptObjects();
        pruneAt_ = std::max<std::size_t>(64, 2 * (scriptObjects_.size() - freeSlots_.size()));
    }
    std::uint32_t at;
    if (!freeSlots_.empty()) {
        at = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        at = static_cast<std::uint32_t>(scriptObjects_.size());
        scriptObjects_.emplace_back();
    }
    scriptObjects_[at] = ScriptObject{sd, host.ToRef(script::Value(sd))};
    sd->scriptSlot = at;
    return scriptObjects_[at].object;
}

void SocketClientProxy::PruneScriptObjects() {
    // A record that nothing but its own userdata owns has left this connection (the pool
    // was emptied by hand, say): let the userdata go, so the record goes when scripts do.
    for (std::size_t i = 0; i < scriptObjects_.size(); ++i) {
        ScriptObject& o = scriptObjects_[i];
        if (!o.object) continue;
        if (o.record.use_count() <= 1 || !o.object.host()) {
            o = ScriptObject{};
            freeSlots_.push_back(static_cast<std::uint32_t>(i));
        }
    }
}

void SocketClientProxy::Clear() {
    requestList.clear();
    for (auto& sd : responeList) Release(*sd);
    responeList.clear();
    for (auto& [service, list] : listeners) list.clear();
    listeners.clear();
    ++listenerEdits_;
    onNetMsgBack.Reset();
    onNetDataError.Reset();
    SocketClient::Clear();
}

}  // namespace vandra::net
