#include "host/physics/GridBroadphase.h"

#include <algorithm>
#include <cmath>

namespace host {

namespace {

/// A box filed in more cells than this (a floor, say) is wide instead: every other box looks at
/// it, which costs less than filing it in every cell it covers.
constexpr int64_t kMostCells = 256;
/// Cells lie within this many of the origin on each axis; a box farther out is filed at the edge
/// (clamping keeps every overlap a shared cell).
constexpr float kFarthestCell = 1 << 29;
/// The most cells the window holds: a square of 256 on a side, a kilometre at 4 m a cell.
constexpr int64_t kMostWindowCells = 1 << 16;

bool contains(const btVector3& outerMin, const btVector3& outerMax, const btVector3& min,
              const btVector3& max) {
    return outerMin.x() <= min.x() && outerMin.y() <= min.y() && outerMin.z() <= min.z() &&
           max.x() <= outerMax.x() && max.y() <= outerMax.y() && max.z() <= outerMax.z();
}

}  // namespace

GridBroadphase::GridBroadphase(float cellSide, float margin) : perMetre_(1 / cellSide), margin_(margin) {}

GridBroadphase::~GridBroadphase() = default;

GridBroadphase::Range GridBroadphase::rangeOf(const btVector3& min, const btVector3& max) const {
    Range r;
    const float values[] = {min.x(), min.z(), max.x(), max.z()};
    int32_t cells[4];
    for (int i = 0; i < 4; ++i) {
        if (!std::isfinite(values[i])) {
            r.wide = true;
            return r;
        }
        // The cell is the floor of the clamped value (the bounds are whole numbers), worked out
        // by truncation: a call of floor for each of the four cost more than the rest of it.
        const float scaled = std::clamp(values[i] * perMetre_, -kFarthestCell, kFarthestCell);
        int32_t whole = static_cast<int32_t>(scaled);
        if (static_cast<float>(whole) > scaled) --whole;
        cells[i] = whole;
    }
    r.x0 = cells[0];
    r.z0 = cells[1];
    r.x1 = cells[2];
    r.z1 = cells[3];
    // An inverted box meets nothing and is filed nowhere.
    if (r.x1 >= r.x0 && r.z1 >= r.z0 && (int64_t{r.x1} - r.x0 + 1) * (int64_t{r.z1} - r.z0 + 1) > kMostCells)
        r.wide = true;
    return r;
}

GridBroadphase::Entry GridBroadphase::entryOf(Proxy& p) {
    return Entry{p.m_aabbMin, p.m_aabbMax, &p, p.m_collisionFilterGroup, p.m_collisionFilterMask};
}

GridBroadphase::Entry* GridBroadphase::findIn(std::vector<Entry>& cell, const Proxy& p) {
    for (Entry& e : cell)
        if (e.proxy == &p) return &e;
    return nullptr;
}

bool GridBroadphase::cover(const Range& r) {
    const int64_t x1 = int64_t{windowX_} + columns_ - 1, z1 = int64_t{windowZ_} + rows_ - 1;
    if (columns_ > 0 && r.x0 >= windowX_ && r.z0 >= windowZ_ && r.x1 <= x1 && r.z1 <= z1) return true;
    int64_t nx0 = r.x0, nz0 = r.z0, nx1 = r.x1, nz1 = r.z1;
    if (columns_ > 0) {
        nx0 = std::min<int64_t>(nx0, windowX_);
        nz0 = std::min<int64_t>(nz0, windowZ_);
        nx1 = std::max(nx1, x1);
        nz1 = std::max(nz1, z1);
    }
    // Room to spare on every side, so that a gym filling up does not grow it at every step.
    const int64_t padX = std::max<int64_t>(4, (nx1 - nx0 + 1) / 4);
    const int64_t padZ = std::max<int64_t>(4, (nz1 - nz0 + 1) / 4);
    auto area = [](int64_t a0, int64_t a1, int64_t b0, int64_t b1) { return (a1 - a0 + 1) * (b1 - b0 + 1); };
    if (area(nx0 - padX, nx1 + padX, nz0 - padZ, nz1 + padZ) <= kMostWindowCells) {
        nx0 -= padX;
        nx1 += padX;
        nz0 -= padZ;
        nz1 += padZ;
    } else if (area(nx0, nx1, nz0, nz1) > kMostWindowCells) {
        return false;
    }
    std::vector<std::vector<Entry>> cells(static_cast<size_t>(area(nx0, nx1, nz0, nz1)));
    for (int32_t z = 0; z < rows_; ++z)
        for (int32_t x = 0; x < columns_; ++x)
            cells[static_cast<size_t>((windowZ_ + z - nz0) * (nx1 - nx0 + 1) + (windowX_ + x - nx0))] =
                std::move(
                    cells_[static_cast<size_t>(z) * static_cast<size_t>(columns_) + static_cast<size_t>(x)]);
    cells_ = std::move(cells);
    windowX_ = static_cast<int32_t>(nx0);
    windowZ_ = static_cast<int32_t>(nz0);
    columns_ = static_cast<int32_t>(nx1 - nx0 + 1);
    rows_ = static_cast<int32_t>(nz1 - nz0 + 1);
    return true;
}

void GridBroadphase::file(Proxy& p, const Range& r) {
    // A box the window cannot take in is wide: a far-off one costs the others a look each.
    p.filed = r;
    p.filed.wide = r.wide || (r.x0 <= r.x1 && r.z0 <= r.z1 && !cover(r));
    const Entry entry = entryOf(p);
    if (p.filed.wide) {
        p.wideSlot = wide_.size();
        wide_.push_back(entry);
        return;
    }
    for (int32_t x = r.x0; x <= r.x1; ++x)
        for (int32_t z = r.z0; z <= r.z1; ++z) cell(x, z).push_back(entry);
}

void GridBroadphase::unfile(Proxy& p) {
    const Range& r = p.filed;
    if (r.wide) {
        wide_[p.wideSlot] = wide_.back();
        wide_[p.wideSlot].proxy->wideSlot = p.wideSlot;
        wide_.pop_back();
        return;
    }
    for (int32_t x = r.x0; x <= r.x1; ++x)
        for (int32_t z = r.z0; z <= r.z1; ++z) {
            std::vector<Entry>& entries = cell(x, z);
            *findIn(entries, p) = entries.back();
            entries.pop_back();
        }
}

template <class Visit>
void GridBroadphase::forEachNear(Proxy& p, const Range& a, const Range& b, Visit&& visit) {
    // Its own entries take its box on the way.
    auto look = [&](Entry& e) {
        if (e.proxy != &p) {
            visit(e);
        } else {
            e.min = p.m_aabbMin;
            e.max = p.m_aabbMax;
        }
    };
    if (p.filed.wide || a.wide || b.wide) {
        for (Proxy* q : live_)
            if (q != &p) visit(entryOf(*q));
        if (p.filed.wide) wide_[p.wideSlot] = entryOf(p);
        return;
    }
    auto inside = [](const Range& r, int32_t x, int32_t z) {
        return x >= r.x0 && x <= r.x1 && z >= r.z0 && z <= r.z1;
    };
    // Cells beyond the window hold nothing.
    const int32_t lastX = static_cast<int32_t>(int64_t{windowX_} + columns_ - 1);
    const int32_t lastZ = static_cast<int32_t>(int64_t{windowZ_} + rows_ - 1);
    // `a` and `b` may be one range.
    for (int second = 0; second < 2; ++second) {
        const Range& r = second ? b : a;
        for (int32_t x = std::max(r.x0, windowX_); x <= std::min(r.x1, lastX); ++x)
            for (int32_t z = std::max(r.z0, windowZ_); z <= std::min(r.z1, lastZ); ++z) {
                // A cell of both ranges is looked at once.
                if (second && inside(a, x, z)) continue;
                for (Entry& e : cell(x, z)) look(e);
            }
    }
    for (Entry& e : wide_) look(e);
}

void GridBroadphase::repair(Proxy& p, bool had, const btVector3& oldMin, const btVector3& oldMax, bool has,
                            const Range& oldRange, btDispatcher* dispatcher) {
    if (++look_ == 0) {
        for (Proxy* q : live_) q->seen = 0;
        look_ = 1;
    }
    // Without a filter of its own the pair cache pairs by groups, which the entries carry.
    const bool byGroups = pairs_.getOverlapFilterCallback() == nullptr;
    forEachNear(p, oldRange, p.filed, [&](const Entry& q) {
        if (byGroups ? !(p.m_collisionFilterGroup & q.mask) || !(q.group & p.m_collisionFilterMask)
                     : !pairs_.needsBroadphaseCollision(&p, q.proxy))
            return;
        const bool met = had && TestAabbAgainstAabb2(oldMin, oldMax, q.min, q.max);
        const bool meets = has && TestAabbAgainstAabb2(p.m_aabbMin, p.m_aabbMax, q.min, q.max);
        // A proxy filed in several cells comes once for each: it is paired or parted once.
        if (met == meets || q.proxy->seen == look_) return;
        q.proxy->seen = look_;
        if (meets)
            pairs_.addOverlappingPair(&p, q.proxy);
        else
            pairs_.removeOverlappingPair(&p, q.proxy, dispatcher);
    });
}

btBroadphaseProxy* GridBroadphase::createProxy(const btVector3& min, const btVector3& max, int, void* owner,
                                               int group, int mask, btDispatcher* dispatcher) {
    Proxy* p;
    if (spare_.empty()) {
        p = &proxies_.emplace_back();
    } else {
        p = spare_.back();
        spare_.pop_back();
        *p = Proxy{};
    }
    const btVector3 margin(margin_, margin_, margin_);
    p->m_aabbMin = min - margin;
    p->m_aabbMax = max + margin;
    p->m_clientObject = owner;
    p->m_collisionFilterGroup = group;
    p->m_collisionFilterMask = mask;
    p->m_uniqueId = nextId_++;
    p->slot = live_.size();
    live_.push_back(p);
    const Range none{0, 0, -1, -1, false};
    file(*p, rangeOf(p->m_aabbMin, p->m_aabbMax));
    repair(*p, false, p->m_aabbMin, p->m_aabbMax, true, none, dispatcher);
    return p;
}

void GridBroadphase::destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
    Proxy& p = static_cast<Proxy&>(*proxy);
    repair(p, true, p.m_aabbMin, p.m_aabbMax, false, p.filed, dispatcher);
    unfile(p);
    live_[p.slot] = live_.back();
    live_[p.slot]->slot = p.slot;
    live_.pop_back();
    spare_.push_back(&p);
}

void GridBroadphase::setAabb(btBroadphaseProxy* proxy, const btVector3& min, const btVector3& max,
                             btDispatcher* dispatcher) {
    Proxy& p = static_cast<Proxy&>(*proxy);
    // With a margin, the proxy keeps the wider box it was last given while the box stays inside.
    if (margin_ > 0 && contains(p.m_aabbMin, p.m_aabbMax, min, max)) return;
    const btVector3 oldMin = p.m_aabbMin;
    const btVector3 oldMax = p.m_aabbMax;
    const Range oldRange = p.filed;
    const btVector3 margin(margin_, margin_, margin_);
    p.m_aabbMin = min - margin;
    p.m_aabbMax = max + margin;
    // Its entries in cells it keeps take the new box as its pairs are repaired.
    if (const Range newRange = rangeOf(p.m_aabbMin, p.m_aabbMax); newRange != oldRange) {
        unfile(p);
        file(p, newRange);
    }
    repair(p, true, oldMin, oldMax, true, oldRange, dispatcher);
}

void GridBroadphase::getAabb(btBroadphaseProxy* proxy, btVector3& min, btVector3& max) const {
    min = proxy->m_aabbMin;
    max = proxy->m_aabbMax;
}

void GridBroadphase::rayTest(const btVector3&, const btVector3&, btBroadphaseRayCallback& callback,
                             const btVector3&, const btVector3&) {
    for (Proxy* q : live_) callback.process(q);
}

void GridBroadphase::aabbTest(const btVector3& min, const btVector3& max,
                              btBroadphaseAabbCallback& callback) {
    for (Proxy* q : live_)
        if (TestAabbAgainstAabb2(min, max, q->m_aabbMin, q->m_aabbMax)) callback.process(q);
}

void GridBroadphase::getBroadphaseAabb(btVector3& min, btVector3& max) const {
    min = btVector3(-BT_LARGE_FLOAT, -BT_LARGE_FLOAT, -BT_LARGE_FLOAT);
    max = btVector3(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
}

void GridBroadphase::validate(std::vector<std::string>& problems) const {
    const auto live = [&](const btBroadphaseProxy* q) {
        const auto* p = static_cast<const Proxy*>(q);
        return p && p->slot < live_.size() && live_[p->slot] == p;
    };
    const auto sameBox = [](const Entry& e, const Proxy& p) {
        return e.min == p.m_aabbMin && e.max == p.m_aabbMax;
    };
    size_t filed = 0;
    for (size_t i = 0; i < live_.size(); ++i) {
        const Proxy& p = *live_[i];
        if (p.slot != i)
            problems.push_back("broadphase: proxy " + std::to_string(p.m_uniqueId) + " sits out of its slot");
        if (p.filed.wide) {
            if (p.wideSlot >= wide_.size() || wide_[p.wideSlot].proxy != &p || !sameBox(wide_[p.wideSlot], p))
                problems.push_back("broadphase: wide proxy " + std::to_string(p.m_uniqueId) +
                                   " is not in the wide list as it is");
            continue;
        }
        const Range& r = p.filed;
        for (int32_t x = r.x0; x <= r.x1; ++x)
            for (int32_t z = r.z0; z <= r.z1; ++z) {
                ++filed;
                if (x < windowX_ || z < windowZ_ || x >= windowX_ + columns_ || z >= windowZ_ + rows_) {
                    problems.push_back("broadphase: proxy " + std::to_string(p.m_uniqueId) +
                                       " is filed outside the cells");
                    continue;
                }
                const std::vector<Entry>& in = const_cast<GridBroadphase*>(this)->cell(x, z);
                const auto n =
                    std::count_if(in.begin(), in.end(), [&](const Entry& e) { return e.proxy == &p; });
                const auto at =
                    std::find_if(in.begin(), in.end(), [&](const Entry& e) { return e.proxy == &p; });
                if (n != 1 || !sameBox(*at, p))
                    problems.push_back("broadphase: proxy " + std::to_string(p.m_uniqueId) + " is filed " +
                                       std::to_string(n) + " times in a cell of its, or with another box");
            }
    }
    size_t entries = 0;
    for (const std::vector<Entry>& in : cells_) entries += in.size();
    if (entries != filed)
        problems.push_back("broadphase: the cells hold " + std::to_string(entries) + " entries for " +
                           std::to_string(filed) + " filings");
    for (const Entry& e : wide_)
        if (!live(e.proxy)) problems.push_back("broadphase: the wide list holds a proxy that is gone");
    const btBroadphasePairArray& pairs =
        const_cast<btHashedOverlappingPairCache&>(pairs_).getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i)
        if (!live(pairs[i].m_pProxy0) || !live(pairs[i].m_pProxy1))
            problems.push_back("broadphase: a pair is kept of a proxy that is gone");
}

}  // namespace host
