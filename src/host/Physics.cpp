#include "host/Physics.h"

#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/Distance.h"
#include "host/FieldCodec.h"
#include "host/GridBroadphase.h"
#include "host/Host.h"
#include "host/Scene.h"
#include "host/SceneNode.h"

namespace host {

namespace {

/// Thinnest half extent or radius a shape keeps, metres: a flat or zero-sized collider still has
/// a little volume for bodies to meet, and Bullet never sees a degenerate shape.
constexpr float kMinExtent = 1e-3f;
/// Friction of bodies that are not characters (and of static colliders, Bullet's default). The
/// contact friction is the product of both sides, so a character glides along floors and walls.
constexpr float kDefaultFriction = 0.5f;
/// A dynamic body's mass when the scene gives none that makes sense, kilograms.
constexpr float kFallbackMass = 1;

btVector3 toBt(vec3 v) {
    return {v.x, v.y, v.z};
}
btQuaternion toBt(quat q) {
    return {q.x, q.y, q.z, q.w};
}
vec3 fromBt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
quat fromBt(const btQuaternion& q) {
    return quat(q.w(), q.x(), q.y(), q.z());
}

btTransform poseOf(const SceneNode& node) {
    return btTransform(toBt(node.rotation()), toBt(node.position()));
}

/// The node's world scale along its own axes.
vec3 worldScale(const SceneNode& node) {
    const glm::mat4 m = node.worldMatrix();
    return {glm::length(vec3(m[0])), glm::length(vec3(m[1])), glm::length(vec3(m[2]))};
}

/// What a built shape was made from, in world units; when it changes the shape is made anew.
struct ShapeKey {
    Collider::Shape kind = Collider::Shape::Box;
    /// Box: half extents. Sphere: x = radius. Capsule: x = radius, y = length between the caps.
    vec3 dims{0, 0, 0};
};

/// Shapes this close are the same shape: a turning node's scale, taken from its world matrix,
/// wobbles in the last bits, and must not make its collider anew at every turn.
constexpr float kShapeTolerance = 1e-5f;

bool near(vec3 a, vec3 b) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > kShapeTolerance * std::max(1.0f, std::abs(b[i]))) return false;
    return true;
}

bool sameShape(const ShapeKey& a, const ShapeKey& b) {
    return a.kind == b.kind && near(a.dims, b.dims);
}

ShapeKey shapeKeyOf(const Collider& c, vec3 scale) {
    switch (c.shape()) {
        case Collider::Shape::Box:
            return {c.shape(), glm::max(glm::abs(c.size() * scale) * 0.5f, vec3(kMinExtent))};
        case Collider::Shape::Sphere: {
            const float r = std::abs(c.radius()) * std::max({scale.x, scale.y, scale.z});
            return {c.shape(), {std::max(r, kMinExtent), 0, 0}};
        }
        case Collider::Shape::Capsule: {
            // The caps hold at least the diameter, however short the capsule is asked to be.
            const float r = std::max(std::abs(c.radius()) * std::max(scale.x, scale.z), kMinExtent);
            const float total = std::abs(c.height()) * scale.y;
            return {c.shape(), {r, std::max(total - 2 * r, 0.0f), 0}};
        }
    }
    return {Collider::Shape::Box, vec3(kMinExtent)};
}

std::unique_ptr<btCollisionShape> makeShape(const ShapeKey& key) {
    switch (key.kind) {
        case Collider::Shape::Box:
            return std::make_unique<btBoxShape>(toBt(key.dims));
        case Collider::Shape::Sphere:
            return std::make_unique<btSphereShape>(key.dims.x);
        case Collider::Shape::Capsule:
            return std::make_unique<btCapsuleShape>(key.dims.x, key.dims.y);
    }
    return std::make_unique<btBoxShape>(toBt(key.dims));
}

/// Groups of the trigger broadphase: triggers pair with bodies only.
constexpr int kTriggerGroup = 1;
constexpr int kBodyGroup = 2;

/// How far a box in either broadphase reaches past what it holds, metres: a character walks a
/// while inside it before the broadphase hears of the move.
constexpr float kProxyMargin = 0.25f;
/// The side of a broadphase cell, metres: a few characters' boxes wide, about a machine's.
constexpr float kCellSide = 4;

struct ColliderEntry;
using physics_detail::BodyEntry;

/// What a trigger-broadphase proxy stands for, a trigger collider or a body, with what the
/// trigger test reads of it at every step. Every step walks all the pairs of boxes that come
/// close and reads both sides of each: the sides are kept in a pool of their own, one cache line
/// each, so that walk stays within a few pages however the entries lie on the heap.
struct alignas(64) TriggerSide {
    ColliderEntry* trigger = nullptr;
    BodyEntry* body = nullptr;
    /// The serial of the trigger or body.
    uint64_t serial = 0;
    /// The step that last moved it, changed its shape or put it into the broadphase: its
    /// meetings are tested again.
    uint64_t changedStep = 0;
    /// The box of what it holds now (the broadphase keeps one kProxyMargin wider).
    btVector3 min{0, 0, 0};
    btVector3 max{0, 0, 0};
};

/// A box in the trigger broadphase, kept where its owner was at the last step; both are null
/// while its owner is out of the trigger test.
struct Proxy {
    TriggerSide* side = nullptr;
    btBroadphaseProxy* handle = nullptr;
};

/// What a collider is in the world at the moment.
enum class Role {
    None,      // out of play, or its node's body is
    Static,    // a solid collider without a body: in the Bullet world, following its node
    Trigger,   // a trigger volume: kept out of the Bullet world, tested against bodies
    BodyPart,  // a solid collider shaping the body on its node
};

struct ColliderEntry {
    // What placing a collider whose node moved reads and writes comes first, in two cache lines.
    Collider* collider;
    std::unique_ptr<btCollisionShape> shape;
    // Placed at the collider's pose whenever its node moved: a static collider in the world, or the
    // stand-alone object the trigger tests use.
    std::unique_ptr<btCollisionObject> object = std::make_unique<btCollisionObject>();
    /// The body it shapes as a part (BodyPart), as last worked out.
    BodyEntry* shapes = nullptr;
    /// The node pose and centre `object` was last put at; placed again only when either changes.
    uint64_t placedVersion = 0;
    vec3 placedOffset{0, 0, 0};
    vec3 offset{0, 0, 0};  // the centre, scaled, in the node's frame
    /// The node's world scale when the role and shape were last worked out: a move that keeps
    /// it (a walk, most turns) only places the collider again.
    vec3 scaleSeen{0, 0, 0};
    Role role = Role::None;
    bool live = false;  // onEnabled delivered, onDisabled not yet
    bool inWorld = false;
    bool scaleKnown = false;
    bool placed = false;
    /// Waits in the world's list of colliders to place.
    bool queuedToPlace = false;
    /// Waits in the world's list of colliders whose role and shape are worked out again: its
    /// fields, live state, node pose or the bodies on its node changed.
    bool queuedToRethink = false;
    /// The box around the shape where it was last placed.
    btVector3 boxMin{0, 0, 0};
    btVector3 boxMax{0, 0, 0};
    /// A trigger in play: its box in the trigger broadphase.
    Proxy proxy;
    uint64_t serial = 0;
    uint64_t body = 0;  // serial of the body it shapes (BodyPart)
    ShapeKey key;
};

/// One solid collider of a body, as the body was built from it.
struct Part {
    uint64_t collider;
    vec3 offset;
    /// The collider's entry: a body is dropped before any of its parts' entries goes.
    ColliderEntry* entry;
    bool operator==(const Part&) const = default;
};

}  // namespace

/// What the world keeps of a body (its RigidBody points here).
struct physics_detail::BodyEntry {
    // What every step reads of every body comes first, in two cache lines: the component, the
    // Bullet body and its parts, the pose last handed over and the flags.
    RigidBody* body;
    std::unique_ptr<btCompoundShape> compound;  // goes after the body it shapes
    std::unique_ptr<btRigidBody> rigid;
    // What the Bullet body was built from; any change builds it anew.
    std::vector<Part> parts;
    // The node's pose as physics last left it (a dynamic body) or last handed it to Bullet (a
    // kinematic one): a different pose means game code moved the node.
    vec3 lastPosition{0, 0, 0};
    quat lastRotation{1, 0, 0, 0};
    float mass = 0;
    bool kinematic = false;
    bool freezeRotation = false;
    bool live = false;
    /// A kinematic body whose node stood still at the last step: Bullet has given it a velocity of
    /// zero, so it may rest from this one on.
    bool stoodStill = false;
    /// Waits in the world's list of bodies whose parts or settings may have changed.
    bool queuedToRebuild = false;
    /// Waits in the world's list of bodies whose box in the trigger broadphase is taken again.
    bool queuedForBox = false;
    /// In play: the box around its solid colliders in the trigger broadphase.
    Proxy proxy;
    uint64_t serial = 0;
    /// Its solid colliders in play, gathered when it is looked at again (kept to reuse the room).
    std::vector<Part> wanted;
};

/// The colliders filed on a node, in creation order (its SceneNode points here).
struct physics_detail::NodeColliders {
    std::vector<ColliderEntry*> entries;
};

namespace {

/// A trigger and a body inside it: (trigger collider serial, body serial). Ordered, so events
/// go out in creation order of the triggers, then of the bodies.
using PairKey = std::pair<uint64_t, uint64_t>;

struct Pair {
    Ref<SceneNode> trigger;
    Ref<SceneNode> body;
    /// The body's side has had its enter; a pair ended in the trigger side's enter never
    /// reaches the body at all. (The trigger's side hears first, so it always has.)
    bool bodyEntered = false;
};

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

/// Bullet's world, except that a kinematic body keeps what the next step's velocity is worked
/// out from as it is handed its pose (`pushKinematic`), instead of in a pass over every object in
/// the world at the start of each step, the resting bodies and the static colliders among them.
class DynamicsWorld final : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

protected:
    void saveKinematicState(btScalar) override {}
};

/// `node` is `ancestor` or lies below it.
bool isWithin(const SceneNode* node, const SceneNode* ancestor) {
    for (; node; node = node->parent())
        if (node == ancestor) return true;
    return false;
}

}  // namespace

struct Physics::World {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    /// The Bullet world's own broadphase. Pairs of kinematic and static objects are turned away
    /// unmade; a character walking about inside its box's margin costs it nothing.
    GridBroadphase broadphase{kCellSide, kProxyMargin};
    btSequentialImpulseConstraintSolver solver;
    DynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &config};
    /// The boxes of the triggers and bodies in play, kept apart from the Bullet world: its pairs
    /// are the trigger and body pairs whose boxes come close, the only ones tested each step.
    /// Moving a box allocates nothing once its cells have been visited, and only boxes that moved
    /// cost anything.
    GridBroadphase triggerBroadphase{kCellSide, kProxyMargin};
    // By serial, that is in creation order.
    std::map<uint64_t, std::unique_ptr<ColliderEntry>> colliders;
    std::map<uint64_t, std::unique_ptr<BodyEntry>> bodies;
    /// The bodies again, in serial order, to walk at every step.
    std::vector<BodyEntry*> bodyList;
    std::map<PairKey, Pair> pairs;
    /// Counts every pair made or ended: a walk over `pairs` that sees it unchanged after an
    /// event knows its place is still good, without a search.
    uint64_t pairsChanged = 0;
    /// The keys of `pairs` turned round, (body, trigger): a body's pairs without a look at all.
    std::set<PairKey> pairsByBody;
    /// The bodies filed on each node, in creation order: the first is the one its colliders shape.
    std::unordered_map<const SceneNode*, std::vector<RigidBody*>> bodiesOn;
    uint64_t stepCount = 0;
    // Room reused by every step's trigger test.
    std::vector<PairKey> meetingsNow;
    uint64_t nextSerial = 1;
    /// The colliders filed on each node, in creation order: when a body on the node is filed,
    /// taken out, or goes in or out of play, or the node moves, what they shape is worked out again.
    std::unordered_map<const SceneNode*, physics_detail::NodeColliders> collidersOn;
    /// Colliders to be placed again at the next placing: their node moved, or their shape, centre
    /// or role changed. Filled from the nodes' notices, so a collider that stands still costs
    /// nothing here. A collider leaves it when it is taken out.
    std::vector<ColliderEntry*> toPlace;
    /// Colliders whose role and shape the next step works out again; the others keep theirs.
    std::vector<ColliderEntry*> toRethink;
    /// Bodies whose parts or settings the next step looks at again.
    std::vector<BodyEntry*> toRebuild;
    /// Bodies whose box in the trigger broadphase the next placing of colliders takes again.
    std::vector<BodyEntry*> toRebox;
    /// The bodies built, and the dynamic ones handed to Bullet, at this step (nothing is destroyed
    /// during a step).
    std::vector<BodyEntry*> builtNow;
    std::vector<BodyEntry*> dynamicNow;
    /// Nodes carrying colliders that moved since the last look, each once.
    std::vector<SceneNode*> movedNodes;
    Host& host;

    explicit World(Host& h) : host(h) {
        dynamics.setGravity(btVector3(0, kGravity, 0));
        // Static colliders rest (their boxes are updated when they are placed); bodies never do.
        dynamics.setForceUpdateAllAabbs(false);
    }

    ~World() {
        // Bullet objects leave the world before they go; components still filed forget us.
        for (auto& [serial, c] : colliders) dropProxy(c->proxy);
        for (BodyEntry* b : bodyList) dropProxy(b->proxy);
        for (BodyEntry* b : bodyList) {
            dropBody(*b);
            b->body->physics_ = nullptr;
            b->body->entry_ = nullptr;
        }
        for (auto& [serial, c] : colliders) {
            leaveWorld(*c);
            c->collider->physics_ = nullptr;
            c->collider->node().physicsColliders_ = nullptr;
        }
    }

    /// The nodes of ended pairs, kept to hold the next ones: a meeting that starts allocates
    /// nothing once as many have stood at once before.
    std::vector<std::map<PairKey, Pair>::node_type> sparePairs;
    std::vector<std::set<PairKey>::node_type> spareBodyKeys;

    void addPair(const PairKey& key, const Pair& pair) {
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
    void erasePair(std::map<PairKey, Pair>::iterator it) {
        ++pairsChanged;
        if (auto byBody = pairsByBody.find(PairKey{it->first.second, it->first.first});
            byBody != pairsByBody.end())
            spareBodyKeys.push_back(pairsByBody.extract(byBody));
        sparePairs.push_back(pairs.extract(it));
        sparePairs.back().mapped() = Pair{};  // lets go of the nodes it names
    }
    /// The keys of the trigger's pairs, in key order.
    void pairsOfTrigger(uint64_t trigger, std::vector<PairKey>& out) const {
        for (auto it = pairs.lower_bound(PairKey{trigger, 0});
             it != pairs.end() && it->first.first == trigger; ++it)
            out.push_back(it->first);
    }
    /// The keys of the body's pairs, in key order.
    void pairsOfBody(uint64_t body, std::vector<PairKey>& out) const {
        for (auto it = pairsByBody.lower_bound(PairKey{body, 0});
             it != pairsByBody.end() && it->first == body; ++it)
            out.emplace_back(it->second, body);
    }
    void erasePairs(const std::vector<PairKey>& keys) {
        for (const PairKey& key : keys)
            if (auto it = pairs.find(key); it != pairs.end()) erasePair(it);
    }

    ColliderEntry* collider(uint64_t serial) {
        auto it = colliders.find(serial);
        return it == colliders.end() ? nullptr : it->second.get();
    }
    BodyEntry* body(uint64_t serial) {
        auto it = bodies.find(serial);
        return it == bodies.end() ? nullptr : it->second.get();
    }

    void rethink(ColliderEntry& e) {
        if (e.queuedToRethink) return;
        e.queuedToRethink = true;
        toRethink.push_back(&e);
    }
    void queueRebuild(BodyEntry& b) {
        if (b.queuedToRebuild) return;
        b.queuedToRebuild = true;
        toRebuild.push_back(&b);
    }
    void queueRebox(BodyEntry& b) {
        if (b.queuedForBox) return;
        b.queuedForBox = true;
        toRebox.push_back(&b);
    }

    /// The colliders on `node` work out their role again at the next step: its bodies changed.
    void rethinkCollidersOn(const SceneNode& node) {
        if (!node.physicsColliders_) return;
        for (ColliderEntry* e : node.physicsColliders_->entries) rethink(*e);
    }

    /// The pool of trigger sides: blocks that never move, and the sides of proxies that went.
    static constexpr size_t kSidesABlock = 256;
    std::vector<std::unique_ptr<TriggerSide[]>> sideBlocks;
    size_t sidesTaken = 0;  // of the last block
    std::vector<TriggerSide*> spareSides;

    TriggerSide* takeSide() {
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

    void dropProxy(Proxy& p) {
        if (!p.handle) return;
        triggerBroadphase.destroyProxy(p.handle, &dispatcher);
        p.handle = nullptr;
        spareSides.push_back(p.side);
        p.side = nullptr;
    }

    /// Puts the proxy of a trigger (`trigger`) or a body (`body`) into the trigger broadphase with
    /// this box, or moves it there (which costs nothing while the box stays inside the
    /// broadphase's wider one); either way its meetings are tested again at this step.
    void keepProxy(Proxy& p, ColliderEntry* trigger, BodyEntry* body, const btVector3& min,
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

    void leaveWorld(ColliderEntry& c) {
        if (!c.inWorld) return;
        dynamics.removeCollisionObject(c.object.get());
        c.inWorld = false;
    }

    /// Takes the Bullet body out; the next step builds it again from what is in play then.
    void dropBody(BodyEntry& b) {
        if (b.rigid) dynamics.removeRigidBody(b.rigid.get());
        b.rigid.reset();
        b.compound.reset();
        b.parts.clear();
        queueRebuild(b);
        queueRebox(b);
    }
    void dropBody(uint64_t serial) {
        if (BodyEntry* b = body(serial)) dropBody(*b);
    }

    bool ready(const ColliderEntry& t) const {
        return t.live && t.role == Role::Trigger && t.shape && !t.collider->node().pendingDestroy();
    }
    bool ready(const BodyEntry& b) const { return b.live && b.rigid && !b.body->node().pendingDestroy(); }

    /// A shape's core, the solid that its margin rounds into the whole shape: a point (a sphere),
    /// a segment (a capsule) or a box, in world space.
    struct Core {
        Collider::Shape kind;
        btVector3 a, b;           ///< the point, or the segment's ends
        btVector3 half;           ///< a box's half extents, without the margin
        const btTransform* pose;  ///< a box's pose
        btScalar margin;
    };
    static Core coreOf(const ColliderEntry& e) {
        const btTransform& pose = e.object->getWorldTransform();
        const auto& convex = static_cast<const btConvexShape&>(*e.shape);
        Core core{e.key.kind, pose.getOrigin(),  pose.getOrigin(), btVector3(0, 0, 0),
                  &pose,      convex.getMargin()};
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

    /// How far apart, squared, the cores of a trigger and a body part lie, worked out exactly for
    /// every pairing but two boxes; false for those (and for two capsules).
    static bool coreDistanceSq(const Core& zone, const Core& part, btScalar& out) {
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
                    out = distance::segmentBoxSq(v(box->pose->invXform(other.a)),
                                                 v(box->pose->invXform(other.b)), half);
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

    /// Whether the two colliders' shapes touch or overlap. Every shape made here is convex: the
    /// distance of their cores against their margins decides, worked out directly for the
    /// pairings a zone meets most (a character's capsule in a box) and by GJK (no penetration
    /// depth needed) for the others.
    bool shapesTouch(ColliderEntry& a, ColliderEntry& b) {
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

    /// The collider's centre lies inside the trigger's box or sphere, so they surely meet: a body
    /// walking about well inside a zone needs no closer look.
    static bool centreInside(const ColliderEntry& trigger, const ColliderEntry& part) {
        const btTransform& pose = trigger.object->getWorldTransform();
        const btVector3 local = pose.invXform(part.object->getWorldTransform().getOrigin());
        switch (trigger.key.kind) {
            case Collider::Shape::Box: {
                const btVector3 half =
                    static_cast<const btBoxShape&>(*trigger.shape).getHalfExtentsWithMargin();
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

    /// The trigger meets one of the body's solid colliders still in play.
    bool overlaps(ColliderEntry& trigger, const BodyEntry& b) {
        for (const Part& part : b.parts) {
            ColliderEntry* p = part.entry;
            if (!p || !p->live || !p->shape) continue;
            if (!TestAabbAgainstAabb2(trigger.boxMin, trigger.boxMax, p->boxMin, p->boxMax)) continue;
            if (centreInside(trigger, *p) || shapesTouch(trigger, *p)) return true;
        }
        return false;
    }

    /// What a collider is to be now: its role, the body it shapes, and its shape and centre in
    /// world units (kept as they were for a collider out of play).
    struct Placement {
        Role role = Role::None;
        uint64_t body = 0;
        BodyEntry* shapes = nullptr;
        ShapeKey key;
        vec3 offset{0, 0, 0};
        /// The node's world scale it was worked out at (a collider in play).
        std::optional<vec3> scale;
    };

    Placement placementOf(const ColliderEntry& e) {
        const Collider& c = *e.collider;
        Placement p{Role::None, 0, nullptr, e.key, e.offset, std::nullopt};
        if (!e.live) return p;
        RigidBody* rb = c.isTrigger() ? nullptr : bodyOn(c.node());
        if (c.isTrigger()) {
            p.role = Role::Trigger;
        } else if (!rb) {
            p.role = Role::Static;
        } else if (BodyEntry* b = rb->entry_; b && b->live) {
            p.role = Role::BodyPart;
            p.body = rb->serial_;
            p.shapes = b;
        }
        if (p.role != Role::None) {
            const vec3 scale = worldScale(c.node());
            p.scale = scale;
            p.key = shapeKeyOf(c, scale);
            p.offset = c.center() * scale;
        }
        return p;
    }

    /// Gives a collider its placement: a new shape when it changed, in or out of the world as a
    /// static collider; a body it no longer shapes as it was built is dropped, to be built anew.
    void apply(ColliderEntry& e, const Placement& p) {
        const bool reshape = p.role != Role::None && (!e.shape || !sameShape(p.key, e.key));
        // A built body only ever holds shapes of its current parts.
        if (e.role == Role::BodyPart && e.shapes && (p.role != Role::BodyPart || e.body != p.body || reshape))
            dropBody(*e.shapes);
        if (p.role != Role::Static || reshape) leaveWorld(e);
        if (p.role != Role::Trigger) dropProxy(e.proxy);
        if (reshape) {
            e.placed = false;  // a new shape has a new box, wherever it stands
            e.shape = makeShape(p.key);
            e.key = p.key;
            e.object->setCollisionShape(e.shape.get());
        }
        e.role = p.role;
        e.body = p.body;
        if (reshape || !near(p.offset, e.offset)) e.offset = p.offset;
        queueToPlace(e);
        if (p.role == Role::Static && !e.inWorld) {
            e.placed = false;
            place(e);
            e.object->setCollisionFlags(e.object->getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT);
            e.object->setActivationState(ISLAND_SLEEPING);
            dynamics.addCollisionObject(e.object.get(), btBroadphaseProxy::StaticFilter,
                                        btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
            e.inWorld = true;
        }
    }

    /// The body the solid colliders of `node` shape: its first body filed, or null.
    RigidBody* bodyOn(const SceneNode& node) const {
        auto it = bodiesOn.find(&node);
        return it == bodiesOn.end() ? nullptr : it->second.front();
    }

    /// The body's settings differ from what its Bullet body was built from.
    static bool settingsChanged(const BodyEntry& b) {
        const RigidBody& rb = *b.body;
        const float mass = rb.mass > 0 ? rb.mass : kFallbackMass;
        return b.rigid && (rb.isKinematic != b.kinematic || rb.freezeRotation != b.freezeRotation ||
                           (!rb.isKinematic && mass != b.mass));
    }

    /// Builds anew every body looked at again whose parts in play or settings differ from what it
    /// was built from, in serial order.
    void rebuildBodies() {
        std::sort(toRebuild.begin(), toRebuild.end(),
                  [](const BodyEntry* a, const BodyEntry* b) { return a->serial < b->serial; });
        // Still queued while it is looked at: dropping it here must not queue it again.
        for (BodyEntry* b : toRebuild) {
            b->wanted.clear();
            if (const physics_detail::NodeColliders* on = b->body->node().physicsColliders_)
                for (ColliderEntry* e : on->entries)
                    if (e->role == Role::BodyPart && e->shapes == b)
                        b->wanted.push_back(Part{e->serial, e->offset, e});
            const bool inPlay = b->live && !b->wanted.empty();
            if (b->rigid && (!inPlay || b->wanted != b->parts || settingsChanged(*b))) dropBody(*b);
            b->queuedToRebuild = false;
            if (inPlay && !b->rigid) build(*b, b->wanted);
        }
        toRebuild.clear();
    }

    /// Brings the role and shape of every collider whose fields, live state, node pose or bodies
    /// changed, and the bodies they shape, in line with the scene. The others keep theirs.
    void reconcile() {
        takeMoves();
        std::sort(toRethink.begin(), toRethink.end(),
                  [](const ColliderEntry* a, const ColliderEntry* b) { return a->serial < b->serial; });
        for (ColliderEntry* e : toRethink) {
            e->queuedToRethink = false;
            BodyEntry* before = e->shapes;
            const Placement p = placementOf(*e);
            apply(*e, p);
            e->shapes = p.shapes;
            e->scaleKnown = p.scale.has_value();
            if (p.scale) e->scaleSeen = *p.scale;
            if (before) queueRebuild(*before);
            if (e->shapes) queueRebuild(*e->shapes);
        }
        toRethink.clear();
        rebuildBodies();
    }

    void build(BodyEntry& b, const std::vector<Part>& parts) {
        const RigidBody& rb = *b.body;
        b.parts = parts;
        b.kinematic = rb.isKinematic;
        b.freezeRotation = rb.freezeRotation;
        b.mass = b.kinematic ? 0 : (rb.mass > 0 ? rb.mass : kFallbackMass);
        b.compound = std::make_unique<btCompoundShape>(false, static_cast<int>(parts.size()));
        for (const Part& part : parts)
            b.compound->addChildShape(btTransform(btQuaternion::getIdentity(), toBt(part.offset)),
                                      part.entry->shape.get());
        btVector3 inertia(0, 0, 0);  // zero inertia: nothing turns a body with frozen rotation
        if (!b.kinematic && !b.freezeRotation) b.compound->calculateLocalInertia(b.mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(b.mass, nullptr, b.compound.get(), inertia);
        info.m_startWorldTransform = poseOf(rb.node());
        info.m_friction = b.freezeRotation ? 0 : kDefaultFriction;
        info.m_restitution = 0;
        b.rigid = std::make_unique<btRigidBody>(info);
        if (b.kinematic)
            b.rigid->setCollisionFlags(b.rigid->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        b.rigid->setFlags(b.rigid->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        // Bodies never fall asleep by Bullet's rule: game code sets velocities and poses behind
        // Bullet's back. A kinematic one rests while its node stands still (pushKinematic).
        b.rigid->setActivationState(DISABLE_DEACTIVATION);
        dynamics.addRigidBody(b.rigid.get());
        b.lastPosition = rb.node().position();
        b.lastRotation = rb.node().rotation();
        b.stoodStill = false;
        builtNow.push_back(&b);
        queueRebox(b);
    }

    /// Puts a collider's own object at its node's pose, when the node or the centre moved since.
    void place(ColliderEntry& e) {
        const SceneNode& node = e.collider->node();
        if (e.placed && e.placedVersion == node.worldVersion() && e.placedOffset == e.offset) return;
        btTransform t = poseOf(node);
        t.setOrigin(t(toBt(e.offset)));
        e.object->setWorldTransform(t);
        e.shape->getAabb(t, e.boxMin, e.boxMax);
        if (e.inWorld) dynamics.updateSingleAabb(e.object.get());
        e.placed = true;
        e.placedVersion = node.worldVersion();
        e.placedOffset = e.offset;
        if (e.role == Role::Trigger) {
            keepProxy(e.proxy, &e, nullptr, e.boxMin, e.boxMax);
        } else if (e.role == Role::BodyPart && e.shapes) {
            queueRebox(*e.shapes);
        }
    }
    void placeColliders() {
        takeMoves();
        for (ColliderEntry* e : toPlace) {
            e->queuedToPlace = false;
            if (e->role == Role::None || !e->shape) continue;
            place(*e);
            // A collider that just became a trigger where it stood has no box in the broadphase yet.
            if (e->role == Role::Trigger && !e->proxy.handle)
                keepProxy(e->proxy, e, nullptr, e->boxMin, e->boxMax);
        }
        toPlace.clear();
        reboxBodies();
    }

    /// The box around a body's solid colliders in play; false when none is.
    static bool boundsOf(const BodyEntry& b, btVector3& min, btVector3& max) {
        min = btVector3(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
        max = -min;
        bool any = false;
        for (const Part& part : b.parts) {
            const ColliderEntry* p = part.entry;
            if (!p || !p->live || !p->shape) continue;
            min.setMin(p->boxMin);
            max.setMax(p->boxMax);
            any = true;
        }
        return any;
    }

    /// The bodies whose parts were placed, built or dropped take their box in the trigger
    /// broadphase again, right after the placing, while their colliders' boxes are still in the
    /// cache: taken at the trigger test, after the Bullet step has gone over every body, a
    /// thousand customers' boxes were read from memory.
    void reboxBodies() {
        for (BodyEntry* b : toRebox) {
            b->queuedForBox = false;
            btVector3 min, max;
            if (!b->live || !b->rigid || !boundsOf(*b, min, max))
                dropProxy(b->proxy);
            else
                keepProxy(b->proxy, nullptr, b, min, max);
        }
        toRebox.clear();
    }

    void queueToPlace(ColliderEntry& e) {
        if (e.queuedToPlace) return;
        e.queuedToPlace = true;
        toPlace.push_back(&e);
    }

    /// The colliders of the nodes that moved work out their placement again and are placed.
    void takeMoves() {
        for (SceneNode* node : movedNodes) {
            Physics::heardMove(*node);
            const physics_detail::NodeColliders* on = node->physicsColliders_;
            if (!on) continue;
            // Only the scale of a node feeds into its colliders' shapes; the pose is placing.
            const vec3 scale = worldScale(*node);
            for (ColliderEntry* e : on->entries) {
                if (!e->scaleKnown || e->scaleSeen != scale) rethink(*e);
                queueToPlace(*e);
            }
        }
        movedNodes.clear();
    }

    /// A kinematic body follows its node; a dynamic body's node moved by game code is teleported
    /// there, and it takes its velocity and gravity as the game has them now. The node pose is the
    /// one kept at the start of the step: nothing moves a node before the Bullet step of `dt`.
    void push(BodyEntry& b, double dt) {
        const RigidBody& rb = *b.body;
        const RigidBody::Pose& pose = rb.previous_;
        if (b.kinematic) {
            pushKinematic(b, pose, dt);
            return;
        }
        if (pose.position != b.lastPosition || pose.rotation != b.lastRotation) {
            const btTransform t(toBt(pose.rotation), toBt(pose.position));
            b.rigid->setWorldTransform(t);
            b.rigid->setInterpolationWorldTransform(t);
        }
        b.rigid->setLinearVelocity(toBt(rb.velocity_));
        b.rigid->setGravity(btVector3(0, rb.useGravity ? kGravity : 0, 0));
        dynamicNow.push_back(&b);
    }

    /// Hands a kinematic body's pose to Bullet with its velocity over the step of `dt`, from the
    /// pose the last step left it at, so dynamic bodies get pushed. One whose node stands still
    /// rests: Bullet then works out nothing for it (its velocity is zero since the first still
    /// step), and a dynamic body still meets it. A customer training or queuing costs the Bullet
    /// step nothing.
    void pushKinematic(BodyEntry& b, const RigidBody::Pose& pose, double dt) {
        const bool resting = b.rigid->getActivationState() == ISLAND_SLEEPING;
        if (pose.position == b.lastPosition && pose.rotation == b.lastRotation) {
            const bool stoodStillBefore = b.stoodStill;
            b.stoodStill = true;
            if (resting) return;
            if (stoodStillBefore) {
                b.rigid->forceActivationState(ISLAND_SLEEPING);
                return;
            }
        } else {
            b.lastPosition = pose.position;
            b.lastRotation = pose.rotation;
            b.stoodStill = false;
            if (resting) b.rigid->forceActivationState(DISABLE_DEACTIVATION);
            b.rigid->setWorldTransform(btTransform(toBt(pose.rotation), toBt(pose.position)));
        }
        b.rigid->saveKinematicState(static_cast<btScalar>(dt));
    }

    /// Dynamic bodies move their nodes and report their velocity, in serial order.
    void pullBodies() {
        if (!builtNow.empty()) {
            // Bodies built at this step came after the others; one built anew came twice.
            std::sort(dynamicNow.begin(), dynamicNow.end(),
                      [](const BodyEntry* a, const BodyEntry* b) { return a->serial < b->serial; });
            dynamicNow.erase(std::unique(dynamicNow.begin(), dynamicNow.end()), dynamicNow.end());
        }
        for (BodyEntry* b : dynamicNow) {
            if (!b->rigid || b->kinematic) continue;  // dropped, or built anew as kinematic
            RigidBody& rb = *b->body;
            SceneNode& node = rb.node();
            const btTransform& t = b->rigid->getWorldTransform();
            node.setPosition(fromBt(t.getOrigin()));
            if (!b->freezeRotation) node.setRotation(fromBt(t.getRotation()));
            rb.velocity_ = fromBt(b->rigid->getLinearVelocity());
            b->lastPosition = node.position();
            b->lastRotation = node.rotation();
        }
    }

    /// Every trigger and body that meet now, in key order.
    void meetings(std::vector<PairKey>& out) {
        out.clear();
        // The broadphase follows the triggers and bodies in play (their boxes are taken as they
        // are placed); its pairs are the trigger and body pairs whose boxes come close, and only
        // those get a closer look.
        btBroadphasePairArray& pairsNear =
            triggerBroadphase.getOverlappingPairCache()->getOverlappingPairArray();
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

    /// Pairs with a node waiting for destruction hear nothing more; its destruction ends them.
    static bool frozen(const Pair& p) {
        return !p.trigger || !p.body || p.trigger->pendingDestroy() || p.body->pendingDestroy();
    }

    void sendTo(const Ref<SceneNode>& to, Scene::BodyEvent event, const Ref<SceneNode>& other) {
        if (to && other && !to->pendingDestroy()) host.scene().sendBodyEvent(*to, event, *other);
    }

    using PairAt = std::map<PairKey, Pair>::iterator;

    /// The pair of `key` if it still stands and, for a stay, neither side waits for destruction;
    /// else the end of `pairs`.
    PairAt deliverable(const PairKey& key, Scene::BodyEvent event) {
        auto it = pairs.find(key);
        if (it == pairs.end() || (event == Scene::BodyEvent::Stay && frozen(it->second))) return pairs.end();
        return it;
    }

    void deliver(const PairKey& key, Scene::BodyEvent event) {
        if (PairAt at = deliverable(key, event); at != pairs.end()) deliver(at, event);
    }

    /// Sends an event of a deliverable pair to the trigger's node, then to the body's, while the
    /// pair lasts: either side may end it, as the player's enter does when it takes a banknote.
    /// An enter reaches the body even if the trigger's side destroys its node, so the exit that
    /// comes when it goes has its enter. The pair is searched for again only when the trigger's
    /// side made or ended pairs; the nodes each side hears of are taken from the pair before its
    /// code runs (they outlive the step, whatever it does to the pair).
    void deliver(PairAt at, Scene::BodyEvent event) {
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

    /// Ends the pair at once, with an exit to both sides.
    void endPair(const PairKey& key) {
        auto it = pairs.find(key);
        if (it == pairs.end()) return;  // ended by an earlier exit's handler
        const Pair pair = it->second;
        erasePair(it);
        sendTo(pair.trigger, Scene::BodyEvent::Exit, pair.body);
        if (pair.bodyEntered) sendTo(pair.body, Scene::BodyEvent::Exit, pair.trigger);
    }
    void endPairs(const std::vector<PairKey>& keys) {
        for (const PairKey& key : keys) endPair(key);
    }

    /// Enter (then stay) for new meetings, stay for lasting ones, exit for the ones that ended.
    void triggerEvents() {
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

    /// Keeps every body's pose from before the step, looks again at the bodies whose settings
    /// game code changed, and hands Bullet every built body's pose (and a dynamic one's
    /// velocity): one pass that reads each body once. A body built anew at this step's
    /// reconciling is handed over again, after it.
    void keepAndPushBodies(double dt) {
        dynamicNow.clear();
        builtNow.clear();
        for (BodyEntry* b : bodyList) {
            RigidBody& rb = *b->body;
            rb.previous_ = {rb.node().position(), rb.node().rotation()};
            rb.stepped_ = true;
            if (settingsChanged(*b)) queueRebuild(*b);
            if (b->rigid) push(*b, dt);
        }
    }

    void step(double dt) {
        ++stepCount;
        keepAndPushBodies(dt);
        reconcile();
        for (BodyEntry* b : builtNow)
            if (b->rigid) push(*b, dt);
        placeColliders();
        // No substeps: exactly one Bullet step of dt.
        dynamics.stepSimulation(static_cast<btScalar>(dt), 0);
        pullBodies();
        placeColliders();
        triggerEvents();
    }
};

// --- Components --------------------------------------------------------------------------------

void RigidBody::declare(TypeBuilder<RigidBody>& t) {
    t.field("isKinematic", &RigidBody::isKinematic)
        .field("freezeRotation", &RigidBody::freezeRotation)
        .field("mass", &RigidBody::mass)
        .field("useGravity", &RigidBody::useGravity);
}

RigidBody::Pose RigidBody::previousPose() const {
    return stepped_ ? previous_ : Pose{node().position(), node().rotation()};
}

RigidBody::~RigidBody() {
    if (physics_) physics_->remove(*this);
}
void RigidBody::onCreate() {
    host().physics().add(*this);
}
void RigidBody::onEnabled() {
    if (physics_) physics_->setLive(*this, true);
}
void RigidBody::onDisabled() {
    if (physics_) physics_->setLive(*this, false);
}

void Collider::declare(TypeBuilder<Collider>& t) {
    t.field("shape", &Collider::shape_)
        .field("center", &Collider::center_)
        .field("size", &Collider::size_)
        .field("radius", &Collider::radius_)
        .field("height", &Collider::height_)
        .field("isTrigger", &Collider::isTrigger_);
}

template <class T>
void Collider::set(T& field, const T& value) {
    if (field == value) return;
    field = value;
    changed();
}
void Collider::setShape(Shape s) {
    set(shape_, s);
}
void Collider::setCenter(vec3 c) {
    set(center_, c);
}
void Collider::setSize(vec3 s) {
    set(size_, s);
}
void Collider::setRadius(float r) {
    set(radius_, r);
}
void Collider::setHeight(float h) {
    set(height_, h);
}
void Collider::setTrigger(bool trigger) {
    set(isTrigger_, trigger);
}
void Collider::changed() {
    if (physics_) physics_->fieldsChanged(*this);
}

Collider::~Collider() {
    if (physics_) physics_->remove(*this);
}
void Collider::onCreate() {
    host().physics().add(*this);
}
void Collider::onEnabled() {
    if (physics_) physics_->setLive(*this, true);
}
void Collider::onDisabled() {
    if (physics_) physics_->setLive(*this, false);
}

// --- Physics -----------------------------------------------------------------------------------

Physics::Physics(Host& host) : world_(std::make_unique<World>(host)) {}
Physics::~Physics() = default;

void Physics::add(Collider& c) {
    if (c.physics_) return;
    c.physics_ = this;
    c.serial_ = world_->nextSerial++;
    auto entry = std::make_unique<ColliderEntry>();
    entry->collider = &c;
    entry->serial = c.serial_;
    physics_detail::NodeColliders& on = world_->collidersOn[&c.node()];  // stays where it is
    on.entries.push_back(entry.get());
    world_->rethink(*entry);
    world_->colliders.emplace(c.serial_, std::move(entry));
    c.node().physicsColliders_ = &on;
}

void Physics::add(RigidBody& b) {
    if (b.physics_) return;
    world_->rethinkCollidersOn(b.node());
    b.physics_ = this;
    b.serial_ = world_->nextSerial++;
    auto entry = std::make_unique<BodyEntry>();
    entry->body = &b;
    entry->serial = b.serial_;
    b.entry_ = entry.get();
    world_->bodyList.push_back(entry.get());  // serials only grow: the list stays in order
    world_->bodies.emplace(b.serial_, std::move(entry));
    world_->bodiesOn[&b.node()].push_back(&b);
}

void Physics::remove(Collider& c) {
    World& w = *world_;
    if (ColliderEntry* e = w.collider(c.serial_)) {
        if (e->role == Role::BodyPart) w.dropBody(e->body);  // its compound holds this shape
        w.leaveWorld(*e);
        w.dropProxy(e->proxy);
        if (e->queuedToPlace) std::erase(w.toPlace, e);
        if (e->queuedToRethink) std::erase(w.toRethink, e);
        auto on = w.collidersOn.find(&c.node());
        if (on != w.collidersOn.end()) {
            std::erase(on->second.entries, e);
            if (on->second.entries.empty()) {
                w.collidersOn.erase(on);
                c.node().physicsColliders_ = nullptr;
                if (c.node().movedForPhysics_) {
                    std::erase(w.movedNodes, &c.node());
                    c.node().movedForPhysics_ = false;
                }
            }
        }
        w.colliders.erase(c.serial_);
    }
    std::vector<PairKey> keys;
    w.pairsOfTrigger(c.serial_, keys);
    w.erasePairs(keys);
    c.physics_ = nullptr;
}

void Physics::remove(RigidBody& b) {
    World& w = *world_;
    w.rethinkCollidersOn(b.node());
    if (BodyEntry* e = w.body(b.serial_)) {
        w.dropBody(*e);
        w.dropProxy(e->proxy);
        std::erase(w.toRebuild, e);
        std::erase(w.toRebox, e);
        std::erase(w.bodyList, e);
        // Its colliders no longer shape it; they are worked out again at the next step.
        if (const physics_detail::NodeColliders* on = b.node().physicsColliders_)
            for (ColliderEntry* c : on->entries)
                if (c->shapes == e) c->shapes = nullptr;
        w.bodies.erase(b.serial_);
        b.entry_ = nullptr;
        auto on = w.bodiesOn.find(&b.node());
        if (on != w.bodiesOn.end()) {
            std::erase(on->second, &b);
            if (on->second.empty()) w.bodiesOn.erase(on);
        }
    }
    std::vector<PairKey> keys;
    w.pairsOfBody(b.serial_, keys);
    w.erasePairs(keys);
    b.physics_ = nullptr;
}

void Physics::setLive(Collider& c, bool live) {
    World& w = *world_;
    ColliderEntry* e = w.collider(c.serial_);
    if (!e) return;
    e->live = live;
    w.rethink(*e);     // its role goes now; the next step works it out again
    if (live) return;  // the next step puts it back and reports who is inside then
    // Decide which pairs end before anything moves: a body keeps its pairs where another of its
    // colliders still meets the trigger.
    std::vector<PairKey> ending;
    w.pairsOfTrigger(c.serial_, ending);
    if (const BodyEntry* shaped = e->role == Role::BodyPart ? w.body(e->body) : nullptr) {
        std::vector<PairKey> ofBody;
        w.pairsOfBody(e->body, ofBody);
        for (const PairKey& key : ofBody) {
            if (key.first == c.serial_) continue;
            ColliderEntry* trigger = w.collider(key.first);
            if (!trigger || !trigger->shape || !w.overlaps(*trigger, *shaped)) ending.push_back(key);
        }
        std::sort(ending.begin(), ending.end());
    }
    if (e->role == Role::BodyPart) w.dropBody(e->body);
    w.leaveWorld(*e);
    w.dropProxy(e->proxy);
    e->role = Role::None;
    w.endPairs(ending);
}

void Physics::setLive(RigidBody& b, bool live) {
    World& w = *world_;
    BodyEntry* e = w.body(b.serial_);
    if (!e) return;
    w.rethinkCollidersOn(b.node());
    e->live = live;
    if (live) return;
    w.dropBody(*e);
    std::vector<PairKey> ending;
    w.pairsOfBody(b.serial_, ending);
    w.endPairs(ending);
}

void Physics::fieldsChanged(Collider& c) {
    if (ColliderEntry* e = world_->collider(c.serial_)) world_->rethink(*e);
}

void Physics::step(double dt) {
    world_->step(dt);
}

void Physics::nodeMoved(SceneNode& node) {
    world_->movedNodes.push_back(&node);
}

void Physics::heardMove(SceneNode& node) {
    node.movedForPhysics_ = false;
}

}  // namespace host
