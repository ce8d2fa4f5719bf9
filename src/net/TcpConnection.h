#pragma once
// TcpConnection: a blocking IPv4 TCP client socket whose waits all end at a deadline.
// Writes never raise SIGPIPE; a peer that closed shows as Closed, never as an endless read.
#include <chrono>
#include <string>
#include <string_view>

class TcpConnection {
  public:
    using Clock = std::chrono::steady_clock;

    enum class ReadStatus { Data, Timeout, Closed, Error };
    struct ReadResult {
        ReadStatus status = ReadStatus::Error;
        std::string bytes;
        std::string error;  // what went wrong, for the log
    };

    TcpConnection() = default;
    ~TcpConnection();
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;
    TcpConnection(TcpConnection&& other) noexcept;
    TcpConnection& operator=(TcpConnection&& other) noexcept;

    // Resolves `host` (IPv4) and connects within `timeoutSeconds`; throws std::runtime_error on failure.
    void Connect(const std::string& host, int port, double timeoutSeconds);
    bool IsOpen() const { return fd_ >= 0; }
    // Writes all of `bytes`; false (with `error`) when the connection is gone.
    bool SendAll(std::string_view bytes, std::string* error = nullptr);
    // Waits until `deadline` for at most `maxBytes` bytes.
    ReadResult ReadSome(std::size_t maxBytes, Clock::time_point deadline);
    void Close();

  private:
    int fd_ = -1;
};

// Writing to a closed socket must be an error, not the end of the process (libcurl needs it too).
void IgnoreSigpipe();
