// A bare 10 ms sleep loop for the given number of seconds: what waiting costs at the least,
// beside which the program's own wait is measured (bench/xvfb_measures.sh).
#include <time.h>

#include <cstdlib>

int main(int argc, char** argv) {
    const long seconds = argc > 1 ? std::atol(argv[1]) : 10;
    const timespec tick{0, 10'000'000};
    for (long i = 0; i < seconds * 100; ++i) nanosleep(&tick, nullptr);
    return 0;
}
