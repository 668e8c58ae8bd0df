/*
 * Runs one process-wide I/O loop on its own thread, and on destruction stops it and joins.
 */
#include "net/NetWorker.h"

namespace vandra::net {

NetWorker& NetWorker::Instance() {
    static NetWorker worker;
    return worker;
}

NetWorker::NetWorker() : guard_(io_.get_executor()), thread_([this] { io_.run(); }) {}

NetWorker::~NetWorker() {
    guard_.reset();
    io_.stop();
    if (thread_.joinable()) thread_.join();
}

}  // namespace vandra::net
