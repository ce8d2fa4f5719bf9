/*
 * Wraps a POSIX serial device. The constructor maps the speed to a termios constant, opens the
 * device non-blocking and sets it raw, 8N1, without flow control. Each failure throws SerialError
 * carrying the system's reason. Reads return nothing instead of waiting when no data is there, and
 * Poll asks for readability and faults in one call that does not block. Moves hand over the
 * descriptor and leave -1 behind, so only one object closes it.
 */
#include "input/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

std::string Reason(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// termios knows only its fixed list of rates.
std::optional<speed_t> SpeedConstant(long long baud) {
    struct Rate {
        long long baud;
        speed_t constant;
    };
    static const Rate rates[] = {
        {50, B50},         {75, B75},         {110, B110},         {134, B134},       {150, B150},
        {200, B200},       {300, B300},       {600, B600},         {1200, B1200},     {1800, B1800},
        {2400, B2400},     {4800, B4800},     {9600, B9600},       {19200, B19200},   {38400, B38400},
        {57600, B57600},   {115200, B115200}, {230400, B230400},   {460800, B460800}, {500000, B500000},
        {576000, B576000}, {921600, B921600}, {1000000, B1000000},
    };
    // A speed missing from the table, such as 14400, gives nothing, and the constructor then
    // throws "unsupported serial speed 14400".
    for (const auto& r : rates)
        if (r.baud == baud) return r.constant;
    return std::nullopt;
}

}  // namespace

SerialPort::SerialPort(const std::string& path, long long baud) : path_(path) {
    auto speed = SpeedConstant(baud);
    if (!speed) throw SerialError("unsupported serial speed " + std::to_string(baud));

    // O_NOCTTY keeps the device from becoming the process's controlling terminal.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) throw SerialError(Reason("cannot open", path));

    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) {
        // The reason is built before Close, because close may change errno.
        std::string why = Reason("not a serial line", path);
        Close();
        throw SerialError(why);
    }
    ::cfmakeraw(&tio);
    // Clears the data-size bits, parity, two stop bits and hardware flow control, then sets 8 data
    // bits, ignores the modem lines and enables receiving.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    // With software flow control off, XON/XOFF bytes from the board arrive as data instead of
    // pausing the line.
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // With O_NONBLOCK a read without data returns at once; VMIN/VTIME 0 say the same.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, *speed) != 0 || ::cfsetospeed(&tio, *speed) != 0 ||
        ::tcsetattr(fd_, TCSANOW, &tio) != 0) {
        std::string why = Reason("cannot configure", path);
        Close();
        throw SerialError(why);
    }
}

SerialPort::~SerialPort() {
    Close();
}

// The exchange leaves -1 in the source, so its destructor does not close the descriptor now owned
// here.
SerialPort::SerialPort(SerialPort&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

SerialPort& SerialPort::operator=(SerialPort&& other) noexcept {
    if (this != &other) {
        // The self-move check keeps Close from shutting the descriptor that is about to be kept.
        Close();
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void SerialPort::Close() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::optional<int> SerialPort::BytesWaiting() const {
    int n = 0;
    // A closed line or a failed ioctl gives nothing rather than 0.
    if (fd_ < 0 || ::ioctl(fd_, FIONREAD, &n) != 0) return std::nullopt;
    return n;
}

std::optional<unsigned char> SerialPort::ReadByte() {
    unsigned char c = 0;
    for (;;) {
        ssize_t r = ::read(fd_, &c, 1);
        if (r == 1) return c;
        // With VMIN and VTIME 0 a result of 0 means no byte; EINTR retries the read.
        if (r == 0) return std::nullopt;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return std::nullopt;
        throw SerialError(Reason("read failed on", path_));
    }
}

bool SerialPort::Flush() {
    // TCIFLUSH discards only received input; output is left alone.
    return fd_ >= 0 && ::tcflush(fd_, TCIFLUSH) == 0;
}

std::string SerialPort::ReadWaiting(std::size_t max) {
    std::string bytes(max, '\0');
    for (;;) {
        ssize_t r = ::read(fd_, bytes.data(), max);
        // A read of 0 bytes shrinks the buffer to an empty string, the same result as EAGAIN.
        if (r >= 0) {
            bytes.resize(static_cast<std::size_t>(r));
            return bytes;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return {};
        throw SerialError(Reason("read failed on", path_));
    }
}

std::optional<std::string> SerialPort::Fault() const {
    return Poll().fault;
}

SerialPort::State SerialPort::Poll() const {
    State state;
    if (fd_ < 0) {
        state.fault = "the line is closed";
        return state;
    }
    // A timeout of 0 returns at once; POLLERR, POLLHUP and POLLNVAL come back in revents even
    // though only POLLIN was asked for.
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) < 0) {
        // An interrupted poll is no fault: the state then says neither readable nor faulty.
        if (errno != EINTR) state.fault = Reason("cannot poll", path_);
        return state;
    }
    state.readable = (p.revents & POLLIN) != 0;
    // In this order a closed descriptor wins over an error and an error over a hang-up; readable
    // can still be true next to a fault.
    if (p.revents & POLLNVAL)
        state.fault = "the line is closed";
    else if (p.revents & POLLERR)
        state.fault = "the line reports an error";
    else if (p.revents & POLLHUP)
        state.fault = "the line hung up";
    return state;
}
