#include "host/Physics.h"

#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/FieldCodec.h"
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
/// Spreads a trigger's serial over the hash of a pair.
constexpr uint64_t kPairHashMix = 0x9e3779b97f4a7c15ULL;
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
    switch (c.shape) {
        case Collider::Shape::Box:
            return {c.shape, glm::max(glm::abs(c.size * scale) * 0.5f, vec3(kMinExtent))};
        case Collider::Shape::Sphere: {
            const float r = std::abs(c.radius) * std::max({scale.x, scale.y, scale.z});
            return {c.shape, {std::max(r, kMinExtent), 0, 0}};
        }
        case Collider::Shape::Capsule: {
            // The caps hold at least the diameter, however short the capsule is asked to be.
            const float r = std::max(std::abs(c.radius) * std::max(scale.x, scale.z), kMinExtent);
            const float total = std::abs(c.height) * scale.y;
            return {c.shape, {r, std::max(total - 2 * r, 0.0f), 0}};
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

/// What a trigger-broadphase proxy stands for: a trigger collider or a body, by serial.
struct ProxyOwner {
    bool trigger = false;
    uint64_t serial = 0;
};

/// A box in the trigger broadphase, kept where its owner was at the last step.
struct Proxy {
    ProxyOwner owner;
    btBroadphaseProxy* handle = nullptr;
    /// The box of what it holds now.
    btVector3 min{0, 0, 0};
    btVector3 max{0, 0, 0};
    /// The box the broadphase has, kProxyMargin wider, moved only when `min`/`max` leave it.
    btVector3 fatMin{0, 0, 0};
    btVector3 fatMax{0, 0, 0};
};

/// What a collider is in the world at the moment.
enum class Role {
    None,      // out of play, or its node's body is
    Static,    // a solid collider without a body: in the Bullet world, following its node
    Trigger,   // a trigger volume: kept out of the Bullet world, tested against bodies
    BodyPart,  // a solid collider shaping the body on its node
};

struct BodyEntry;

struct ColliderEntry {
    Collider* collider;
    bool live = false;  // onEnabled delivered, onDisabled not yet
    Role role = Role::None;
    uint64_t body = 0;     // serial of the body it shapes (BodyPart)
    vec3 offset{0, 0, 0};  // the centre, scaled, in the node's frame
    ShapeKey key;
    std::unique_ptr<btCollisionShape> shape;
    // Placed at the collider's pose whenever its node moved: a static collider in the world, or the
    // stand-alone object the trigger tests use.
    std::unique_ptr<btCollisionObject> object = std::make_unique<btCollisionObject>();
    bool inWorld = false;
    /// A trigger in play: its box in the trigger broadphase.
    Proxy proxy;
    /// What the role, shape and centre were last worked out from: while the collider's fields,
    /// its node's pose and the bodies are as they were, the placement stands.
    struct Basis {
        Collider::Shape shape = Collider::Shape::Box;
        vec3 center{0, 0, 0};
        vec3 size{0, 0, 0};
        float radius = 0;
        float height = 0;
        bool isTrigger = false;
        bool live = false;
        uint64_t nodeVersion = 0;
        bool operator==(const Basis&) const = default;
    };
    std::optional<Basis> basis;
    /// The body it shapes as a part (BodyPart), as last worked out.
    BodyEntry* shapes = nullptr;
    /// The node pose and centre `object` was last put at; placed again only when either changes.
    uint64_t placedVersion = 0;
    vec3 placedOffset{0, 0, 0};
    bool placed = false;
    /// Counts the times `object` was put somewhere new.
    uint64_t placements = 0;
    /// The placement count the trigger's broadphase box was taken at.
    uint64_t proxyPlacement = 0;
};

/// One solid collider of a body, as the body was built from it.
struct Part {
    uint64_t collider;
    vec3 offset;
    /// The collider's entry: a body is dropped before any of its parts' entries goes.
    ColliderEntry* entry;
    bool operator==(const Part&) const = default;
};

struct BodyEntry {
    RigidBody* body;
    bool live = false;
    // What the Bullet body was built from; any change builds it anew.
    std::vector<Part> parts;
    bool kinematic = false;
    bool freezeRotation = false;
    float mass = 0;
    /// Its solid colliders in play, gathered afresh by every reconcile (kept to reuse the room).
    std::vector<Part> wanted;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> rigid;
    // The node's pose as physics last left it: a different pose means game code moved the node.
    vec3 lastPosition{0, 0, 0};
    quat lastRotation{1, 0, 0, 0};
    /// In play: the box around its solid colliders in the trigger broadphase.
    Proxy proxy;
};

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

/// How far a box in the trigger broadphase reaches past what it holds, metres: a character
/// walks a while inside it before the broadphase hears of the move.
constexpr float kProxyMargin = 0.25f;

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

struct Physics::World {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &config};
    /// The boxes of the triggers and bodies in play, kept apart from the Bullet world: its pairs
    /// are the trigger and body pairs whose boxes come close, the only ones tested each step.
    btDbvtBroadphase triggerBroadphase;
    // By serial, that is in creation order.
    std::map<uint64_t, std::unique_ptr<ColliderEntry>> colliders;
    std::map<uint64_t, std::unique_ptr<BodyEntry>> bodies;
    std::map<PairKey, Pair> pairs;
    /// The bodies filed on each node, in creation order: the first is the one its colliders shape.
    std::unordered_map<const SceneNode*, std::vector<RigidBody*>> bodiesOn;
    /// The last exact shape test of each (trigger, body collider) pair whose boxes met.
    struct Touch {
        btTransform triggerPose;
        btTransform partPose;
        const btCollisionShape* triggerShape = nullptr;
        const btCollisionShape* partShape = nullptr;
        bool touching = false;
        uint64_t step = 0;
    };
    struct PairHash {
        size_t operator()(const PairKey& k) const {
            return std::hash<uint64_t>()(k.first * kPairHashMix ^ k.second);
        }
    };
    std::unordered_map<PairKey, Touch, PairHash> touchCache;
    uint64_t stepCount = 0;
    // Room reused by every step's trigger test.
    std::vector<PairKey> meetingsNow;
    std::vector<PairKey> eventKeys;
    uint64_t nextSerial = 1;
    /// The colliders filed on each node: when a body on the node is filed, taken out, or goes in
    /// or out of play, what they shape is worked out again.
    std::unordered_map<const SceneNode*, std::vector<uint64_t>> collidersOn;
    Host& host;

    explicit World(Host& h) : host(h) {
        dynamics.setGravity(btVector3(0, kGravity, 0));
        // Static colliders rest (their boxes are updated when they are placed); bodies never do.
        dynamics.setForceUpdateAllAabbs(false);
    }

    ~World() {
        // Bullet objects leave the world before they go; components still filed forget us.
        for (auto& [serial, c] : colliders) dropProxy(c->proxy);
        for (auto& [serial, b] : bodies) dropProxy(b->proxy);
        for (auto& [serial, b] : bodies) {
            dropBody(*b);
            b->body->physics_ = nullptr;
        }
        for (auto& [serial, c] : colliders) {
            leaveWorld(*c);
            c->collider->physics_ = nullptr;
        }
    }

    ColliderEntry* collider(uint64_t serial) {
        auto it = colliders.find(serial);
        return it == colliders.end() ? nullptr : it->second.get();
    }
    BodyEntry* body(uint64_t serial) {
        auto it = bodies.find(serial);
        return it == bodies.end() ? nullptr : it->second.get();
    }

    /// The colliders on `node` work out their role again at the next step: its bodies changed.
    void rethinkCollidersOn(const SceneNode& node) {
        auto it = collidersOn.find(&node);
        if (it == collidersOn.end()) return;
        for (uint64_t serial : it->second)
            if (ColliderEntry* e = collider(serial)) e->basis.reset();
    }

    void dropProxy(Proxy& p) {
        if (!p.handle) return;
        triggerBroadphase.destroyProxy(p.handle, &dispatcher);
        p.handle = nullptr;
    }

    /// Puts the proxy into the trigger broadphase with this box, or moves it there when the box
    /// has left the broadphase's wider one.
    void keepProxy(Proxy& p, bool trigger, uint64_t serial, const btVector3& min, const btVector3& max) {
        p.min = min;
        p.max = max;
        const bool inside = p.handle && p.fatMin.x() <= min.x() && p.fatMin.y() <= min.y() &&
                            p.fatMin.z() <= min.z() && max.x() <= p.fatMax.x() && max.y() <= p.fatMax.y() &&
                            max.z() <= p.fatMax.z();
        if (inside) return;
        const btVector3 margin(kProxyMargin, kProxyMargin, kProxyMargin);
        p.fatMin = min - margin;
        p.fatMax = max + margin;
        if (!p.handle) {
            p.owner = ProxyOwner{trigger, serial};
            p.handle = triggerBroadphase.createProxy(p.fatMin, p.fatMax, 0, &p.owner,
                                                     trigger ? kTriggerGroup : kBodyGroup,
                                                     trigger ? kBodyGroup : kTriggerGroup, &dispatcher);
        } else {
            triggerBroadphase.setAabb(p.handle, p.fatMin, p.fatMax, &dispatcher);
        }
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
    }
    void dropBody(uint64_t serial) {
        if (BodyEntry* b = body(serial)) dropBody(*b);
    }

    bool ready(const ColliderEntry& t) const {
        return t.live && t.role == Role::Trigger && t.shape && !t.collider->node().pendingDestroy();
    }
    bool ready(const BodyEntry& b) const { return b.live && b.rigid && !b.body->node().pendingDestroy(); }

    /// The exact shape test of a trigger and a body's collider, done again only when either of
    /// them moved or changed shape since the last time: a customer standing in a zone costs a
    /// lookup a step.
    bool touching(ColliderEntry& trigger, ColliderEntry& part, uint64_t partSerial) {
        const btTransform& tPose = trigger.object->getWorldTransform();
        const btTransform& pPose = part.object->getWorldTransform();
        auto [it, added] = touchCache.try_emplace(PairKey{trigger.collider->serial_, partSerial});
        Touch& known = it->second;
        known.step = stepCount;
        if (!added && known.triggerShape == trigger.shape.get() && known.partShape == part.shape.get() &&
            samePose(known.triggerPose, tPose) && samePose(known.partPose, pPose))
            return known.touching;
        const bool touch = shapesTouch(trigger, tPose, part, pPose);
        known = Touch{tPose, pPose, trigger.shape.get(), part.shape.get(), touch, stepCount};
        return touch;
    }

    /// Whether the two colliders' shapes touch or overlap. Every shape made here is convex: the
    /// distance of their cores (GJK, no penetration depth needed) against their margins decides.
    bool shapesTouch(ColliderEntry& a, const btTransform& aPose, ColliderEntry& b, const btTransform& bPose) {
        if (a.shape->isConvex() && b.shape->isConvex()) {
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

    static bool samePose(const btTransform& a, const btTransform& b) {
        return a.getOrigin() == b.getOrigin() && a.getBasis()[0] == b.getBasis()[0] &&
               a.getBasis()[1] == b.getBasis()[1] && a.getBasis()[2] == b.getBasis()[2];
    }

    /// Forgets the shape tests of pairs that no longer even came close this step.
    void forgetStaleTouches() {
        std::erase_if(touchCache, [&](const auto& kv) { return kv.second.step != stepCount; });
    }

    /// The trigger meets one of the body's solid colliders still in play.
    bool overlaps(ColliderEntry& trigger, const BodyEntry& b) {
        btVector3 tMin, tMax;
        trigger.shape->getAabb(trigger.object->getWorldTransform(), tMin, tMax);
        for (const Part& part : b.parts) {
            ColliderEntry* p = part.entry;
            if (!p || !p->live || !p->shape) continue;
            btVector3 pMin, pMax;
            p->shape->getAabb(p->object->getWorldTransform(), pMin, pMax);
            if (!TestAabbAgainstAabb2(tMin, tMax, pMin, pMax)) continue;
            if (touching(trigger, *p, part.collider)) return true;
        }
        return false;
    }

    /// What a collider is to be now: its role, the body it shapes, and its shape and centre in
    /// world units (kept as they were for a collider out of play).
    struct Placement {
        Role role = Role::None;
        uint64_t body = 0;
        ShapeKey key;
        vec3 offset{0, 0, 0};
    };

    Placement placementOf(const ColliderEntry& e) {
        const Collider& c = *e.collider;
        Placement p{Role::None, 0, e.key, e.offset};
        if (!e.live) return p;
        RigidBody* rb = c.isTrigger ? nullptr : bodyOn(c.node());
        if (c.isTrigger) {
            p.role = Role::Trigger;
        } else if (!rb) {
            p.role = Role::Static;
        } else if (BodyEntry* b = rb->physics_ ? body(rb->serial_) : nullptr; b && b->live) {
            p.role = Role::BodyPart;
            p.body = rb->serial_;
        }
        if (p.role != Role::None) {
            const vec3 scale = worldScale(c.node());
            p.key = shapeKeyOf(c, scale);
            p.offset = c.center * scale;
        }
        return p;
    }

    /// Gives a collider its placement: a new shape when it changed, in or out of the world as a
    /// static collider; a body it no longer shapes as it was built is dropped, to be built anew.
    void apply(ColliderEntry& e, const Placement& p) {
        const bool reshape = p.role != Role::None && (!e.shape || !sameShape(p.key, e.key));
        // A built body only ever holds shapes of its current parts.
        if (e.role == Role::BodyPart && (p.role != Role::BodyPart || e.body != p.body || reshape))
            dropBody(e.body);
        if (p.role != Role::Static || reshape) leaveWorld(e);
        if (reshape) {
            e.placed = false;  // a new shape has a new box, wherever it stands
            e.shape = makeShape(p.key);
            e.key = p.key;
            e.object->setCollisionShape(e.shape.get());
        }
        e.role = p.role;
        e.body = p.body;
        if (reshape || !near(p.offset, e.offset)) e.offset = p.offset;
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

    /// Builds anew every body in play whose parts (gathered in `wanted`) or settings differ from
    /// what it was built from.
    void rebuildBodies() {
        for (auto& [serial, b] : bodies) {
            const RigidBody& rb = *b->body;
            const bool inPlay = b->live && !b->wanted.empty();
            const float mass = rb.mass > 0 ? rb.mass : kFallbackMass;
            if (b->rigid && (!inPlay || b->wanted != b->parts || rb.isKinematic != b->kinematic ||
                             rb.freezeRotation != b->freezeRotation || (!rb.isKinematic && mass != b->mass)))
                dropBody(*b);
            if (inPlay && !b->rigid) build(*b, b->wanted);
        }
    }

    /// Brings every collider's role and shape, and every body, in line with the scene. A
    /// collider whose fields, node pose and bodies are as they were keeps its placement.
    void reconcile() {
        for (auto& [serial, b] : bodies) b->wanted.clear();
        for (auto& [serial, e] : colliders) {
            const Collider& c = *e->collider;
            const ColliderEntry::Basis now{c.shape,  c.center,    c.size,  c.radius,
                                           c.height, c.isTrigger, e->live, c.node().worldVersion()};
            if (e->basis != now) {
                const Placement p = placementOf(*e);
                apply(*e, p);
                e->shapes = p.role == Role::BodyPart ? body(p.body) : nullptr;
                e->basis = now;
            }
            if (e->role == Role::BodyPart && e->shapes)
                e->shapes->wanted.push_back(Part{serial, e->offset, e.get()});
        }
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
        // Bodies never sleep: game code sets velocities and poses behind Bullet's back.
        b.rigid->setActivationState(DISABLE_DEACTIVATION);
        dynamics.addRigidBody(b.rigid.get());
        b.lastPosition = rb.node().position();
        b.lastRotation = rb.node().rotation();
    }

    /// Puts a collider's own object at its node's pose, when the node or the centre moved since.
    void place(ColliderEntry& e) {
        const SceneNode& node = e.collider->node();
        if (e.placed && e.placedVersion == node.worldVersion() && e.placedOffset == e.offset) return;
        btTransform t = poseOf(node);
        t.setOrigin(t(toBt(e.offset)));
        e.object->setWorldTransform(t);
        if (e.inWorld) dynamics.updateSingleAabb(e.object.get());
        e.placed = true;
        e.placedVersion = node.worldVersion();
        e.placedOffset = e.offset;
        ++e.placements;
    }
    void placeColliders() {
        for (auto& [serial, e] : colliders)
            if (e->role != Role::None && e->shape) place(*e);
    }

    /// Kinematic bodies follow their nodes; a dynamic body's node moved by game code is
    /// teleported there; velocities and gravity as the game has them now.
    void pushBodies() {
        for (auto& [serial, b] : bodies) {
            if (!b->rigid) continue;
            const RigidBody& rb = *b->body;
            const SceneNode& node = rb.node();
            if (b->kinematic) {
                // Bullet derives the kinematic velocity from the move, so dynamic bodies get pushed.
                b->rigid->setWorldTransform(poseOf(node));
                continue;
            }
            if (node.position() != b->lastPosition || node.rotation() != b->lastRotation) {
                const btTransform t = poseOf(node);
                b->rigid->setWorldTransform(t);
                b->rigid->setInterpolationWorldTransform(t);
            }
            b->rigid->setLinearVelocity(toBt(rb.velocity_));
            b->rigid->setGravity(btVector3(0, rb.useGravity ? kGravity : 0, 0));
        }
    }

    /// Dynamic bodies move their nodes and report their velocity.
    void pullBodies() {
        for (auto& [serial, b] : bodies) {
            if (!b->rigid || b->kinematic) continue;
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

    /// The box around a body's solid colliders in play; false when none is.
    bool boundsOf(const BodyEntry& b, btVector3& min, btVector3& max) {
        min = btVector3(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
        max = -min;
        bool any = false;
        for (const Part& part : b.parts) {
            ColliderEntry* p = part.entry;
            if (!p || !p->live || !p->shape) continue;
            btVector3 pMin, pMax;
            p->shape->getAabb(p->object->getWorldTransform(), pMin, pMax);
            min.setMin(pMin);
            max.setMax(pMax);
            any = true;
        }
        return any;
    }

    /// Every trigger and body that meet now, in key order.
    void meetings(std::vector<PairKey>& out) {
        out.clear();
        // The broadphase follows the triggers and bodies in play; its pairs are the trigger and
        // body pairs whose boxes come close, and only those get a closer look.
        for (auto& [ts, t] : colliders) {
            if (!ready(*t)) {
                dropProxy(t->proxy);
                continue;
            }
            if (t->proxy.handle && t->proxyPlacement == t->placements) continue;  // not moved
            btVector3 min, max;
            t->shape->getAabb(t->object->getWorldTransform(), min, max);
            keepProxy(t->proxy, true, ts, min, max);
            t->proxyPlacement = t->placements;
        }
        for (auto& [bs, b] : bodies) {
            btVector3 min, max;
            if (!ready(*b) || !boundsOf(*b, min, max)) {
                dropProxy(b->proxy);
                continue;
            }
            keepProxy(b->proxy, false, bs, min, max);
        }
        triggerBroadphase.calculateOverlappingPairs(&dispatcher);
        btBroadphasePairArray& pairsNear =
            triggerBroadphase.getOverlappingPairCache()->getOverlappingPairArray();
        for (int i = 0; i < pairsNear.size(); ++i) {
            const auto* a = static_cast<const ProxyOwner*>(pairsNear[i].m_pProxy0->m_clientObject);
            const auto* b = static_cast<const ProxyOwner*>(pairsNear[i].m_pProxy1->m_clientObject);
            if (a->trigger == b->trigger) continue;
            if (!a->trigger) std::swap(a, b);
            ColliderEntry* t = collider(a->serial);
            BodyEntry* body = this->body(b->serial);
            if (!t || !body) continue;
            // The broadphase keeps pairs a little longer than their boxes meet.
            if (!TestAabbAgainstAabb2(t->proxy.min, t->proxy.max, body->proxy.min, body->proxy.max)) continue;
            if (!isWithin(&t->collider->node(), &body->body->node()) && overlaps(*t, *body))
                out.emplace_back(a->serial, b->serial);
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

    /// The pair still stands and, for a stay, neither side waits for destruction.
    bool deliverable(const PairKey& key, Scene::BodyEvent event) const {
        auto it = pairs.find(key);
        return it != pairs.end() && (event != Scene::BodyEvent::Stay || !frozen(it->second));
    }

    /// Sends an event of a pair to the trigger's node, then to the body's, while the pair lasts:
    /// either side may end it, as the player's enter does when it takes a banknote. An enter
    /// reaches the body even if the trigger's side destroys its node, so the exit that comes
    /// when it goes has its enter.
    void deliver(const PairKey& key, Scene::BodyEvent event) {
        if (!deliverable(key, event)) return;
        const Pair pair = pairs.at(key);
        sendTo(pair.trigger, event, pair.body);
        if (!deliverable(key, event)) return;
        if (event == Scene::BodyEvent::Enter) pairs.at(key).bodyEntered = true;
        sendTo(pair.body, event, pair.trigger);
    }

    /// Ends the pairs at once, each with an exit to both sides.
    void endPairs(const std::vector<PairKey>& keys) {
        for (const PairKey& key : keys) {
            auto it = pairs.find(key);
            if (it == pairs.end()) continue;  // ended by an earlier exit's handler
            const Pair pair = it->second;
            pairs.erase(it);
            sendTo(pair.trigger, Scene::BodyEvent::Exit, pair.body);
            if (pair.bodyEntered) sendTo(pair.body, Scene::BodyEvent::Exit, pair.trigger);
        }
    }

    /// Enter (then stay) for new meetings, stay for lasting ones, exit for the ones that ended.
    void triggerEvents() {
        std::vector<PairKey>& now = meetingsNow;
        meetings(now);
        std::vector<PairKey>& keys = eventKeys;
        keys.assign(now.begin(), now.end());
        for (auto& [key, pair] : pairs) keys.push_back(key);
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        // Game code runs in every event; look everything up again after each one.
        for (const PairKey& key : keys) {
            auto it = pairs.find(key);
            if (std::binary_search(now.begin(), now.end(), key)) {
                if (it == pairs.end()) {
                    ColliderEntry* t = collider(key.first);
                    BodyEntry* b = body(key.second);
                    if (!t || !b || !ready(*t) || !ready(*b)) continue;
                    pairs.emplace(key, Pair{&t->collider->node(), &b->body->node()});
                    deliver(key, Scene::BodyEvent::Enter);
                }
                deliver(key, Scene::BodyEvent::Stay);
            } else if (it != pairs.end() && !frozen(it->second)) {
                endPairs({key});
            }
        }
    }

    void keepPreviousPoses() {
        for (auto& [serial, b] : bodies) {
            RigidBody& rb = *b->body;
            rb.previous_ = {rb.node().position(), rb.node().rotation()};
            rb.stepped_ = true;
        }
    }

    void step(double dt) {
        ++stepCount;
        keepPreviousPoses();
        reconcile();
        placeColliders();
        pushBodies();
        // No substeps: exactly one Bullet step of dt.
        dynamics.stepSimulation(static_cast<btScalar>(dt), 0);
        pullBodies();
        placeColliders();
        triggerEvents();
        forgetStaleTouches();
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
    t.field("shape", &Collider::shape)
        .field("center", &Collider::center)
        .field("size", &Collider::size)
        .field("radius", &Collider::radius)
        .field("height", &Collider::height)
        .field("isTrigger", &Collider::isTrigger);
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
    world_->colliders.emplace(c.serial_, std::move(entry));
    world_->collidersOn[&c.node()].push_back(c.serial_);
}

void Physics::add(RigidBody& b) {
    if (b.physics_) return;
    world_->rethinkCollidersOn(b.node());
    b.physics_ = this;
    b.serial_ = world_->nextSerial++;
    auto entry = std::make_unique<BodyEntry>();
    entry->body = &b;
    world_->bodies.emplace(b.serial_, std::move(entry));
    world_->bodiesOn[&b.node()].push_back(&b);
}

void Physics::remove(Collider& c) {
    World& w = *world_;
    if (ColliderEntry* e = w.collider(c.serial_)) {
        if (e->role == Role::BodyPart) w.dropBody(e->body);  // its compound holds this shape
        w.leaveWorld(*e);
        w.dropProxy(e->proxy);
        w.colliders.erase(c.serial_);
        auto on = w.collidersOn.find(&c.node());
        if (on != w.collidersOn.end()) {
            std::erase(on->second, c.serial_);
            if (on->second.empty()) w.collidersOn.erase(on);
        }
    }
    std::erase_if(w.pairs, [&](const auto& kv) { return kv.first.first == c.serial_; });
    c.physics_ = nullptr;
}

void Physics::remove(RigidBody& b) {
    World& w = *world_;
    w.rethinkCollidersOn(b.node());
    if (BodyEntry* e = w.body(b.serial_)) {
        w.dropBody(*e);
        w.dropProxy(e->proxy);
        w.bodies.erase(b.serial_);
        auto on = w.bodiesOn.find(&b.node());
        if (on != w.bodiesOn.end()) {
            std::erase(on->second, &b);
            if (on->second.empty()) w.bodiesOn.erase(on);
        }
    }
    std::erase_if(w.pairs, [&](const auto& kv) { return kv.first.second == b.serial_; });
    b.physics_ = nullptr;
}

void Physics::setLive(Collider& c, bool live) {
    World& w = *world_;
    ColliderEntry* e = w.collider(c.serial_);
    if (!e) return;
    e->live = live;
    e->basis.reset();  // its role goes now; the next step works it out again
    if (live) return;  // the next step puts it back and reports who is inside then
    // Decide which pairs end before anything moves: a body keeps its pairs where another of its
    // colliders still meets the trigger.
    std::vector<PairKey> ending;
    const BodyEntry* shaped = e->role == Role::BodyPart ? w.body(e->body) : nullptr;
    for (auto& [key, pair] : w.pairs) {
        if (key.first == c.serial_) {
            ending.push_back(key);
        } else if (shaped && key.second == e->body) {
            ColliderEntry* trigger = w.collider(key.first);
            if (!trigger || !trigger->shape || !w.overlaps(*trigger, *shaped)) ending.push_back(key);
        }
    }
    if (e->role == Role::BodyPart) w.dropBody(e->body);
    w.leaveWorld(*e);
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
    for (auto& [key, pair] : w.pairs)
        if (key.second == b.serial_) ending.push_back(key);
    w.endPairs(ending);
}

void Physics::step(double dt) {
    world_->step(dt);
}

}  // namespace host
