#include "core/Cell.h"

#include <algorithm>

std::string CellText(const ColumnCell& c) {
    std::string t = TextOf(c.value);
    // Cut at 4 characters, not 4 bytes, so accented names stay valid UTF-8.
    std::size_t bytes = 0;
    int chars = 0;
    while (bytes < t.size() && chars < 4) {
        unsigned char ch = static_cast<unsigned char>(t[bytes]);
        std::size_t len = ch < 0x80 ? 1 : (ch >> 5) == 0x6 ? 2 : (ch >> 4) == 0xE ? 3 : (ch >> 3) == 0x1E ? 4 : 1;
        bytes += len;
        ++chars;
    }
    return t.substr(0, std::min(bytes, t.size()));
}
