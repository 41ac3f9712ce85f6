// The placing of colliders: what each collider is in the world (a static collider, a trigger, a
// part of the body on its node, or nothing), its shape, where it stands, and the bodies built
// from the parts.
//
// Needs: the colliders' scene fields, their nodes' world poses and scales, and which bodies are
// filed on each node; it builds and drops bodies through the glue (Physics.cpp) and keeps the
// trigger broadphase's boxes (PhysicsTriggers.cpp).
//
// Algorithm: nothing is looked at unless it changed. A setter, a collider or body going in or
// out of play, or a node's scale changing queues the collider to be worked out again
// (`reconcile`): its role and shape in world units follow, a new shape only when the size
// differs beyond a rounding wobble, and a body whose parts differ from what it was built from is
// built anew, in serial order. A node that only moved queues its colliders to be placed
// (`placeColliders`): each is put at its node's pose, and the bodies whose parts moved take their
// box in the trigger broadphase again.
//
// Data: the queues toRethink, toRebuild, toPlace and toRebox on the world, each entry at most
// once (its queued flag), emptied by the step that works them off.
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "host/physics/Physics.h"
#include "host/physics/PhysicsWorld.h"
#include "host/scene/SceneNode.h"

namespace host {

using namespace physics_detail;

namespace {

/// Thinnest half extent or radius a shape keeps, metres: a flat or zero-sized collider still has
/// a little volume for bodies to meet, and Bullet never sees a degenerate shape.
constexpr float kMinExtent = 1e-3f;

/// The node's world scale along its own axes.
vec3 worldScale(const SceneNode& node) {
    const glm::mat4 m = node.worldMatrix();
    return {glm::length(vec3(m[0])), glm::length(vec3(m[1])), glm::length(vec3(m[2]))};
}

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

}  // namespace

void Physics::World::rethink(ColliderEntry& e) {
    if (e.queuedToRethink) return;
    e.queuedToRethink = true;
    toRethink.push_back(&e);
}

void Physics::World::queueRebuild(BodyEntry& b) {
    if (b.queuedToRebuild) return;
    b.queuedToRebuild = true;
    toRebuild.push_back(&b);
}

void Physics::World::queueRebox(BodyEntry& b) {
    if (b.queuedForBox) return;
    b.queuedForBox = true;
    toRebox.push_back(&b);
}

void Physics::World::rethinkCollidersOn(const SceneNode& node) {
    if (!node.physicsColliders_) return;
    for (ColliderEntry* e : node.physicsColliders_->entries) rethink(*e);
}

Physics::World::Placement Physics::World::placementOf(const ColliderEntry& e) {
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

void Physics::World::apply(ColliderEntry& e, const Placement& p) {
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

RigidBody* Physics::World::bodyOn(const SceneNode& node) const {
    auto it = bodiesOn.find(&node);
    return it == bodiesOn.end() ? nullptr : it->second.front();
}

void Physics::World::rebuildBodies() {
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

void Physics::World::reconcile() {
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

void Physics::World::place(ColliderEntry& e) {
    const SceneNode& node = e.collider->node();
    if (e.placed && e.placedVersion == node.worldVersion() && e.placedOffset == e.offset) return;
    // A node that moved without turning (a character walking straight on) keeps the basis.
    const quat rotation = node.rotation();
    btTransform t = e.placed && rotation == e.placedRotation
                        ? btTransform(e.object->getWorldTransform().getBasis(), toBt(node.position()))
                        : btTransform(toBt(rotation), toBt(node.position()));
    t.setOrigin(t(toBt(e.offset)));
    e.object->setWorldTransform(t);
    e.placedRotation = rotation;
    // A character's capsule is placed at every step it walks: its box is worked out inline.
    if (e.key.kind == Collider::Shape::Capsule)
        static_cast<const btCapsuleShape&>(*e.shape).btCapsuleShape::getAabb(t, e.boxMin, e.boxMax);
    else
        e.shape->getAabb(t, e.boxMin, e.boxMax);
    if (e.inWorld) dynamics.updateSingleAabb(e.object.get());
    e.placed = true;
    e.placedVersion = node.worldVersion();
    e.placedOffset = e.offset;
    if (e.role == Role::Trigger) {
        keepProxy(e.proxy, &e, nullptr, e.boxMin, e.boxMax);
    } else if (e.role == Role::BodyPart && e.shapes) {
        // A body of this one collider (a character) takes its box now, while it is at hand.
        BodyEntry& b = *e.shapes;
        if (b.parts.size() == 1 && b.parts.front().entry == &e && e.live && b.live && b.rigid)
            keepProxy(b.proxy, nullptr, &b, e.boxMin, e.boxMax);
        else
            queueRebox(b);
    }
}

void Physics::World::placeColliders() {
    takeMoves();
    // The entries, their components and their objects lie all over the heap: each is asked for a
    // few colliders ahead of its turn.
    constexpr size_t kAhead = 8;
    const size_t count = toPlace.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + kAhead < count) __builtin_prefetch(toPlace[i + kAhead]);
        if (i + kAhead / 2 < count) {
            const ColliderEntry* ahead = toPlace[i + kAhead / 2];
            __builtin_prefetch(ahead->collider);
            __builtin_prefetch(ahead->object.get());
        }
        ColliderEntry* e = toPlace[i];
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

bool Physics::World::boundsOf(const BodyEntry& b, btVector3& min, btVector3& max) {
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

void Physics::World::reboxBodies() {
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

void Physics::World::queueToPlace(ColliderEntry& e) {
    if (e.queuedToPlace) return;
    e.queuedToPlace = true;
    toPlace.push_back(&e);
}

void Physics::World::takeMoves() {
    constexpr size_t kAhead = 8;
    const size_t count = movedNodes.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + kAhead < count) __builtin_prefetch(movedNodes[i + kAhead]);
        if (i + kAhead / 2 < count) __builtin_prefetch(movedNodes[i + kAhead / 2]->physicsColliders_);
        SceneNode* node = movedNodes[i];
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

}  // namespace host
