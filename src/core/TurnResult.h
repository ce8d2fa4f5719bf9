#pragma once
// The codes game operations give the match loop. Their integers are part of the
// contract (they travel and are logged); any other value counts as Continue.
#include <optional>
#include <string>
#include <variant>

enum class TurnResult : int {
    Continue = 0,
    TurnOver = 1,
    LastRound = 2,  // the match ends without a winner
    Winner = 3,     // the match ends; the game's `winner` holds the position
    SkipPlayer = 4,
};

// Maps any integer onto a code; unknown integers are Continue.
TurnResult TurnResultFromInt(int v);

// EarlyPlayerButton: LastRound, Winner or no code.
using ButtonResult = std::optional<TurnResult>;
// MissButtonPressed: LastRound, Winner, or a text for the match loop to show.
using MissResult = std::variant<TurnResult, std::string>;
