// Speech: the outside synthesiser, started with an argument vector (no shell), never
// waited for. Finished processes are collected at the next speech or presentation, and
// those still speaking are ended with the program.
#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "config/CConfig.h"
#include "config/CLogs.h"
#include "screen/CScreen.h"

extern char** environ;

bool CScreen::Speech(const std::string& text) {
    namespace fs = std::filesystem;
    std::string path;
    try {
        path = Config.GetValue("SectionGlobals", "espeakpath").Text();
        if (path.empty()) return false;
        std::error_code ec;
        const fs::file_status st = fs::status(path, ec);
        if (st.type() == fs::file_type::not_found) return false;
        if (ec) throw fs::filesystem_error("status", path, ec);
        if (st.type() != fs::file_type::regular) return false;
    } catch (const std::exception&) {
        Logs.Log("WARNING", "Unable to find espeak binary on your system.");
        return false;
    }

    ReapSpeech();
    // The text is one argument wrapped in double quotes, so it can never read as an option.
    std::vector<std::string> args{path, "-a", std::to_string(SoundVolume), "-s", "100",
                                  "-v", "fr", "\"" + text + "\""};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        Logs.Log("WARNING", fmt::format("Problem trying to use espeak : {}", std::strerror(rc)));
        return false;
    }
    speech_.push_back(pid);
    return true;
}

void CScreen::ReapSpeech() {
    std::erase_if(speech_, [](pid_t pid) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        return r == pid || (r < 0 && errno == ECHILD);
    });
}

// Speech still running when the program ends would go on speaking after it: each process
// is asked to stop, and killed when it has not within a moment.
void CScreen::EndSpeech() {
    ReapSpeech();
    for (pid_t pid : speech_) ::kill(pid, SIGTERM);
    for (int tries = 0; tries < 50 && !speech_.empty(); ++tries) {
        ReapSpeech();
        if (!speech_.empty()) ::usleep(2000);
    }
    for (pid_t pid : speech_) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    speech_.clear();
}
