// libFuzzer target for the wire reader (built with clang and -DONDREL_FUZZ=ON).
#include "WireReaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!WireReaderHolds(data, size)) __builtin_trap();
    return 0;
}
