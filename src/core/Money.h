#pragma once
// Sums of cash that cannot overflow: whatever a damaged save or a scene brings, a wallet, a pile or
// a machine's takings stops at the largest amount an int holds.
#include <algorithm>
#include <climits>

/// `amount` + `delta`, held within the range of an int.
inline int saturatingSum(int amount, long long delta) {
    return static_cast<int>(std::clamp<long long>(amount + delta, INT_MIN, INT_MAX));
}
