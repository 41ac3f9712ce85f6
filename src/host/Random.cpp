#include "host/Random.h"

namespace host {

int Random::range(int n) {
    if (n <= 0) return 0;
    // Rejection sampling keeps every integer equally likely.
    const uint64_t un = static_cast<uint64_t>(n);
    const uint64_t limit = UINT64_MAX - UINT64_MAX % un;
    uint64_t x;
    do x = engine_();
    while (x >= limit);
    return static_cast<int>(x % un);
}

float Random::value() {
    // 2^24 + 1 evenly spaced steps, so both 0 and 1 can come out and every step is exact in a float.
    constexpr uint64_t steps = (1u << 24) + 1;
    const uint64_t limit = UINT64_MAX - UINT64_MAX % steps;
    uint64_t x;
    do x = engine_();
    while (x >= limit);
    return static_cast<float>(x % steps) / static_cast<float>(1u << 24);
}

}  // namespace host
