#pragma once
// RunChild: runs a piece of a test in a forked child, for what a test cannot do to its
// own process: a file-size limit, a kill at any moment, or file permissions that root
// would ignore. The child's log text comes back through a pipe.
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <sstream>
#include <string>

struct ChildResult {
    int status = -1;  // exit status; -1 when the child did not exit normally
    std::string log;  // what the body wrote to its stream
};

// The user the child becomes when asked to drop root.
constexpr uid_t kNobody = 65534;

// With `asNobody`, a child started by root becomes the user nobody before `body` runs
// (status 99 when it cannot), so that permissions hold for it. The body's return value is
// the child's exit status; gtest checks belong to the parent.
inline ChildResult RunChild(const std::function<int(std::ostream& log)>& body, bool asNobody = false) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        int code = 99;
        std::ostringstream log;
        if (!asNobody || ::geteuid() != 0 ||
            (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0))
            code = body(log);
        const std::string text = log.str();
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(code);  // no gtest or static tear-down in the child
    }
    ::close(fds[1]);
    ChildResult result;
    char buf[4096];
    ssize_t n = 0;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) result.log.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int wstatus = 0;
    while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
    return result;
}
