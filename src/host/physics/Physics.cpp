// The components and the Bullet glue: RigidBody and Collider, the filing of both, and one step.
//
// Needs: Bullet's discrete dynamics world (with the grid broadphase for its own pairs), the
// scene's nodes (their world poses and the notices that they moved) and the scene's body events.
//
// One step (World::step): keep every body's pose from before it and hand the built bodies to
// Bullet; bring the roles, shapes and bodies of whatever changed in line with the scene
// (PhysicsColliders.cpp); place the colliders that moved; one Bullet step with no substeps; pull
// the dynamic bodies' poses back into their nodes; place again; send the trigger events
// (PhysicsTriggers.cpp). Game code runs only in those events, so nothing it does is half seen.
//
// Data: an entry per body and per collider (PhysicsWorld.h), by serial; a body's Bullet object is
// a compound of its solid colliders' shapes (or, for one collider at the centre of a body that
// never turns, that collider's shape), built anew whenever its parts or settings change.
#include "host/physics/Physics.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <vector>

#include "host/Host.h"
#include "host/physics/CompoundShape.h"
#include "host/physics/PhysicsWorld.h"
#include "host/scene/FieldCodec.h"
#include "host/scene/Scene.h"
#include "host/scene/SceneNode.h"

namespace host {

using namespace physics_detail;

namespace {

/// Friction of bodies that are not characters (and of static colliders, Bullet's default). The
/// contact friction is the product of both sides, so a character glides along floors and walls.
constexpr float kDefaultFriction = 0.5f;
/// A dynamic body's mass when the scene gives none that makes sense, kilograms.
constexpr float kFallbackMass = 1;
/// The most awake bodies a step puts in the world's order itself.
constexpr size_t kFewAwake = 32;

vec3 fromBt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
quat fromBt(const btQuaternion& q) {
    return quat(q.w(), q.x(), q.y(), q.z());
}

}  // namespace

// --- The world ---------------------------------------------------------------------------------

// --- Bullet's step -----------------------------------------------------------------------------

bool DynamicsWorld::alone() const {
    return solo && m_constraints.size() == 0 && solo->getActivationState() == DISABLE_DEACTIVATION &&
           !getDispatchInfo().m_deterministicOverlappingPairs && !m_applySpeculativeContactRestitution;
}

void DynamicsWorld::updateAabbs() {
    if (!awake || m_forceUpdateAllAabbs) {
        btDiscreteDynamicsWorld::updateAabbs();
        return;
    }
    for (btCollisionObject* object : *awake) updateSingleAabb(object);
}

void DynamicsWorld::createPredictiveContacts(btScalar dt) {
    releasePredictiveContacts();
    bool continuous = false;
    if (alone()) {
        solo->setHitFraction(1);
        continuous = solo->getCcdSquareMotionThreshold() != 0;
    } else {
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            m_nonStaticRigidBodies[i]->setHitFraction(1);
            continuous = continuous || m_nonStaticRigidBodies[i]->getCcdSquareMotionThreshold() != 0;
        }
    }
    if (continuous) btDiscreteDynamicsWorld::createPredictiveContacts(dt);
}

void DynamicsWorld::predictUnconstraintMotion(btScalar dt) {
    if (!alone()) {
        btDiscreteDynamicsWorld::predictUnconstraintMotion(dt);
        return;
    }
    // Bodies here are built without damping, which scales the velocities by one: Bullet's two
    // powers for it leave them as they are.
    if (solo->getLinearDamping() != 0 || solo->getAngularDamping() != 0) solo->applyDamping(dt);
    solo->predictIntegratedTransform(dt, solo->getInterpolationWorldTransform());
}

void DynamicsWorld::calculateSimulationIslands() {
    // The body is an island of its own: nothing merges with it, and it never sleeps.
    if (!alone()) btDiscreteDynamicsWorld::calculateSimulationIslands();
}

void DynamicsWorld::solveConstraints(btContactSolverInfo& info) {
    if (!alone()) {
        btDiscreteDynamicsWorld::solveConstraints(info);
        return;
    }
    // The island's contacts as Bullet gathers them: every manifold (each has the body on one
    // side) that is awake on either side and asks for a response, in the dispatcher's order, then
    // put in the order Bullet's sort by island leaves them in when every key is the same.
    soloManifolds_.resize(0);
    btPersistentManifold** all = m_dispatcher1->getInternalManifoldPointer();
    for (int i = 0; i < m_dispatcher1->getNumManifolds(); ++i) {
        const btCollisionObject* a = all[i]->getBody0();
        const btCollisionObject* b = all[i]->getBody1();
        if ((a->getActivationState() != ISLAND_SLEEPING || b->getActivationState() != ISLAND_SLEEPING) &&
            m_dispatcher1->needsResponse(a, b))
            soloManifolds_.push_back(all[i]);
    }
    struct SameIsland {
        bool operator()(const btPersistentManifold*, const btPersistentManifold*) const { return false; }
    };
    soloManifolds_.quickSort(SameIsland{});
    btCollisionObject* bodies[] = {solo};
    m_constraintSolver->prepareSolve(getNumCollisionObjects(), m_dispatcher1->getNumManifolds());
    m_constraintSolver->solveGroup(bodies, 1, soloManifolds_.size() ? &soloManifolds_[0] : nullptr,
                                   soloManifolds_.size(), nullptr, 0, info, m_debugDrawer, m_dispatcher1);
    m_constraintSolver->allSolved(info, m_debugDrawer);
}

void DynamicsWorld::integrateTransforms(btScalar dt) {
    if (!alone()) {
        btDiscreteDynamicsWorld::integrateTransforms(dt);
        return;
    }
    integrateTransformsInternal(&solo, 1, dt);
}

// --- The world ---------------------------------------------------------------------------------

Physics::World::World(Host& h) : host(h) {
    useCapsuleBoxContacts(dispatcher);
    dynamics.setGravity(btVector3(0, kGravity, 0));
    // Static colliders rest (their boxes are updated when they are placed); bodies never do.
    dynamics.setForceUpdateAllAabbs(false);
}

Physics::World::~World() {
    // Bullet objects leave the world before they go; components still filed forget us.
    for (auto& [serial, c] : colliders) dropProxy(c->proxy);
    for (const BodySlot& slot : bodyList) dropProxy(slot.entry->proxy);
    for (const BodySlot& slot : bodyList) {
        BodyEntry* b = slot.entry;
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

ColliderEntry* Physics::World::collider(uint64_t serial) {
    auto it = colliders.find(serial);
    return it == colliders.end() ? nullptr : it->second.get();
}

BodyEntry* Physics::World::body(uint64_t serial) {
    auto it = bodies.find(serial);
    return it == bodies.end() ? nullptr : it->second.get();
}

void Physics::World::leaveWorld(ColliderEntry& c) {
    if (!c.inWorld) return;
    dynamics.removeCollisionObject(c.object.get());
    c.inWorld = false;
}

void Physics::World::dropBody(BodyEntry& b) {
    if (b.rigid) dynamics.removeRigidBody(b.rigid.get());
    b.rigid.reset();
    b.compound.reset();
    b.parts.clear();
    queueRebuild(b);
    queueRebox(b);
}

void Physics::World::dropBody(uint64_t serial) {
    if (BodyEntry* b = body(serial)) dropBody(*b);
}

bool Physics::World::settingsChanged(const BodyEntry& b) {
    const RigidBody& rb = *b.body;
    const float mass = rb.mass > 0 ? rb.mass : kFallbackMass;
    return b.rigid && (rb.isKinematic != b.kinematic || rb.freezeRotation != b.freezeRotation ||
                       (!rb.isKinematic && mass != b.mass));
}

void Physics::World::build(BodyEntry& b, const std::vector<Part>& parts) {
    const RigidBody& rb = *b.body;
    b.parts = parts;
    b.kinematic = rb.isKinematic;
    b.freezeRotation = rb.freezeRotation;
    b.mass = b.kinematic ? 0 : (rb.mass > 0 ? rb.mass : kFallbackMass);
    // A body that never turns, made of one collider at its node's centre (the avatar), is that
    // collider's shape: Bullet meets it without going through a compound's children.
    const bool turns = !b.kinematic && !b.freezeRotation;
    btCollisionShape* shape = nullptr;
    if (parts.size() == 1 && parts[0].offset == vec3(0) && !turns) {
        shape = parts[0].entry->shape.get();
    } else {
        b.compound = std::make_unique<CompoundShape>(false, static_cast<int>(parts.size()));
        for (const Part& part : parts)
            b.compound->addChildShape(btTransform(btQuaternion::getIdentity(), toBt(part.offset)),
                                      part.entry->shape.get());
        shape = b.compound.get();
    }
    btVector3 inertia(0, 0, 0);  // zero inertia: nothing turns a body with frozen rotation
    if (turns) b.compound->calculateLocalInertia(b.mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(b.mass, nullptr, shape, inertia);
    info.m_startWorldTransform = poseOf(rb.node());
    info.m_friction = b.freezeRotation ? 0 : kDefaultFriction;
    info.m_restitution = 0;
    b.rigid = std::make_unique<btRigidBody>(info);
    if (b.kinematic)
        b.rigid->setCollisionFlags(b.rigid->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    b.rigid->setFlags(b.rigid->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    // With no inertia there is no gyroscopic force to work out at every step.
    if (!turns) b.rigid->setFlags(b.rigid->getFlags() & ~BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY);
    // Bodies never fall asleep by Bullet's rule: game code sets velocities and poses behind
    // Bullet's back. A kinematic one rests while its node stands still (pushKinematic).
    b.rigid->setActivationState(DISABLE_DEACTIVATION);
    dynamics.addRigidBody(b.rigid.get());
    b.lastPosition = rb.node().position();
    b.lastRotation = rb.node().rotation();
    b.stoodStill = false;
    b.resting = false;
    builtNow.push_back(&b);
    queueRebox(b);
}

void Physics::World::push(BodyEntry& b, double dt) {
    pushedNow.push_back(&b);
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

void Physics::World::pushKinematic(BodyEntry& b, const RigidBody::Pose& pose, double dt) {
    const bool resting = b.resting;
    if (pose.position == b.lastPosition && pose.rotation == b.lastRotation) {
        const bool stoodStillBefore = b.stoodStill;
        b.stoodStill = true;
        if (resting) return;
        if (stoodStillBefore) {
            b.rigid->forceActivationState(ISLAND_SLEEPING);
            b.resting = true;
            return;
        }
    } else {
        // Bullet's pose of a kinematic body is only ever the one handed to it: a body that kept
        // its rotation keeps its basis, and only its origin moves.
        const bool turned = pose.rotation != b.lastRotation;
        b.lastPosition = pose.position;
        b.lastRotation = pose.rotation;
        b.stoodStill = false;
        if (resting) b.rigid->forceActivationState(DISABLE_DEACTIVATION);
        b.resting = false;
        if (turned)
            b.rigid->setWorldTransform(btTransform(toBt(pose.rotation), toBt(pose.position)));
        else
            b.rigid->setWorldTransform(
                btTransform(b.rigid->getWorldTransform().getBasis(), toBt(pose.position)));
    }
    saveKinematicMotion(*b.rigid, static_cast<btScalar>(dt));
}

void Physics::World::saveKinematicMotion(btRigidBody& rigid, btScalar dt) {
    // Bullet's own saveKinematicState works out the turn from the two poses' matrices even when
    // the body did not turn (a character walking straight on, or standing): the dearest part of
    // the step for a crowd. A body that kept its rotation moved without turning.
    const btTransform& from = rigid.getInterpolationWorldTransform();
    const btTransform& to = rigid.getWorldTransform();
    if (dt == 0 || !(from.getBasis() == to.getBasis())) {
        rigid.saveKinematicState(dt);
        return;
    }
    const btVector3 velocity = (to.getOrigin() - from.getOrigin()) / dt;
    const btVector3 still(0, 0, 0);
    rigid.setLinearVelocity(velocity);
    rigid.setAngularVelocity(still);
    rigid.setInterpolationLinearVelocity(velocity);
    rigid.setInterpolationAngularVelocity(still);
    rigid.setInterpolationWorldTransform(to);
}

void Physics::World::pullBodies() {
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

void Physics::World::keepAndPushBodies(double dt) {
    dynamicNow.clear();
    builtNow.clear();
    pushedNow.clear();
    // A thousand customers' components, nodes and entries lie all over the heap: each is asked
    // for a few bodies ahead of its turn.
    constexpr size_t kAhead = 8;
    const size_t count = bodyList.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + kAhead < count) {
            const BodySlot& ahead = bodyList[i + kAhead];
            __builtin_prefetch(ahead.entry);
            __builtin_prefetch(ahead.body);
            __builtin_prefetch(ahead.node);
        }
        BodyEntry* b = bodyList[i].entry;
        RigidBody& rb = *bodyList[i].body;
        // A node that has not moved since the last step still has the pose kept then.
        const SceneNode& node = *bodyList[i].node;
        const bool moved = !rb.stepped_ || node.worldVersion() != b->keptVersion;
        if (moved) {
            rb.previous_ = {node.position(), node.rotation()};
            b->keptVersion = node.worldVersion();
        }
        rb.stepped_ = true;
        if (settingsChanged(*b)) queueRebuild(*b);
        // A resting kinematic body whose node stood still stays as it is.
        if (b->rigid && (moved || !b->kinematic || !b->resting)) push(*b, dt);
    }
}

void Physics::World::step(double dt) {
    ++stepCount;
    keepAndPushBodies(dt);
    reconcile();
    for (BodyEntry* b : builtNow)
        if (b->rigid) push(*b, dt);
    placeColliders();
    dynamics.solo = nullptr;
    for (const BodyEntry* b : dynamicNow) {
        if (!b->rigid || b->kinematic || b->rigid.get() == dynamics.solo) continue;
        if (dynamics.solo) {  // a second one
            dynamics.solo = nullptr;
            break;
        }
        dynamics.solo = b->rigid.get();
    }
    // The awake bodies in the world's order, each once. Put in order as they come, which is cheap
    // for the few of a late game; a crowd on the move is left to Bullet's look at every object.
    awakeNow.clear();
    bool few = true;
    for (const BodyEntry* b : pushedNow) {
        btCollisionObject* object = b->rigid.get();
        if (!object || !object->isActive()) continue;
        if (awakeNow.size() == kFewAwake) {
            few = false;
            break;
        }
        auto at = awakeNow.end();
        while (at != awakeNow.begin() && (*(at - 1))->getWorldArrayIndex() > object->getWorldArrayIndex())
            --at;
        if (at == awakeNow.begin() || *(at - 1) != object) awakeNow.insert(at, object);
    }
    dynamics.awake = few ? &awakeNow : nullptr;
    // No substeps: exactly one Bullet step of dt.
    dynamics.stepSimulation(static_cast<btScalar>(dt), 0);
    dynamics.awake = nullptr;
    pullBodies();
    placeColliders();
    triggerEvents();
}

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
    world_->bodyList.push_back({entry.get(), &b, &b.node()});  // serials only grow: the list stays in order
    world_->bodies.emplace(b.serial_, std::move(entry));
    world_->bodiesOn[&b.node()].push_back(&b);
}

void Physics::remove(Collider& c) {
    World& w = *world_;
    if (ColliderEntry* e = w.collider(c.serial_)) {
        if (e->role == Role::BodyPart) w.dropBody(e->body);  // its Bullet body holds this shape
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
        std::erase_if(w.bodyList, [e](const World::BodySlot& slot) { return slot.entry == e; });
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

void Physics::validate(std::vector<std::string>& problems) const {
    const World& w = *world_;
    w.broadphase.validate(problems);
    w.triggerBroadphase.validate(problems);
    if (w.pairsByBody.size() != w.pairs.size())
        problems.push_back("trigger pairs: " + std::to_string(w.pairs.size()) + " pairs, " +
                           std::to_string(w.pairsByBody.size()) + " by body");
    for (const auto& [key, pair] : w.pairs) {
        const std::string name =
            "trigger pair (" + std::to_string(key.first) + ", " + std::to_string(key.second) + ")";
        if (!w.pairsByBody.count({key.second, key.first}))
            problems.push_back(name + " is not kept by its body");
        const auto trigger = w.colliders.find(key.first);
        if (trigger == w.colliders.end() || trigger->second->role != World::Role::Trigger)
            problems.push_back(name + " has no trigger filed");
        if (!w.bodies.count(key.second)) problems.push_back(name + " has no body filed");
    }
}

}  // namespace host
