// Ondrel: the program's entry point. Everything that ends the program early raises
// ExitRequest; it is caught here, so SDL is shut down and the status returned cleanly.
#include <malloc.h>

#include "app/Startup.h"

int main(int argc, char** argv) {
    // Window-sized surfaces (several MB) come and go with every resize. Kept out of the
    // heap, they go back to the system when freed; glibc's moving threshold would put the
    // next ones on the heap, where a dragged window's edge leaves them for good.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    return RunOndrel(argc, argv);
}
