// Ondrel: the program's entry point. Everything that ends the program early raises
// ExitRequest; it is caught here, so SDL is shut down and the status returned cleanly.
#include "app/Startup.h"

int main(int argc, char** argv) { return RunOndrel(argc, argv); }
