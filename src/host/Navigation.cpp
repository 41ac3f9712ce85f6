#include "host/Navigation.h"

#include "host/Host.h"

namespace host {

struct Navigation::Mesh {};

void NavAgent::declare(TypeBuilder<NavAgent>& t) {
    t.field("speed", &NavAgent::speed)
        .field("radius", &NavAgent::radius)
        .field("height", &NavAgent::height)
        .field("acceleration", &NavAgent::acceleration);
}

void NavAgent::setDestination(vec3 destination) { destination_ = destination; }
void NavAgent::onEnabled() {}
void NavAgent::onDisabled() {}

Navigation::Navigation(Host& host) : host_(host), mesh_(std::make_unique<Mesh>()) {}
Navigation::~Navigation() = default;
void Navigation::bake() {}
void Navigation::update(float) {}
vec3 Navigation::nearestPoint(vec3 position, float) const { return position; }

}  // namespace host
