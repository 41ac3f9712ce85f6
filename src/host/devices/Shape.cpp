/*
 * Binds scene field names to a shape's members, so its solid, placement, look and animated part
 * can come from data.
 */
#include "host/devices/Shape.h"

#include "host/scene/FieldCodec.h"

namespace host {

void Shape::declare(TypeBuilder<Shape>& t) {
    t.field("kind", &Shape::kind)
        .field("size", &Shape::size)
        .field("center", &Shape::center)
        .field("color", &Shape::color)
        .field("part", &Shape::part)
        .field("shadow", &Shape::shadow)
        .field("pattern", &Shape::pattern);
}

}  // namespace host
