/*
 * Pairs the engine's component classes with the text names they are registered under, adding them
 * one after another to the process-wide registry.
 */
#include "host/HostTypes.h"

#include "host/Animation.h"
#include "host/Camera.h"
#include "host/FieldCodec.h"
#include "host/Hud.h"
#include "host/Input.h"
#include "host/Material.h"
#include "host/Navigation.h"
#include "host/Particles.h"
#include "host/Physics.h"
#include "host/Shape.h"

namespace host {

void registerHostComponents() {
    auto& types = ComponentTypes::all();
    types.add<Animator>("Animator");
    types.add<SkinnedMesh>("SkinnedMesh");
    types.add<Renderer>("Renderer");
    types.add<Shape>("Shape");
    types.add<ParticleEffect>("ParticleEffect");
    types.add<UIRect>("UIRect");
    types.add<UIStack>("UIStack");
    types.add<UIText>("UIText");
    types.add<UIImage>("UIImage");
    types.add<UISlider>("UISlider");
    types.add<UIButton>("UIButton");
    types.add<Camera>("Camera");
    types.add<FramingBody>("FramingBody");
    types.add<VirtualCamera>("VirtualCamera");
    types.add<CameraConfiner>("CameraConfiner");
    types.add<Joystick>("Joystick");
    types.add<RigidBody>("RigidBody");
    types.add<Collider>("Collider");
    // The navmesh bake takes nodes with an enabled NavWalkable as floor and cuts out those with an
    // enabled NavObstacle. Either marker works without a Box collider: the node then counts as a
    // unit box, scaled by its world matrix.
    types.add<NavWalkable>("NavWalkable");
    types.add<NavObstacle>("NavObstacle");
    types.add<NavAgent>("NavAgent");
}

}  // namespace host
