#pragma once
// ExitRequest: the one way a condition that ends the program travels to main.
// Whatever raises it has already logged; main only shuts down and returns the status.
#include <stdexcept>

class ExitRequest : public std::runtime_error {
  public:
    explicit ExitRequest(int status) : std::runtime_error("exit"), status_(status) {}
    int Status() const { return status_; }

  private:
    int status_;
};

// SIGINT and SIGTERM: the handler only notes the signal; every wait of the program (the
// input poll, the clock's pauses) looks at the note and raises ExitRequest(128 + signal),
// so the program unwinds through main and closes its database and files.
void InstallExitSignals();
// The signal received (SIGINT, SIGTERM), or 0.
int ExitSignalReceived();
// Raises ExitRequest(128 + signal) once a signal was received.
void ExitIfSignalled();
// Tests: forget a received signal.
void ClearExitSignal();
