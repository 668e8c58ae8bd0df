#pragma once
// The worker side of every game-server connection: one I/O context run by one
// worker thread for the whole process. Connect and send completions run there;
// everything else about a connection stays on the main thread.

#include <asio/io_context.hpp>
#include <asio/executor_work_guard.hpp>

#include <thread>

namespace vandra::net {

class NetWorker {
public:
    // Started on first use, stopped at process exit.
    static NetWorker& Instance();

    asio::io_context& io() { return io_; }

    ~NetWorker();

private:
    NetWorker();
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> guard_;
    std::thread thread_;
};

}  // namespace vandra::net
