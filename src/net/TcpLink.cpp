/*
 * Runs one TCP socket across two threads: connects, sends and closes are posted to the socket's
 * executor, while polling and reading go straight to the kernel through a published descriptor.
 * Until a connect has succeeded that descriptor is -1, and the reading calls answer EBADF. Packets
 * wait in outbox_, which WriteNext drains one write at a time, each successful completion starting
 * the next. Open comes before StartConnect. Posted work holds a shared_ptr to the link, so the
 * link lives until its handlers have run.
 */
#include "net/TcpLink.h"

#include <asio/connect.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>

#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace vandra::net {

TcpLink::TcpLink(asio::io_context& io, std::shared_ptr<ConnectionShared> shared)
    : socket_(io), shared_(std::move(shared)) {}

TcpLink::~TcpLink() = default;

void TcpLink::Open(const asio::ip::tcp& protocol) {
    socket_.open(protocol);
    v6_ = protocol == asio::ip::tcp::v6();
}

void TcpLink::StartConnect(std::vector<asio::ip::tcp::endpoint> endpoints) {
    auto self = shared_from_this();
    asio::post(socket_.get_executor(), [self, endpoints = std::move(endpoints)] {
        // async_connect opens a socket that is not open, so a link closed before this ran must
        // stop here or it would come alive again.
        if (self->closed_.load(std::memory_order_acquire)) {
            self->ReportConnectFailure(asio::error::operation_aborted);
            return;
        }
        asio::async_connect(self->socket_, endpoints,
                            [self](const asio::error_code& ec, const asio::ip::tcp::endpoint&) {
                                if (ec) {
                                    self->ReportConnectFailure(ec);
                                    return;
                                }
                                asio::error_code ignore;
                                self->socket_.set_option(asio::ip::tcp::no_delay(true), ignore);
                                // The descriptor is stored before connected_, so a thread that
                                // sees the flag also gets the descriptor. It is read only now
                                // because trying several endpoints can reopen the socket under
                                // another number.
                                self->fd_.store(self->socket_.native_handle(), std::memory_order_release);
                                if (!self->closed_.load(std::memory_order_acquire))
                                    self->connected_.store(true, std::memory_order_release);
                            });
    });
}

void TcpLink::ReportConnectFailure(const asio::error_code& ec) {
    if (silent_.load(std::memory_order_acquire)) return;
    // The message goes in before the flag, so whoever sees connectFailedPending finds the text
    // already there.
    shared_->SetFailure(ec.message());
    shared_->connectFailedPending.store(true, std::memory_order_release);
}

void TcpLink::StartSend(std::shared_ptr<const Bytes> data, SendDone done) {
    auto self = shared_from_this();
    asio::post(socket_.get_executor(), [self, data = std::move(data), done] {
        if (self->closed_.load(std::memory_order_acquire) || !self->socket_.is_open()) {
            done(*self->shared_, 0, asio::error::bad_descriptor);
            return;
        }
        self->outbox_.emplace_back(data, done);
        // A write under way picks this packet up when it completes; a second async_write beside it
        // could mix the bytes of both packets.
        if (!self->writing_) self->WriteNext();
    });
}

void TcpLink::WriteNext() {
    if (outbox_.empty()) {
        writing_ = false;
        return;
    }
    writing_ = true;
    // The packet in flight travels with its handler: a close may empty the outbox meanwhile.
    auto current = std::move(outbox_.front());
    outbox_.pop_front();
    auto self = shared_from_this();
    const Bytes& bytes = *current.first;
    // Moving current into the handler moves only the shared_ptr; the vector behind bytes stays
    // where it is until the write has completed.
    asio::async_write(socket_, asio::buffer(bytes),
                      [self, current = std::move(current)](const asio::error_code& ec, std::size_t sent) {
                          current.second(*self->shared_, sent, ec);
                          if (ec) {
                              // The connection is broken: the liveness test in front of the
                              // next send notices it.
                              self->connected_.store(false, std::memory_order_release);
                              self->outbox_.clear();
                              self->writing_ = false;
                              return;
                          }
                          self->WriteNext();
                      });
}

void TcpLink::Close(bool silent) {
    // Set even when the link is already closed, so a later silent close can still hush a connect
    // failure not yet reported.
    if (silent) silent_.store(true, std::memory_order_release);
    connected_.store(false, std::memory_order_release);
    if (closed_.exchange(true, std::memory_order_acq_rel)) return;
    auto self = shared_from_this();
    asio::post(socket_.get_executor(), [self] {
        asio::error_code ignore;
        self->socket_.close(ignore);
        self->outbox_.clear();
    });
}

std::size_t TcpLink::Available(std::error_code& ec) const {
    ec.clear();
    int fd = NativeHandle();
    int n = 0;
    if (fd < 0 || ::ioctl(fd, FIONREAD, &n) < 0) {
        ec = std::error_code(fd < 0 ? EBADF : errno, std::system_category());
        return 0;
    }
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::size_t TcpLink::Receive(std::uint8_t* buf, std::size_t len, std::error_code& ec) {
    ec.clear();
    int fd = NativeHandle();
    if (fd < 0) {
        ec = std::error_code(EBADF, std::system_category());
        return 0;
    }
    while (true) {
        // len must be above 0: recv answers 0 for an empty request too, and that would pass for
        // end of stream.
        ssize_t n = ::recv(fd, buf, len, MSG_DONTWAIT);
        if (n > 0) return static_cast<std::size_t>(n);
        if (n == 0) {
            ec = asio::error::eof;
            return 0;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        ec = std::error_code(errno, std::system_category());
        return 0;
    }
}

bool TcpLink::PollReadable(int microseconds, std::error_code& ec) const {
    ec.clear();
    int fd = NativeHandle();
    if (fd < 0) {
        ec = std::error_code(EBADF, std::system_category());
        return false;
    }
    pollfd p{fd, POLLIN, 0};
    // For example, 1500000 microseconds become 1 second and 500000000 nanoseconds. A wait cut
    // short by a signal starts again with the full timeout.
    timespec ts{microseconds / 1000000, (microseconds % 1000000) * 1000L};
    while (true) {
        int rc = ::ppoll(&p, 1, &ts, nullptr);
        if (rc > 0) return true;
        if (rc == 0) return false;
        if (errno == EINTR) continue;
        ec = std::error_code(errno, std::system_category());
        return false;
    }
}

}  // namespace vandra::net
