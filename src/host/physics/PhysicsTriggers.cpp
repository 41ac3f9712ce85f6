// The trigger pairs: which trigger volumes and bodies meet, and their enter, stay and exit.
//
// Needs: the placed colliders (PhysicsColliders.cpp) and the scene, to send body events to both
// nodes' components.
//
// Algorithm: triggers and bodies in play have boxes in a broadphase of their own (a grid of
// cells, apart from the Bullet world's), so only a trigger and a body whose boxes come close are
// ever looked at. Such a pair is tested exactly (a body part's centre inside the zone; else the
// distance of the two shapes' cores against their margins, or GJK) only at a step that moved or
// changed either side; otherwise the broadphase pair keeps what the last test found. The
// meetings of a step, sorted by (trigger serial, body serial), are walked together with the pairs
// that stood before: a new meeting sends enter then stay, a lasting one stay, a pair that no
// longer meets exit. Game code runs in every event and may end any pair, so the walk picks up
// after a change by a search from the last key.
//
// Data: the pairs by key and again by body, the spare map and set nodes of ended pairs (a
// meeting allocates nothing once as many stood at once before), and the pool of trigger sides.
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "host/Host.h"
#include "host/physics/Distance.h"
#include "host/physics/Physics.h"
#include "host/physics/PhysicsWorld.h"
#include "host/scene/Scene.h"
#include "host/scene/SceneNode.h"

namespace host {

using namespace physics_detail;

namespace {

/// Groups of the trigger broadphase: triggers pair with bodies only.
constexpr int kTriggerGroup = 1;
constexpr int kBodyGroup = 2;

/// What the trigger broadphase remembers of a trigger and a body whose boxes come close, in the
/// pair's spare word: nothing yet, or whether they met when last tested. The test is done again
/// only at a step that moved or changed either of them.
enum NearPairMemo : int { kUntested = 0, kApart = 1, kMeeting = 2 };

/// Reports whether two shapes touch or overlap (any contact at distance 0 or less).
struct TouchTest : btCollisionWorld::ContactResultCallback {
    bool touching = false;
    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        if (point.getDistance() <= 0) touching = true;
        return 0;
    }
};

/// `node` is `ancestor` or lies below it.
bool isWithin(const SceneNode* node, const SceneNode* ancestor) {
    for (; node; node = node->parent())
        if (node == ancestor) return true;
    return false;
}

}  // namespace

void Physics::World::addPair(const PairKey& key, const Pair& pair) {
    ++pairsChanged;
    if (sparePairs.empty()) {
        pairs.emplace(key, pair);
    } else {
        auto node = std::move(sparePairs.back());
        sparePairs.pop_back();
        node.key() = key;
        node.mapped() = pair;
        pairs.insert(std::move(node));
    }
    const PairKey byBody{key.second, key.first};
    if (spareBodyKeys.empty()) {
        pairsByBody.insert(byBody);
    } else {
        auto node = std::move(spareBodyKeys.back());
        spareBodyKeys.pop_back();
        node.value() = byBody;
        pairsByBody.insert(std::move(node));
    }
}

void Physics::World::erasePair(std::map<PairKey, Pair>::iterator it) {
    ++pairsChanged;
    if (auto byBody = pairsByBody.find(PairKey{it->first.second, it->first.first});
        byBody != pairsByBody.end())
        spareBodyKeys.push_back(pairsByBody.extract(byBody));
    sparePairs.push_back(pairs.extract(it));
    sparePairs.back().mapped() = Pair{};  // lets go of the nodes it names
}

void Physics::World::pairsOfTrigger(uint64_t trigger, std::vector<PairKey>& out) const {
    for (auto it = pairs.lower_bound(PairKey{trigger, 0}); it != pairs.end() && it->first.first == trigger;
         ++it)
        out.push_back(it->first);
}

void Physics::World::pairsOfBody(uint64_t body, std::vector<PairKey>& out) const {
    for (auto it = pairsByBody.lower_bound(PairKey{body, 0}); it != pairsByBody.end() && it->first == body;
         ++it)
        out.emplace_back(it->second, body);
}

void Physics::World::erasePairs(const std::vector<PairKey>& keys) {
    for (const PairKey& key : keys)
        if (auto it = pairs.find(key); it != pairs.end()) erasePair(it);
}

TriggerSide* Physics::World::takeSide() {
    if (!spareSides.empty()) {
        TriggerSide* side = spareSides.back();
        spareSides.pop_back();
        return side;
    }
    if (sideBlocks.empty() || sidesTaken == kSidesABlock) {
        sideBlocks.push_back(std::make_unique<TriggerSide[]>(kSidesABlock));
        sidesTaken = 0;
    }
    return &sideBlocks.back()[sidesTaken++];
}

void Physics::World::dropProxy(Proxy& p) {
    if (!p.handle) return;
    triggerBroadphase.destroyProxy(p.handle, &dispatcher);
    p.handle = nullptr;
    spareSides.push_back(p.side);
    p.side = nullptr;
}

bool Physics::World::ready(const ColliderEntry& t) const {
    return t.live && t.role == Role::Trigger && t.shape && !t.collider->node().pendingDestroy();
}

bool Physics::World::ready(const BodyEntry& b) const {
    return b.live && b.rigid && !b.body->node().pendingDestroy();
}

Physics::World::Core Physics::World::coreOf(const ColliderEntry& e) {
    const btTransform& pose = e.object->getWorldTransform();
    const auto& convex = static_cast<const btConvexShape&>(*e.shape);
    Core core{e.key.kind, pose.getOrigin(), pose.getOrigin(), btVector3(0, 0, 0), &pose, convex.getMargin()};
    if (e.key.kind == Collider::Shape::Capsule) {
        const btVector3 up =
            pose.getBasis().getColumn(1) * static_cast<const btCapsuleShape&>(*e.shape).getHalfHeight();
        core.a = pose.getOrigin() - up;
        core.b = pose.getOrigin() + up;
    } else if (e.key.kind == Collider::Shape::Box) {
        // Bullet takes its default margin off a box's half extents even where they are smaller
        // than it (and then shrinks the margin to suit): such a thin side keeps its size.
        core.half = static_cast<const btBoxShape&>(*e.shape).getHalfExtentsWithoutMargin().absolute();
    }
    return core;
}

bool Physics::World::coreDistanceSq(const Core& zone, const Core& part, btScalar& out) {
    using Shape = Collider::Shape;
    const auto v = [](const btVector3& p) { return vec3(p.x(), p.y(), p.z()); };
    // One of them a box: the other moves into the box's frame.
    const Core* box = zone.kind == Shape::Box ? &zone : part.kind == Shape::Box ? &part : nullptr;
    if (box) {
        const Core& other = box == &zone ? part : zone;
        const vec3 half = v(box->half);
        switch (other.kind) {
            case Shape::Box:
                return false;
            case Shape::Sphere:
                out = distance::pointBoxSq(v(box->pose->invXform(other.a)), half);
                return true;
            case Shape::Capsule:
                out = distance::segmentBoxSq(v(box->pose->invXform(other.a)), v(box->pose->invXform(other.b)),
                                             half);
                return true;
        }
        return false;
    }
    if (zone.kind == Shape::Capsule && part.kind == Shape::Capsule) return false;
    // A point and a point or a segment: a segment whose ends coincide is its point.
    const Core& point = zone.kind == Shape::Sphere ? zone : part;
    const Core& other = &point == &zone ? part : zone;
    out = distance::pointSegmentSq(v(point.a), v(other.a), v(other.b));
    return true;
}

bool Physics::World::shapesTouch(ColliderEntry& a, ColliderEntry& b) {
    const btTransform& aPose = a.object->getWorldTransform();
    const btTransform& bPose = b.object->getWorldTransform();
    if (a.shape->isConvex() && b.shape->isConvex()) {
        const Core zone = coreOf(a), part = coreOf(b);
        if (btScalar d2 = 0; coreDistanceSq(zone, part, d2)) {
            const btScalar reach = zone.margin + part.margin;
            return d2 <= reach * reach;
        }
        const auto* sa = static_cast<const btConvexShape*>(a.shape.get());
        const auto* sb = static_cast<const btConvexShape*>(b.shape.get());
        btGjkEpaSolver2::sResults result;
        btVector3 guess = aPose.getOrigin() - bPose.getOrigin();
        if (guess.fuzzyZero()) guess = btVector3(1, 0, 0);
        if (btGjkEpaSolver2::Distance(sa, aPose, sb, bPose, guess, result))
            return result.distance <= sa->getMargin() + sb->getMargin();
        if (result.status == btGjkEpaSolver2::sResults::Penetrating) return true;
    }
    TouchTest test;
    dynamics.contactPairTest(a.object.get(), b.object.get(), test);
    return test.touching;
}

bool Physics::World::centreInside(const ColliderEntry& trigger, const ColliderEntry& part) {
    const btTransform& pose = trigger.object->getWorldTransform();
    const btVector3 local = pose.invXform(part.object->getWorldTransform().getOrigin());
    switch (trigger.key.kind) {
        case Collider::Shape::Box: {
            const btVector3 half = static_cast<const btBoxShape&>(*trigger.shape).getHalfExtentsWithMargin();
            return std::abs(local.x()) <= half.x() && std::abs(local.y()) <= half.y() &&
                   std::abs(local.z()) <= half.z();
        }
        case Collider::Shape::Sphere: {
            const btScalar r = static_cast<const btSphereShape&>(*trigger.shape).getRadius();
            return local.length2() <= r * r;
        }
        case Collider::Shape::Capsule:
            return false;
    }
    return false;
}

bool Physics::World::overlaps(ColliderEntry& trigger, const BodyEntry& b) {
    for (const Part& part : b.parts) {
        ColliderEntry* p = part.entry;
        if (!p || !p->live || !p->shape) continue;
        if (!TestAabbAgainstAabb2(trigger.boxMin, trigger.boxMax, p->boxMin, p->boxMax)) continue;
        if (centreInside(trigger, *p) || shapesTouch(trigger, *p)) return true;
    }
    return false;
}

void Physics::World::meetings(std::vector<PairKey>& out) {
    out.clear();
    // The broadphase follows the triggers and bodies in play (their boxes are taken as they
    // are placed); its pairs are the trigger and body pairs whose boxes come close, and only
    // those get a closer look.
    btBroadphasePairArray& pairsNear = triggerBroadphase.getOverlappingPairCache()->getOverlappingPairArray();
    for (int i = 0; i < pairsNear.size(); ++i) {
        btBroadphasePair& near = pairsNear[i];
        const auto* t = static_cast<const TriggerSide*>(near.m_pProxy0->m_clientObject);
        const auto* b = static_cast<const TriggerSide*>(near.m_pProxy1->m_clientObject);
        if (!t->trigger) std::swap(t, b);
        if (!t->trigger || !b->body) continue;  // the groups keep two triggers or two bodies apart
        if (near.m_internalTmpValue == kUntested || t->changedStep == stepCount ||
            b->changedStep == stepCount) {
            // The broadphase keeps pairs a little longer than their boxes meet.
            const bool meet = TestAabbAgainstAabb2(t->min, t->max, b->min, b->max) &&
                              !isWithin(&t->trigger->collider->node(), &b->body->body->node()) &&
                              overlaps(*t->trigger, *b->body);
            near.m_internalTmpValue = meet ? kMeeting : kApart;
        }
        if (near.m_internalTmpValue == kMeeting) out.emplace_back(t->serial, b->serial);
    }
    std::sort(out.begin(), out.end());
}

bool Physics::World::frozen(const Pair& p) {
    return !p.trigger || !p.body || p.trigger->pendingDestroy() || p.body->pendingDestroy();
}

void Physics::World::sendTo(const Ref<SceneNode>& to, Scene::BodyEvent event, const Ref<SceneNode>& other) {
    if (to && other && !to->pendingDestroy()) host.scene().sendBodyEvent(*to, event, *other);
}

Physics::World::PairAt Physics::World::deliverable(const PairKey& key, Scene::BodyEvent event) {
    auto it = pairs.find(key);
    if (it == pairs.end() || (event == Scene::BodyEvent::Stay && frozen(it->second))) return pairs.end();
    return it;
}

void Physics::World::deliver(const PairKey& key, Scene::BodyEvent event) {
    if (PairAt at = deliverable(key, event); at != pairs.end()) deliver(at, event);
}

void Physics::World::deliver(PairAt at, Scene::BodyEvent event) {
    const PairKey key = at->first;
    const uint64_t seen = pairsChanged;
    sendTo(at->second.trigger, event, at->second.body);
    if (pairsChanged != seen) {
        at = deliverable(key, event);
        if (at == pairs.end()) return;
    } else if (event == Scene::BodyEvent::Stay && frozen(at->second)) {
        return;
    }
    if (event == Scene::BodyEvent::Enter) at->second.bodyEntered = true;
    sendTo(at->second.body, event, at->second.trigger);
}

void Physics::World::endPair(const PairKey& key) {
    auto it = pairs.find(key);
    if (it == pairs.end()) return;  // ended by an earlier exit's handler
    const Pair pair = it->second;
    erasePair(it);
    sendTo(pair.trigger, Scene::BodyEvent::Exit, pair.body);
    if (pair.bodyEntered) sendTo(pair.body, Scene::BodyEvent::Exit, pair.trigger);
}

void Physics::World::endPairs(const std::vector<PairKey>& keys) {
    for (const PairKey& key : keys) endPair(key);
}

void Physics::World::triggerEvents() {
    std::vector<PairKey>& now = meetingsNow;
    meetings(now);
    // One walk over the meetings and the pairs together, in key order. Game code runs in
    // every event and may end any pair: after a key whose events made or ended pairs, the
    // walk finds the next pair by a search; otherwise it steps on.
    size_t i = 0;
    bool started = false;
    PairKey last{0, 0};
    auto it = pairs.begin();
    uint64_t seen = pairsChanged;
    for (;;) {
        if (pairsChanged != seen) {
            it = pairs.upper_bound(last);
            seen = pairsChanged;
        } else if (started && it != pairs.end() && it->first == last) {
            ++it;
        }
        while (i < now.size() && started && now[i] <= last) ++i;
        const bool pairLeft = it != pairs.end();
        if (i == now.size() && !pairLeft) break;
        const bool meets = i < now.size() && (!pairLeft || now[i] <= it->first);
        const PairKey key = meets ? now[i] : it->first;
        last = key;
        started = true;
        if (meets) {
            if (!pairLeft || it->first != key) {
                ColliderEntry* t = collider(key.first);
                BodyEntry* b = body(key.second);
                if (!t || !b || !ready(*t) || !ready(*b)) continue;
                addPair(key, Pair{&t->collider->node(), &b->body->node()});
                deliver(key, Scene::BodyEvent::Enter);
                deliver(key, Scene::BodyEvent::Stay);
            } else if (!frozen(it->second)) {
                deliver(it, Scene::BodyEvent::Stay);
            }
        } else if (!frozen(it->second)) {
            endPair(key);
        }
    }
}

void Physics::World::keepProxy(Proxy& p, ColliderEntry* trigger, BodyEntry* body, const btVector3& min,
                               const btVector3& max) {
    if (!p.handle) {
        p.side = takeSide();
        *p.side = TriggerSide{trigger, body, trigger ? trigger->serial : body->serial};
    }
    TriggerSide& side = *p.side;
    side.min = min;
    side.max = max;
    side.changedStep = stepCount;
    if (p.handle) {
        triggerBroadphase.setAabb(p.handle, min, max, &dispatcher);
        return;
    }
    p.handle = triggerBroadphase.createProxy(min, max, 0, p.side, trigger ? kTriggerGroup : kBodyGroup,
                                             trigger ? kBodyGroup : kTriggerGroup, &dispatcher);
}

}  // namespace host
