#include "net/SocketClientProxy.h"

#include "script/Function.h"

#include <algorithm>

namespace GameFramework {

SocketClientProxy::SocketClientProxy(int serverType_) : SocketClient(serverType_) {}

void SocketClientProxy::AddListener(std::uint32_t serviceId, const script::Function& callBack) {
    if (!callBack) return;
    auto& list = listeners[serviceId];
    if (std::find(list.begin(), list.end(), callBack) == list.end()) list.push_back(callBack);
}

void SocketClientProxy::RemoveListener(std::uint32_t serviceId, const script::Function& callBack) {
    auto it = listeners.find(serviceId);
    if (it == listeners.end()) return;
    auto& list = it->second;
    auto pos = std::find(list.begin(), list.end(), callBack);
    if (pos != list.end()) list.erase(pos);
    if (list.empty()) listeners.erase(it);
}

std::shared_ptr<SessionData> SocketClientProxy::CreateSession(std::uint32_t callbackId_, std::uint32_t serviceid,
                                                              script::Value requestData) {
    std::shared_ptr<SessionData> sd;
    if (sessionDataList.empty()) {
        sd = std::make_shared<SessionData>();
    } else {
        sd = std::move(sessionDataList.front());
        sessionDataList.pop_front();
    }
    sd->Init(callbackId_, serviceid, std::move(requestData));
    return sd;
}

void SocketClientProxy::SendData(const Bytes* data, std::uint32_t serviceid, script::Value requestData) {
    const std::int32_t id = NextCallbackId();
    SocketTcp::Send(WrapHead(data, static_cast<std::int32_t>(serviceid), id));
    auto sd = CreateSession(static_cast<std::uint32_t>(id), serviceid, std::move(requestData));
    if (data)
        sd->SetSendingBytes(*data);
    else
        sd->SetSendingData(std::nullopt);
    // Only the first request of a service is pending at a time.
    if (!requestList.count(serviceid))
        requestList.emplace(serviceid, std::move(sd));
    else
        sessionDataList.push_back(std::move(sd));
}

void SocketClientProxy::DecodePackage(std::span<const std::uint8_t> byteData) {
    std::shared_ptr<SessionData> sd;
    auto it = requestList.find(package_service());
    if (it != requestList.end()) {
        sd = std::move(it->second);
        requestList.erase(it);
    } else {
        sd = CreateSession(package_callbackId(), package_service(), script::Value());
    }
    sd->errCode = package_errCode();
    sd->InitMsg(byteData, package_size());
    responeList.push_back(std::move(sd));
}

void SocketClientProxy::Loop() {
    SocketTcp::Loop();
    if (socket && socket->Connected()) HandlerRespones();
}

void SocketClientProxy::HandlerRespones() {
    CheckReceive();
    if (responeList.empty()) return;
    std::vector<std::shared_ptr<SessionData>> batch;
    batch.swap(responeList);
    for (std::size_t i = 0; i < batch.size(); ++i) {
        try {
            HandlerRespone(batch[i]);
        } catch (...) {
            // The failing record is done with; the ones after it stay queued, in order,
            // ahead of anything decoded since, for the next dispatch.
            sessionDataList.push_back(batch[i]);
            responeList.insert(responeList.begin(), batch.begin() + static_cast<std::ptrdiff_t>(i + 1), batch.end());
            throw;
        }
        sessionDataList.push_back(batch[i]);
    }
}

void SocketClientProxy::HandlerRespone(const std::shared_ptr<SessionData>& sd) {
    const std::uint32_t service = sd->serviceId;
    // The list is looked up again before each call: a listener removed meanwhile is not
    // called, one added is. Going on after the listener just called (wherever it now is)
    // means removing itself or an earlier one skips nobody.
    std::size_t next = 0;
    while (true) {
        auto it = listeners.find(service);
        if (it == listeners.end() || next >= it->second.size()) break;
        script::Function fn = it->second[next];
        fn.Call(serverType, sd);
        it = listeners.find(service);
        if (it == listeners.end()) break;
        auto& list = it->second;
        auto pos = std::find(list.begin(), list.end(), fn);
        if (pos != list.end())
            next = static_cast<std::size_t>(pos - list.begin()) + 1;
        // else: it removed itself; whatever followed it has moved up to `next`.
    }
    if (onNetMsgBack) onNetMsgBack.Call();
}

void SocketClientProxy::Clear() {
    requestList.clear();
    responeList.clear();
    for (auto& [service, list] : listeners) list.clear();
    listeners.clear();
    onNetMsgBack.Reset();
    onNetDataError.Reset();
    SocketClient::Clear();
}

} // namespace GameFramework
