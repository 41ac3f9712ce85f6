#pragma once
// The look of a node's own material.
#include <array>

#include "host/Math.h"
#include "host/scene/Component.h"
#include "host/scene/Fields.h"

namespace host {

/// A renderer with its own material instance: changing its main colour changes no other node's.
class Renderer : public Component {
public:
    /// How the window layers a node and everything under it.
    enum class Layer { World, Overlay, Kept };
    /// Scene: main colour of the first material.
    Color color{1, 1, 1, 1};
    /// Scene: World, drawn in the gym; Overlay, drawn over the world labels and the gym (a pointer
    /// that must not be lost behind them); Kept, never covered by an overlay (the avatar).
    Layer layer = Layer::World;
    /// Scene: hidden during play, the node's own shapes sink into the floor for a moment instead of
    /// vanishing between two frames (a divider that opens the way).
    bool sinksWhenHidden = false;

    static void declare(TypeBuilder<Renderer>& t) {
        t.field("color", &Renderer::color)
            .field("layer", &Renderer::layer)
            .field("sinksWhenHidden", &Renderer::sinksWhenHidden);
    }
};

template <>
struct EnumNames<Renderer::Layer> {
    static constexpr std::array names{"World", "Overlay", "Kept"};
};

}  // namespace host
