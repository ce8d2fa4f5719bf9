// Test entry point: every test executable starts from the same environment, whether it
// is run by ctest or by hand: SDL's dummy drivers, no pauses, and the folders of the build.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    // Values already in the environment win, so a test run can still override them.
    ::setenv("SDL_VIDEODRIVER", "dummy", 0);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::setenv("ONDREL_TIME_SCALE", "0", 0);
    ::setenv("ONDREL_SOURCE_DIR", ONDREL_SOURCE_DIR, 0);
    ::setenv("ONDREL_BINARY_DIR", ONDREL_BINARY_DIR, 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
