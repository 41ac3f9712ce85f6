#pragma once
// Gives its object a random colour from a list when it starts (the weight plates, among others).
#include <vector>

#include "host/Math.h"
#include "host/scene/Component.h"
#include "host/scene/Fields.h"

class ColorChanger : public host::Component {
public:
    /// Scene: the candidate colours; an empty list leaves the object's colour as it is.
    std::vector<host::Color> colors;

    void onBegin() override;
    /// Draws one of `colors` and gives it to this node's own material.
    void ChangeColor();
    /// Keeps the colour a carrier painted `plate` with: its ColorChanger, if it has one, is
    /// switched off before it begins.
    static void KeepPaint(host::SceneNode& plate);

    static void declare(host::TypeBuilder<ColorChanger>& t);
};
