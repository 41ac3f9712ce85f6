#pragma once
// The way to money while the guidance points at something the wallet cannot pay for yet: a line
// by the station's price label, "Earn 30$ to buy", until the wallet covers what is left.
#include <string>

#include "host/Math.h"
#include "host/scene/Component.h"
#include "host/scene/Fields.h"
#include "host/scene/Object.h"

namespace host {
class UIText;
}  // namespace host

class EarnHint : public host::Component {
public:
    /// Scene: the world label on this node that carries the line.
    host::Ref<host::UIText> label;

    /// How far from the arrow's place a station's price zone counts as what it points at, world units.
    static constexpr float kReach = 2.5f;
    /// Where the line stands from the price label: away from the camera, so it reads just above the
    /// price, clear of the arrow, which stands over the goal below the price.
    static inline const host::vec3 kFromPrice{0, 0.3f, 1.0f};

    /// "Earn 30$ to buy".
    static std::string Line(int remaining);
    /// Shows the line under the pointed-at station's price while that price is more than the wallet.
    void onFrame(float dt) override;

    static void declare(host::TypeBuilder<EarnHint>& t);
};
