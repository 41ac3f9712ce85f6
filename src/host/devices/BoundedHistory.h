#pragma once
// What a recording device model keeps of what it was asked to do: the most recent entries, so that
// tests can read them while a long session's memory stays flat.
#include <cstddef>
#include <utility>
#include <vector>

namespace host {

template <class T>
class BoundedHistory {
public:
    /// Entries kept at most; beyond it the older half is forgotten at once, so that keeping stays
    /// cheap per entry and the last kKept / 2 entries are always there.
    static constexpr size_t kKept = 4096;

    void push(T entry) {
        if (kept_.size() >= kKept) kept_.erase(kept_.begin(), kept_.begin() + kKept / 2);
        kept_.push_back(std::move(entry));
    }
    /// The entries kept, oldest first.
    const std::vector<T>& kept() const { return kept_; }

private:
    std::vector<T> kept_;
};

}  // namespace host
