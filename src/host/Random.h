#pragma once
// The one seeded source of random draws. The draws are computed from the raw engine output, not
// through the standard distributions, so a seed gives the same run on every standard library.
#include <cstdint>
#include <random>

namespace host {

class Random {
public:
    explicit Random(uint64_t seed = 1) : engine_(seed) {}
    void seed(uint64_t s) { engine_.seed(s); }

    /// An integer in [0, n); 0 when n <= 0.
    int range(int n);
    /// A float in [0, 1], both ends included.
    float value();
    /// A float in [min, max], both ends included.
    float range(float min, float max) { return min + (max - min) * value(); }

private:
    std::mt19937_64 engine_;
};

}  // namespace host
