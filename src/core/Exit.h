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
