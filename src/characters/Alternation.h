#pragma once
// Two-way random choices that never give more than three of a kind in a row: the gender of each
// arriving customer and its starting body type.

/// One step of a run-limited choice between a first and a second kind.
struct Alternation {
    /// Longest run of one kind.
    static constexpr int kLongestRun = 3;

    /// The kind chosen (true = the first) for a draw of `drawFirst` when the last choice was
    /// `lastFirst`; `same` counts the repeats after the first of the current run and is stepped.
    static bool Decide(bool drawFirst, bool lastFirst, int& same) {
        if (drawFirst != lastFirst) {
            same = 0;
            return drawFirst;
        }
        if (++same < kLongestRun) return drawFirst;
        // A fourth of a kind in a row: the other kind comes instead and a new run starts.
        same = 0;
        return !drawFirst;
    }
};
