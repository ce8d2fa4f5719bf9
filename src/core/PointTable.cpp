/*
 * Builds the board's fixed tables once, on first call, as function-local statics, and reads the
 * multiplier letter and the number out of a hit code.
 */
#include "core/PointTable.h"

const std::vector<int>& BoardOrder() {
    static const std::vector<int> order{20, 1, 18, 4, 13, 6, 10, 15, 2, 17, 3, 19, 7, 16, 8, 11, 14, 9, 12, 5};
    return order;
}

const PointMap& DefaultScoreMap() {
    static const PointMap map = [] {
        PointMap m;
        // The bulls go in first, so a scan of the map meets SB and DB before any segment; each
        // number then adds S, D and T in that order.
        m.Set("SB", 25);
        m.Set("DB", 50);
        for (int n = 20; n >= 1; --n) {
            m.Set("S" + std::to_string(n), n);
            m.Set("D" + std::to_string(n), 2 * n);
            m.Set("T" + std::to_string(n), 3 * n);
        }
        return m;
    }();
    return map;
}

const std::vector<std::string>& OrderedDartKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        for (const char* prefix : {"S", "D", "T"})
            for (int n : BoardOrder()) k.push_back(prefix + std::to_string(n));
        // After the 60 segment codes (3 prefixes times 20 numbers) come the two bulls and the four
        // buttons, 66 keys in all.
        for (const char* b : {"SB", "DB", "PLAYERBUTTON", "GAMEBUTTON", "BACKUPBUTTON", "MISSDART"}) k.push_back(b);
        return k;
    }();
    return keys;
}

bool IsButton(const std::string& s) {
    return s == "PLAYERBUTTON" || s == "GAMEBUTTON" || s == "BACKUPBUTTON" || s == "MISSDART";
}

int Multiplier(const std::string& hit) {
    if (hit.empty()) return 0;
    switch (hit[0]) {
        case 'S': return 1;
        case 'D': return 2;
        case 'T': return 3;
        default: return 0;
    }
}

std::string HitNumber(const std::string& hit) { return hit.empty() ? hit : hit.substr(1); }
