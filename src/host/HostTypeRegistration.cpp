/*
 * Fills the shared component registry with one name-to-class pair per engine component, in a
 * single pass that keeps no state of its own.
 */
#include "host/HostTypeRegistration.h"

#include "host/devices/Animation.h"
#include "host/devices/Camera.h"
#include "host/devices/Hud.h"
#include "host/devices/Input.h"
#include "host/devices/Material.h"
#include "host/devices/Particles.h"
#include "host/devices/Shape.h"
#include "host/navigation/Navigation.h"
#include "host/physics/Physics.h"
#include "host/scene/FieldCodec.h"

namespace host {

void registerHostComponents() {
    // Held by reference so the additions land in the shared registry; a plain auto would ask for a
    // copy, and names added there would be lost on return.
    auto& types = ComponentTypes::all();
    // The name is a literal separate from the class, so renaming the C++ class leaves the
    // registered name unchanged.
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
    types.add<NavWalkable>("NavWalkable");
    types.add<NavObstacle>("NavObstacle");
    types.add<NavAgent>("NavAgent");
}

}  // namespace host
