#include "host/Physics.h"

#include "host/Host.h"

namespace host {

struct Physics::World {};

void RigidBody::declare(TypeBuilder<RigidBody>& t) {
    t.field("isKinematic", &RigidBody::isKinematic)
        .field("freezeRotation", &RigidBody::freezeRotation)
        .field("mass", &RigidBody::mass)
        .field("useGravity", &RigidBody::useGravity);
}

void Collider::declare(TypeBuilder<Collider>& t) {
    t.field("shape", &Collider::shape)
        .field("center", &Collider::center)
        .field("size", &Collider::size)
        .field("radius", &Collider::radius)
        .field("height", &Collider::height)
        .field("isTrigger", &Collider::isTrigger);
}

void Collider::onEnabled() {}
void Collider::onDisabled() {}

Physics::Physics(Host& host) : host_(host), world_(std::make_unique<World>()) {}
Physics::~Physics() = default;
void Physics::step(double) {}

}  // namespace host
