#pragma once
// Start-up: creates the shared objects in order and runs the program; returns the exit status.
#include <iosfwd>

class CConfig;

int RunOndrel(int argc, char** argv);
// The eight-line welcome banner with the website and wiki addresses.
void PrintBanner(std::ostream& out, const CConfig& config);
