#pragma once
// What a node looks like in the window: one low-poly solid, sized in the node's own space.
#include <array>

#include "host/Math.h"
#include "host/scene/Component.h"
#include "host/scene/Fields.h"

namespace host {

/// A solid drawn at its node, lit by the sun; the window draws every shape of an active node.
class Shape : public Component {
public:
    /// The solids the renderer builds; each fills a unit box scaled by `size`.
    enum class Kind { Box, Cylinder, Sphere, Capsule, Disc, Cone };
    /// The limb a character's shape stands for, so the character's animation can move it.
    enum class Part {
        None,
        Torso,
        Head,
        ArmLeft,
        ArmRight,
        LegLeft,
        LegRight,
        Prop,
        Mover,
        DoorLeft,
        DoorRight
    };

    /// Scene: the solid.
    Kind kind = Kind::Box;
    /// Scene: extent along the node's X, Y and Z (a cylinder's or disc's diameter is X and Z).
    vec3 size{1, 1, 1};
    /// Scene: centre of the solid in the node's space.
    vec3 center{0, 0, 0};
    /// Scene: tint, multiplied by the node's own material colour when the node has a renderer.
    Color color{1, 1, 1, 1};
    /// Scene: the limb this shape animates as.
    Part part = Part::None;
    /// Scene: a soft round shadow on the floor under this shape (characters).
    bool shadow = false;
    /// What the surface shows beside its colour, laid out in world units so neighbouring solids
    /// line up: Tiles, 2-unit squares in a few tones with grout lines; Boards, planks half a unit
    /// wide along X with staggered joints; Banded, a wall's dark skirting at the foot and a band of
    /// deeper colour at waist height.
    enum class Pattern { Plain, Tiles, Boards, Banded };
    /// Scene: the surface's pattern.
    Pattern pattern = Pattern::Plain;

    static void declare(TypeBuilder<Shape>& t);
};

template <>
struct EnumNames<Shape::Kind> {
    static constexpr std::array names{"Box", "Cylinder", "Sphere", "Capsule", "Disc", "Cone"};
};

template <>
struct EnumNames<Shape::Pattern> {
    static constexpr std::array names{"Plain", "Tiles", "Boards", "Banded"};
};

template <>
struct EnumNames<Shape::Part> {
    static constexpr std::array names{"None",     "Torso", "Head",  "ArmLeft",  "ArmRight", "LegLeft",
                                      "LegRight", "Prop",  "Mover", "DoorLeft", "DoorRight"};
};

}  // namespace host
