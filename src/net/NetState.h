#pragma once
// Names of the connection events on the event bus; each value equals its name.
// Every dispatch passes the connection (std::shared_ptr<net::SocketTcp>).

namespace vandra::net {

struct NetState {
    static constexpr const char* CONNECT_SUCCEED = "CONNECT_SUCCEED";
    static constexpr const char* CONNECT_FAILED = "CONNECT_FAILED";
    static constexpr const char* DISCONNECTED = "DISCONNECTED";
};

}  // namespace vandra::net
