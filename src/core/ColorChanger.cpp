/*
 * Paints a node's renderer in a randomly drawn colour at its start, unless the component was
 * disabled first.
 */
#include "core/ColorChanger.h"

#include "host/Host.h"
#include "host/devices/Material.h"
#include "host/scene/FieldCodec.h"

void ColorChanger::onBegin() {
    ChangeColor();
}

void ColorChanger::ChangeColor() {
    // The draw below needs at least one colour to index.
    if (colors.empty()) {
        host().log().warning("ColorChanger: no colours to choose from on " + node().path());
        return;
    }
    auto* renderer = getComponent<host::Renderer>();
    if (!renderer) {
        host().log().warning("ColorChanger: no Renderer on " + node().path());
        return;
    }
    renderer->color = colors[static_cast<size_t>(host().random().range(static_cast<int>(colors.size())))];
}

void ColorChanger::declare(host::TypeBuilder<ColorChanger>& t) {
    t.field("colors", &ColorChanger::colors);
}

// Must be called before onBegin, whose random colour would otherwise replace the paint.
void ColorChanger::KeepPaint(host::SceneNode& plate) {
    if (auto* changer = plate.getComponent<ColorChanger>()) changer->setEnabled(false);
}
