#pragma once
// PtyBoard: a pseudo-terminal standing in for the dart board. The test writes on the
// board's side; the code under test opens Path() like a serial device. The terminal's
// own end stays open here too, so the test can see how many bytes wait for the reader.
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

class PtyBoard {
  public:
    // `raw` false leaves the terminal's usual line editing and echo on, as a fresh device has.
    explicit PtyBoard(bool raw = true) {
        termios tio{};
        ::cfmakeraw(&tio);
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, raw ? &tio : nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        path_ = name;
    }
    ~PtyBoard() {
        ::close(master_);
        ::close(slave_);
    }
    PtyBoard(const PtyBoard&) = delete;
    PtyBoard& operator=(const PtyBoard&) = delete;

    const std::string& Path() const { return path_; }

    // Sends bytes as the board does and waits until the terminal has them queued for
    // reading (the kernel moves them across asynchronously).
    void Send(const std::string& bytes) {
        int before = Queued();
        if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("write to the board failed");
        WaitQueued(before + static_cast<int>(bytes.size()));
    }
    // Bytes waiting on the reader's side.
    int Queued() const {
        int n = 0;
        ::ioctl(slave_, FIONREAD, &n);
        return n;
    }
    void WaitQueued(int n) const {
        for (int i = 0; i < 2000 && Queued() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int Slave() const { return slave_; }
    // The board's end goes away: the line hangs up.
    void HangUp() {
        ::close(master_);
        master_ = -1;
    }

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};
