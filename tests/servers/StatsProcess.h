#pragma once
// StatsProcess: the real ondrel-stats program on a free loopback port for one test. It
// is started without a shell (and ends with the test), its first line gives the port, and it is stopped with
// SIGTERM (and waited for) when the test ends.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/Process.h"

inline std::string StatsProgram() {
    return std::string(std::getenv("ONDREL_BINARY_DIR")) + "/tools/ondrel-stats";
}

// Issues a key with the program itself, as a user would.
inline std::string IssueKey(const std::string& db, const std::string& name) {
    const ProcessResult r = RunProcess({StatsProgram(), "--db", db, "--add-key", name});
    if (r.status != 0) throw std::runtime_error("ondrel-stats --add-key failed: " + r.err);
    return r.out.substr(0, r.out.find('\n'));
}

class StatsProcess {
  public:
    explicit StatsProcess(const std::string& db) {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
        const std::string program = StatsProgram();
        std::vector<std::string> args{program, "--db", db, "--port", "0"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            // The service ends with the test even when the test crashes.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::dup2(fds[1], STDOUT_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        if (pid_ < 0) {
            ::close(fds[0]);
            throw std::runtime_error("cannot start " + program);
        }
        out_ = ::fdopen(fds[0], "r");
        char line[512];
        if (out_ == nullptr || std::fgets(line, sizeof line, out_) == nullptr)
            throw std::runtime_error("no banner");
        std::smatch m;
        const std::string banner = line;
        if (!std::regex_search(banner, m, std::regex(R"(http://127\.0\.0\.1:(\d+)/)")))
            throw std::runtime_error("unexpected banner: " + banner);
        port_ = std::stoi(m[1]);
        // Keep reading so that a chatty service never blocks on a full pipe.
        drain_ = std::thread([this] {
            char buf[4096];
            while (std::fgets(buf, sizeof buf, out_) != nullptr) output_ += buf;
        });
    }
    ~StatsProcess() { Stop(); }
    StatsProcess(const StatsProcess&) = delete;
    StatsProcess& operator=(const StatsProcess&) = delete;

    int Port() const { return port_; }
    // What the program printed after its banner; complete once stopped.
    const std::string& Output() const { return output_; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Stops the program; its exit status (-1 when it did not exit normally).
    int Stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (drain_.joinable()) drain_.join();
        if (out_ != nullptr) {
            std::fclose(out_);
            out_ = nullptr;
        }
        return status_;
    }

  private:
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
    int port_ = 0;
    int status_ = -1;
    std::thread drain_;
    std::string output_;
};
