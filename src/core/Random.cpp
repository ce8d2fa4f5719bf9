/*
 * Builds the program-wide random source lazily, on first call.
 */
#include "core/Random.h"

#include <cstdlib>
#include <string>

RandomSource& Rng() {
    static RandomSource source = [] {
        if (const char* s = std::getenv("ONDREL_SEED"); s && *s) {
            try {
                // A seed text that stoull cannot read throws, and the system seed below is used
                // instead.
                return RandomSource(std::stoull(s));
            } catch (const std::exception&) {
                // fall through to a system seed
            }
        }
        std::random_device rd;
        return RandomSource((static_cast<std::uint64_t>(rd()) << 32) ^ rd());
    }();
    return source;
}
