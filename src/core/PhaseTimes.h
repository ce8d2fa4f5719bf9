#pragma once
// Start-up phase times for measuring: with ONDREL_PHASE_TIMES set in the environment each
// mark prints one line to stderr,
//   ondrel-phase NAME real_us MICROSECONDS cpu_us MICROSECONDS
// with the wall clock (microseconds since the epoch, so a launcher can subtract the moment
// it started the program) and the process's processor time so far (which, at the first
// mark, is what loading the libraries cost). Without the variable a mark does nothing.

// Prints the mark's line when asked for; `name` is one word.
void MarkPhase(const char* name);
