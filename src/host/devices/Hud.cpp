/*
 * Keeps fill and slider values in range, spaces a stack's children and runs button listeners. The
 * declare functions bind field names to the members themselves, not to the clamping setters.
 */
#include "host/devices/Hud.h"

#include <algorithm>

#include "host/scene/FieldCodec.h"
#include "host/scene/SceneNode.h"

namespace host {

void UIStack::onCreate() {
    const size_t count = node().childCount();
    // The zero test keeps the unsigned count - 1 from wrapping. Three children with spacing 10
    // give top 10, so rows at 10, 0 and -10.
    const float top = spacing * static_cast<float>(count > 0 ? count - 1 : 0) / 2;
    for (size_t i = 0; i < count; ++i) {
        SceneNode& row = *node().child(i);
        const vec3 at = row.localPosition();
        row.setLocalPosition(vec3(at.x, top - spacing * static_cast<float>(i), at.z));
    }
}

void UIStack::declare(TypeBuilder<UIStack>& t) {
    t.field("spacing", &UIStack::spacing);
}

void UIRect::declare(TypeBuilder<UIRect>& t) {
    // A 2D size is written as [width, height].
    t.field("size", &UIRect::size);
}

void UIText::declare(TypeBuilder<UIText>& t) {
    t.field("text", &UIText::text).field("align", &UIText::align).field("backing", &UIText::backing);
}

void UIImage::setFillAmount(float f) {
    fillAmount_ = std::clamp(f, 0.0f, 1.0f);
}

void UISlider::setValue(float v) {
    // Ordering the bounds first meets clamp's precondition when minValue exceeds maxValue: with 10
    // and 0, setting 12 stores 10.
    value_ = std::clamp(v, std::min(minValue, maxValue), std::max(minValue, maxValue));
}

void UISlider::declare(TypeBuilder<UISlider>& t) {
    t.field("minValue", &UISlider::minValue)
        .field("maxValue", &UISlider::maxValue)
        .field("value", &UISlider::value_);
}

int UIButton::addListener(Listener listener) {
    listeners_.emplace_back(nextId_, std::move(listener));
    // Ids only count up, so an old id can't remove a later listener.
    return nextId_++;
}

void UIButton::removeListener(int id) {
    std::erase_if(listeners_, [id](auto& l) { return l.first == id; });
}

void UIButton::click() {
    if (!interactable || !isActiveAndEnabled()) return;
    auto listeners = listeners_;  // a listener may remove listeners
    // A listener removed by an earlier one still runs in this click.
    for (auto& l : listeners) l.second();
}

}  // namespace host
