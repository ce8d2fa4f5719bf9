/*
 * Implements a client TCP socket over POSIX calls, whose connect and read waits are bounded by a
 * steady-clock deadline. Connect resolves the host to IPv4 addresses, tries each with a
 * non-blocking connect and poll, and keeps the first socket that connects. SendAll and ReadSome
 * then use that one descriptor until Close, the destructor or a move assignment releases it. Moves
 * hand the descriptor over and leave -1 in the source, so only one object ever closes it. Before a
 * successful Connect, SendAll and ReadSome report "not connected".
 */
#include "net/TcpConnection.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

namespace {

// Turns the time left before `deadline` into a poll timeout in whole milliseconds. A past deadline
// gives 0, so poll returns at once. Anything beyond one day is capped at 86,400,000, so the cast
// to int cannot overflow.
int MillisLeft(TcpConnection::Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TcpConnection::Clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 24LL * 3600 * 1000));
}

// Turns a possibly fractional number of seconds into an absolute steady-clock point; for example,
// 0.5 gives now plus 500 ms.
TcpConnection::Clock::time_point DeadlineIn(double seconds) {
    return TcpConnection::Clock::now() +
           std::chrono::duration_cast<TcpConnection::Clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

// Changes the SIGPIPE disposition for the whole process, not only for this socket.
void IgnoreSigpipe() {
    std::signal(SIGPIPE, SIG_IGN);
}

TcpConnection::~TcpConnection() {
    Close();
}

// Leaves -1 in the source, so its destructor closes nothing.
TcpConnection::TcpConnection(TcpConnection&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

// Any descriptor this object already holds is closed before it takes the other's, so none is
// leaked. The self-check stops a self-move from closing its own socket.
TcpConnection& TcpConnection::operator=(TcpConnection&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

// Idempotent: after the first call fd_ is -1, and later calls do nothing.
void TcpConnection::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// The previous socket is closed first, so a failed Connect leaves the object unconnected.
void TcpConnection::Connect(const std::string& host, int port, double timeoutSeconds) {
    Close();
    // Ports outside 1..65535, zero and negatives included, are rejected before any name lookup.
    if (port <= 0 || port > 65535) throw std::runtime_error("invalid port " + std::to_string(port));
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (rc != 0) throw std::runtime_error(std::string("cannot resolve ") + host + ": " + ::gai_strerror(rc));
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);

    // One deadline covers every address tried, so the whole Connect stays within timeoutSeconds
    // rather than each attempt.
    const auto deadline = DeadlineIn(timeoutSeconds);
    std::string lastError = "no address";
    // Addresses are tried in the order resolved. lastError keeps the reason for the latest
    // failure, for the exception thrown when none connects.
    for (addrinfo* a = list.get(); a != nullptr; a = a->ai_next) {
        // The socket is non-blocking so that connect can be bounded by poll. SOCK_CLOEXEC keeps
        // the descriptor out of child processes.
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            lastError = std::strerror(errno);
            continue;
        }
        int r = ::connect(fd, a->ai_addr, a->ai_addrlen);
        // EINPROGRESS means the handshake is still under way. The code waits for writability until
        // the deadline, then reads SO_ERROR for the outcome.
        if (r != 0 && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            r = ::poll(&p, 1, MillisLeft(deadline));
            // A poll time-out ends the whole Connect without trying the remaining addresses.
            if (r == 0) {
                ::close(fd);
                throw std::runtime_error("timed out");
            }
            int err = 0;
            socklen_t len = sizeof err;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
            // If poll itself failed, its errno replaces the socket error. r and errno are then set
            // so the code below treats this address like an immediate connect result.
            if (r < 0) err = errno;
            r = err == 0 ? 0 : -1;
            errno = err;
        }
        if (r == 0) {
            // TCP_NODELAY sends each small message at once instead of holding it back to batch it.
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            fd_ = fd;
            return;
        }
        lastError = std::strerror(errno);
        ::close(fd);
    }
    // Reached when every address failed. If resolution gave no address at all, the message stays
    // "no address".
    throw std::runtime_error(lastError);
}

// Loops because send may write only part of the bytes. On a full buffer (EAGAIN) it waits up to
// one second for writability and tries again; interrupted calls retry at once.
bool TcpConnection::SendAll(std::string_view bytes, std::string* error) {
    while (!bytes.empty()) {
        if (fd_ < 0) {
            if (error) *error = "not connected";
            return false;
        }
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                pollfd p{fd_, POLLOUT, 0};
                ::poll(&p, 1, 1000);
                continue;
            }
            if (error) *error = std::strerror(errno);
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Returns after a single successful recv, so Data may hold fewer than maxBytes, and callers must
// loop and buffer.
TcpConnection::ReadResult TcpConnection::ReadSome(std::size_t maxBytes, Clock::time_point deadline) {
    ReadResult result;
    if (fd_ < 0) {
        result.status = ReadStatus::Closed;
        result.error = "not connected";
        return result;
    }
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        const int r = ::poll(&p, 1, MillisLeft(deadline));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            result.status = ReadStatus::Error;
            result.error = std::strerror(errno);
            return result;
        }
        if (r == 0) {
            // MillisLeft rounds down, so 0.4 ms left gives a zero timeout. A zero result before
            // the deadline therefore polls again instead of reporting a time-out.
            if (Clock::now() < deadline) continue;
            result.status = ReadStatus::Timeout;
            result.error = "timed out";
            return result;
        }
        // The buffer is sized to maxBytes for recv, then shrunk to the count read; for example,
        // maxBytes 4096 and 19 bytes read leave size 19.
        result.bytes.resize(maxBytes);
        const ssize_t n = ::recv(fd_, result.bytes.data(), maxBytes, 0);
        // A read that finds nothing after readiness goes back to polling, with the same deadline.
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n < 0) {
            result.status = ReadStatus::Error;
            result.error = std::strerror(errno);
            result.bytes.clear();
            return result;
        }
        // recv returning 0 is an orderly shutdown by the peer. It is reported as Closed with no
        // bytes.
        if (n == 0) {
            result.status = ReadStatus::Closed;
            result.error = "connection closed by peer";
            result.bytes.clear();
            return result;
        }
        result.bytes.resize(static_cast<std::size_t>(n));
        result.status = ReadStatus::Data;
        return result;
    }
}
