// A broadphase for a world spread over a floor: boxes are filed in square cells of the ground
// plane, and a box that moves looks only at what shares a cell with it. Its cost per move stays
// the same however large the gym grows, where a sweep and prune's grows with the boxes it has to
// sort past on each axis.
#pragma once

#include <btBulletCollisionCommon.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace host {

class GridBroadphase final : public btBroadphaseInterface {
public:
    /// `cellSide`: the side of a cell, metres. `margin`: how far a proxy's box reaches past the box
    /// it is given, metres; a box that moves within it costs nothing, and the pairs kept are those
    /// of the wider boxes.
    GridBroadphase(float cellSide, float margin);
    ~GridBroadphase() override;
    GridBroadphase(const GridBroadphase&) = delete;
    GridBroadphase& operator=(const GridBroadphase&) = delete;

    btBroadphaseProxy* createProxy(const btVector3& min, const btVector3& max, int shapeType, void* owner,
                                   int group, int mask, btDispatcher* dispatcher) override;
    void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
    void setAabb(btBroadphaseProxy* proxy, const btVector3& min, const btVector3& max,
                 btDispatcher* dispatcher) override;
    void getAabb(btBroadphaseProxy* proxy, btVector3& min, btVector3& max) const override;
    void rayTest(const btVector3& from, const btVector3& to, btBroadphaseRayCallback& callback,
                 const btVector3& aabbMin, const btVector3& aabbMax) override;
    void aabbTest(const btVector3& min, const btVector3& max, btBroadphaseAabbCallback& callback) override;
    /// Pairs are made and ended as boxes move: there is nothing left to do here.
    void calculateOverlappingPairs(btDispatcher*) override {}
    btOverlappingPairCache* getOverlappingPairCache() override { return &pairs_; }
    const btOverlappingPairCache* getOverlappingPairCache() const override { return &pairs_; }
    void getBroadphaseAabb(btVector3& min, btVector3& max) const override;
    void resetPool(btDispatcher*) override {}
    void printStats() override {}

    /// How many proxies it holds.
    size_t size() const { return live_.size(); }
    /// Adds to `problems` every way it has come apart: a live proxy not filed once in each of its
    /// cells (or in the wide list) with its box as it is, an entry of a proxy no longer live, a
    /// kept pair of a proxy that is gone.
    void validate(std::vector<std::string>& problems) const;

private:
    /// Cells, inclusive, or `wide`: too wide for cells (or not a finite box), so that every other
    /// proxy looks at it instead.
    struct Range {
        int32_t x0 = 0, z0 = 0, x1 = 0, z1 = 0;
        bool wide = false;
        bool operator==(const Range&) const = default;
    };
    struct Proxy : btBroadphaseProxy {
        /// Where it is filed.
        Range filed;
        /// The last look that saw it, so a proxy filed in several cells is looked at once.
        uint32_t seen = 0;
        /// Its place in `live_`, and in `wide_` for a wide one.
        size_t slot = 0;
        size_t wideSlot = 0;
    };
    /// A proxy as its cells file it: what a look needs to turn it away without reaching for it.
    struct Entry {
        btVector3 min, max;
        Proxy* proxy;
        int group, mask;
    };

    Range rangeOf(const btVector3& min, const btVector3& max) const;
    static Entry entryOf(Proxy& p);
    static Entry* findIn(std::vector<Entry>& cell, const Proxy& p);
    void file(Proxy& p, const Range& r);
    void unfile(Proxy& p);
    /// Makes and ends the pairs of `p`, whose box was `oldMin`/`oldMax` (none when `had` is false)
    /// and is now its own (none when `has` is false).
    void repair(Proxy& p, bool had, const btVector3& oldMin, const btVector3& oldMax, bool has,
                const Range& oldRange, btDispatcher* dispatcher);
    /// Calls `visit` with every entry filed in the cells of `a` or `b` but `p`'s own, and with
    /// every wide proxy's (an entry filed in several of them comes once for each); `p`'s own
    /// entries take its box as it is now.
    template <class Visit>
    void forEachNear(Proxy& p, const Range& a, const Range& b, Visit&& visit);

    /// Cells to a metre.
    float perMetre_;
    float margin_;
    btHashedOverlappingPairCache pairs_;
    /// Every proxy made, gone ones kept for reuse (a deque keeps them where they are).
    std::deque<Proxy> proxies_;
    std::vector<Proxy*> spare_;
    std::vector<Proxy*> live_;
    std::vector<Entry> wide_;
    /// Makes the window of cells take in `r`, if it can stay within its most cells.
    bool cover(const Range& r);
    std::vector<Entry>& cell(int32_t x, int32_t z) {
        return cells_[static_cast<size_t>(z - windowZ_) * static_cast<size_t>(columns_) +
                      static_cast<size_t>(x - windowX_)];
    }
    /// The cells of the window, row by row: `columns_` cells from `windowX_` on the x axis, `rows_`
    /// from `windowZ_` on z. It grows to take in what is filed; a box beyond its most cells is
    /// wide instead.
    std::vector<std::vector<Entry>> cells_;
    int32_t windowX_ = 0, windowZ_ = 0, columns_ = 0, rows_ = 0;
    uint32_t look_ = 0;
    int nextId_ = 1;
};

}  // namespace host
