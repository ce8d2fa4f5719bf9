#pragma once
// Start-up: creates the shared objects in order and runs the program; returns the exit status.
int RunOndrel(int argc, char** argv);
