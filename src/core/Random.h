#pragma once
// The one seedable source of every random draw (crazy columns, targets, home numbers,
// shuffles). The seed comes from ONDREL_SEED when set, so a match can be replayed.
#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

class RandomSource {
public:
    explicit RandomSource(std::uint64_t seed) : engine_(seed), seed_(seed) {}

    void Seed(std::uint64_t seed) {
        engine_.seed(seed);
        seed_ = seed;
    }
    std::uint64_t CurrentSeed() const { return seed_; }
    // Uniform whole number in [lo, hi], both ends included.
    long long Int(long long lo, long long hi) { return std::uniform_int_distribution<long long>(lo, hi)(engine_); }
    template <class T>
    const T& Choice(const std::vector<T>& items) {
        if (items.empty()) throw std::invalid_argument("Choice from an empty list");
        return items[static_cast<std::size_t>(Int(0, static_cast<long long>(items.size()) - 1))];
    }
    template <class T>
    void Shuffle(std::vector<T>& items) {
        std::shuffle(items.begin(), items.end(), engine_);
    }

private:
    std::mt19937_64 engine_;
    std::uint64_t seed_;
};

// The program-wide source, seeded once from ONDREL_SEED or from the system.
RandomSource& Rng();
