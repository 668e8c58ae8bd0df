#pragma once
// The record of one request or one received message: ids, body size, error code,
// the body as a ByteBuffer for scripts, and the script's own context object.

#include "net/ByteBuffer.h"
#include "script/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace vandra::net {

class SessionData {
public:
    using Bytes = std::vector<std::uint8_t>;

    static const Bytes EMPTY;
    static constexpr int NORMAL = 0;
    // The errCode of a message whose body did not inflate (handed to onNetDataError).
    static constexpr int BODY_ERROR = 1;

    std::uint32_t errCode = 0;
    std::uint32_t size = 0;
    std::uint32_t serviceId = 0;
    std::uint32_t callbackId = 0;
    std::optional<Bytes> sendingData;
    std::optional<Bytes> receiveData;
    script::Value requestData;
    std::shared_ptr<ByteBuffer> luaSendingData;
    std::shared_ptr<ByteBuffer> luaReceiveData;

    // The transient array, or EMPTY when there is none.
    const Bytes& SendingData() const { return sendingData ? *sendingData : EMPTY; }
    // Assigning bytes converts them at once into luaSendingData (count + bytes,
    // positioned at the start); assigning none changes nothing else.
    void SetSendingData(std::optional<Bytes> data);
    void SetSendingBytes(std::span<const std::uint8_t> data);
    // An empty request body (the record answers no request).
    void ClearSendingBody() {
        if (!(luaSendingData && luaSendingData.use_count() == 1 && luaSendingData->HoldsEmptyBody()))
            SetSendingBytes({});
        sendingData.reset();
    }
    const std::optional<Bytes>& ReceiveData() const { return receiveData; }
    void SetReceiveData(std::optional<Bytes> data);
    void SetReceiveBytes(std::span<const std::uint8_t> data);

    std::uint32_t Size() const { return size; }
    std::uint32_t ServiceID() const { return serviceId; }
    std::uint32_t CallbackID() const { return callbackId; }
    const script::Value& RequestData() const { return requestData; }
    std::shared_ptr<ByteBuffer> LuaSendingData() const { return luaSendingData; }
    // A body received as a view is put into the buffer when first asked for.
    std::shared_ptr<ByteBuffer> LuaReceiveData() const {
        if (view_) TakeView();
        return luaReceiveData;
    }

    // The received body as a view into the connection's receive buffer, for as long as that
    // holds it: nothing is copied unless the body is asked for (LuaReceiveData). The owner of
    // the bytes calls KeepView before it reuses them, and DropView when the record is done.
    void SetReceiveView(std::span<const std::uint8_t> body, std::uint32_t size);
    bool HasView() const { return view_; }
    void KeepView() const {
        if (view_) TakeView();
    }
    void DropView() { view_ = false; }

    // Native-side bookkeeping (no script binding): where the connection that dispatches
    // this record keeps the record's script object.
    std::uint32_t scriptSlot = UINT32_MAX;
    // The record stands for a message whose body could not be read.
    bool bodyFailed = false;

    void Init(std::uint32_t callbackId, std::uint32_t serviceid, script::Value requestData);
    // Init with no request data, for a message nobody asked for (no Value to build).
    void InitReceived(std::uint32_t callbackId, std::uint32_t serviceid);
    void InitMsg(std::span<const std::uint8_t> byteData, std::uint32_t size);
    void Clear();

private:
    // The body buffer refilled in place when nothing but this record holds it, else a new one.
    static void Refill(std::shared_ptr<ByteBuffer>& buffer, std::span<const std::uint8_t> data);
    void TakeView() const;

    // A received body not copied yet (see SetReceiveView).
    mutable bool view_ = false;
    const std::uint8_t* viewData_ = nullptr;
    std::size_t viewSize_ = 0;
};

}  // namespace vandra::net
