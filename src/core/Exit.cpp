#include "core/Exit.h"

#include <csignal>

namespace {
volatile std::sig_atomic_t gSignal = 0;

extern "C" void NoteExitSignal(int sig) {
    gSignal = sig;
}
}  // namespace

void InstallExitSignals() {
    struct sigaction action {};
    action.sa_handler = NoteExitSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a sleep cut short by the signal returns at once.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int ExitSignalReceived() {
    return gSignal;
}

void ExitIfSignalled() {
    if (const int sig = gSignal; sig != 0) throw ExitRequest(128 + sig);
}

void ClearExitSignal() {
    gSignal = 0;
}
