#pragma once
// The look of a node's own material.
#include "host/Component.h"
#include "host/Fields.h"
#include "host/Math.h"

namespace host {

/// A renderer with its own material instance: changing its main colour changes no other node's.
class Renderer : public Component {
public:
    /// Scene: main colour of the first material.
    Color color{1, 1, 1, 1};

    static void declare(TypeBuilder<Renderer>& t) { t.field("color", &Renderer::color); }
};

}  // namespace host
