/*
 * Maps a logged or received integer onto a TurnResult.
 */
#include "core/TurnResult.h"

TurnResult TurnResultFromInt(int v) {
    if (v >= 0 && v <= 4) return static_cast<TurnResult>(v);
    return TurnResult::Continue;
}
