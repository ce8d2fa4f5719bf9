/*
 * Runs one program through posix_spawnp with a merged environment, sending its output to files in
 * a fresh temporary directory. It blocks until the program ends, then reads both files back and
 * removes the directory. It throws when the directory cannot be made, or when the program cannot
 * be started.
 */
#pragma once
// RunProcess: starts a program with an argument vector (no shell), waits for it and
// returns its exit status with what it printed on standard output and standard error.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

struct ProcessResult {
    int status = -1;  // exit status; -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// `env` entries replace or add variables of the current environment (an empty value removes one).
inline ProcessResult RunProcess(const std::vector<std::string>& argv,
                                const std::map<std::string, std::string>& env = {}) {
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "ondrel-run-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    const fs::path dir = tmpl;
    const std::string outPath = (dir / "out").string();
    const std::string errPath = (dir / "err").string();

    // Every name present in env is dropped from the inherited copy, then only the non-empty values
    // are added back. Example: env {HOME:"/x", LANG:""} replaces HOME with HOME=/x and removes
    // LANG.
    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        if (env.count(name) == 0) envStrings.push_back(entry);
    }
    for (const auto& [name, value] : env)
        if (!value.empty()) envStrings.push_back(name + "=" + value);

    std::vector<char*> cargv;
    // posix_spawnp takes non-const char*, so the arguments are copied into strings that stay alive
    // past the spawn call.
    std::vector<std::string> argvCopy = argv;
    for (auto& a : argvCopy) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    std::vector<char*> cenv;
    for (auto& e : envStrings) cenv.push_back(e.data());
    cenv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input comes from /dev/null, so the program cannot wait on input. Output goes to
    // files rather than pipes, so a large output cannot fill a pipe that nobody drains while
    // waitpid blocks.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    ProcessResult result;
    if (rc == 0) {
        int wstatus = 0;
        pid_t waited = 0;
        while ((waited = waitpid(pid, &wstatus, 0)) < 0 && errno == EINTR) {
        }
        // A program killed by a signal leaves status at -1.
        if (waited == pid && WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
    }
    auto slurp = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    };
    result.out = slurp(outPath);
    result.err = slurp(errPath);
    std::error_code ec;
    fs::remove_all(dir, ec);
    // The throw comes only after the files are read and the directory removed, so a failed start
    // leaves nothing behind.
    if (rc != 0) throw std::runtime_error("cannot start " + argv.at(0));
    return result;
}
