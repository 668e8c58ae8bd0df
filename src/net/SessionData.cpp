/*
 * Holds the bodies and ids of one message and moves bytes into the script buffers. Setters copy
 * through Refill at once, except SetReceiveView, which notes only a pointer and length until
 * TakeView copies them. Storing new received bytes cancels a pending view, so an older body cannot
 * overwrite them later.
 */
#include "net/SessionData.h"

namespace vandra::net {

const SessionData::Bytes SessionData::EMPTY;

void SessionData::Refill(std::shared_ptr<ByteBuffer>& buffer, std::span<const std::uint8_t> data) {
    // A pooled record gets a body after body: when nothing but this record holds its
    // buffer (no script and no native code kept it), the buffer is refilled in place and
    // keeps its storage. A buffer someone kept is left to them.
    if (!buffer || buffer.use_count() != 1) buffer = std::make_shared<ByteBuffer>();
    buffer->ResetToBytes(data.data(), data.size());
}

void SessionData::SetReceiveView(std::span<const std::uint8_t> body, std::uint32_t size_) {
    // luaReceiveData still holds the previous body until TakeView refills it.
    viewData_ = body.data();
    viewSize_ = body.size();
    view_ = true;
    receiveData.reset();
    size = size_;
}

void SessionData::TakeView() const {
    view_ = false;
    Refill(const_cast<SessionData*>(this)->luaReceiveData, std::span<const std::uint8_t>(viewData_, viewSize_));
}

void SessionData::SetSendingData(std::optional<Bytes> data) {
    if (data)
        SetSendingBytes(*data);
    else
        sendingData.reset();
}

void SessionData::SetSendingBytes(std::span<const std::uint8_t> data) {
    Refill(luaSendingData, data);
    // Reset after the copy, so a span over sendingData itself stays valid while it is read.
    sendingData.reset();
}

void SessionData::SetReceiveData(std::optional<Bytes> data) {
    // None drops only the transient array; a pending view and the script buffer stay.
    if (!data) {
        receiveData.reset();
        return;
    }
    view_ = false;
    Refill(luaReceiveData, *data);
    receiveData.reset();
}

void SessionData::SetReceiveBytes(std::span<const std::uint8_t> data) {
    view_ = false;
    Refill(luaReceiveData, data);
    receiveData.reset();
}

// The body buffers, errCode and bodyFailed keep their values; keeping the buffers lets the next
// Refill reuse their storage.
void SessionData::Init(std::uint32_t callbackId_, std::uint32_t serviceid, script::Value requestData_) {
    requestData = std::move(requestData_);
    callbackId = callbackId_;
    serviceId = serviceid;
    size = 0;
    receiveData.reset();
}

void SessionData::InitReceived(std::uint32_t callbackId_, std::uint32_t serviceid) {
    if (!requestData.isNil()) requestData = script::Value();
    callbackId = callbackId_;
    serviceId = serviceid;
    size = 0;
    receiveData.reset();
}

void SessionData::InitMsg(std::span<const std::uint8_t> byteData, std::uint32_t size_) {
    SetReceiveBytes(byteData);
    size = size_;
}

void SessionData::Clear() {
    view_ = false;
    // This acts on the shared object, so it also reaches a buffer that a script still holds.
    if (luaSendingData && !luaSendingData->IsClosed()) luaSendingData->Clear();
    if (luaReceiveData && !luaReceiveData->IsClosed()) luaReceiveData->Clear();
    sendingData.reset();
    receiveData.reset();
    luaSendingData.reset();
    luaReceiveData.reset();
}

}  // namespace vandra::net
