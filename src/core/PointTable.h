#pragma once
// The board's fixed tables: points of every segment and the calibration order.
#include <string>
#include <vector>

#include "core/OrderedMap.h"

using PointMap = OrderedMap<int>;

// "SB" 25, "DB" 50, then for 20 down to 1: S n, D 2n, T 3n. The order matters to
// every search that scans it (checkouts, zlip suggestions).
const PointMap& DefaultScoreMap();
// Singles, doubles, triples in board order (20, 1, 18, ...), then SB, DB and the four buttons.
const std::vector<std::string>& OrderedDartKeys();
// Clockwise from the top: 20, 1, 18, 4, ...
const std::vector<int>& BoardOrder();

// The four button names that are strokes but not segments.
bool IsButton(const std::string& stroke);
// 1 for "S..", 2 for "D..", 3 for "T..", 0 otherwise.
int Multiplier(const std::string& hit);
// "20" for "T20", "B" for "SB".
std::string HitNumber(const std::string& hit);
