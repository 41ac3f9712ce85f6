#pragma once
// HUD widgets: panels, labels, images, sliders and buttons, laid out in screen pixels.
#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/Math.h"
#include "host/scene/Component.h"
#include "host/scene/Fields.h"

namespace host {

// HUD elements. Their nodes sit under the HUD root; a node's position is in screen pixels
// (x from the left, y from the bottom) and its scale is the element's scale.

/// A rectangular HUD container (panel).
class UIRect : public Component {
public:
    /// Scene: size in pixels.
    vec2 size{0, 0};
    static void declare(TypeBuilder<UIRect>& t);
};

/// Lays its children out in a column, one `spacing` apart from the top down and centred on its own
/// node, so a list of rows is written once and stacked rather than placed by hand. Laid out at
/// creation, before any child's own onCreate.
class UIStack : public Component {
public:
    /// Scene: pixels from one child's position to the next one's.
    float spacing = 0;
    void onCreate() override;
    static void declare(TypeBuilder<UIStack>& t);
};

/// A text label.
class UIText : public Component {
public:
    /// Where the text stands against its node's position.
    enum class Align { Center, Left, Right };
    /// Scene: the text shown.
    std::string text;
    /// Scene: centred on the node's position, or starting (Left) or ending (Right) there, so a
    /// label that grows (a counter) grows away from what stands beside it.
    Align align = Align::Center;
    /// Scene: a rounded badge behind the text, as wide as the text measures; none while clear.
    Color backing{0, 0, 0, 0};
    static void declare(TypeBuilder<UIText>& t);
};

template <>
struct EnumNames<UIText::Align> {
    static constexpr std::array names{"Center", "Left", "Right"};
};

/// An image with a fill amount, kept within 0 to 1 (radial and bar fills).
class UIImage : public Component {
public:
    float fillAmount() const { return fillAmount_; }
    void setFillAmount(float f);
    static void declare(TypeBuilder<UIImage>& t) { t.field("fillAmount", &UIImage::fillAmount_); }

private:
    float fillAmount_ = 1;
};

/// A slider showing a value between its minimum and maximum.
class UISlider : public Component {
public:
    float minValue = 0;
    float maxValue = 1;
    float value() const { return value_; }
    void setValue(float v);
    static void declare(TypeBuilder<UISlider>& t);

private:
    float value_ = 0;
};

/// A button: click listeners run on click while it is interactable.
class UIButton : public Component {
public:
    /// Scene: whether clicks are taken.
    bool interactable = true;
    using Listener = std::function<void()>;
    /// Adds a listener; the returned id removes it.
    int addListener(Listener listener);
    void removeListener(int id);
    /// A click: every listener, in the order added, when interactable and active.
    void click();
    static void declare(TypeBuilder<UIButton>& t) { t.field("interactable", &UIButton::interactable); }

private:
    std::vector<std::pair<int, Listener>> listeners_;
    int nextId_ = 0;
};

}  // namespace host
