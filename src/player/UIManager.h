#pragma once
// The HUD: the cash counter, the cash icons that fly into it from wherever money was made, and the
// upgrade menu's panel.
#include "host/Math.h"
#include "host/devices/Hud.h"
#include "host/scene/Component.h"
#include "host/scene/Fields.h"
#include "host/scene/Object.h"
#include "host/scene/SceneNode.h"

class UIManager : public host::Component {
public:
    /// The HUD of the scene; empty before it is created and once it is destroyed.
    static inline host::Ref<UIManager> instance;

    /// Seconds a cash icon flies to the counter.
    static constexpr double kFlightSeconds = 0.5;
    /// Scale the counter icon jumps to when an icon lands, and the seconds it takes to settle.
    static constexpr float kPulseScale = 1.2f;
    static constexpr double kPulseSeconds = 0.5;
    /// Volume of the money clip.
    static constexpr float kMoneyVolume = 1;

    /// Scene: the counter's icon; where flying icons land, and what pulses when they do.
    host::Ref<host::UIImage> cashIcon;
    /// Scene: the counter's amount.
    host::Ref<host::UIText> cashText;
    /// Scene: the HUD rectangle flying icons are created under.
    host::Ref<host::UIRect> UICashContainer;
    /// Scene: the upgrade menu's panel.
    host::Ref<host::SceneNode> upgradeMenu;

    void onCreate() override;
    /// The counter shows the (loaded) wallet from the first frame.
    void onBegin() override;

    /// Writes the wallet into the counter.
    void RefreshCash();
    /// Money sound and a cash icon flying from world position `pos` to the counter; the counter
    /// shows the new amount when the icon lands.
    void CashTransfer(host::vec3 pos);
    void ShowUpgradeMenu();
    void HideUpgradeMenu();

    static void declare(host::TypeBuilder<UIManager>& t);

private:
    /// A new flying icon under the container, or null after logging what is missing.
    host::SceneNode* CreateIcon();
    /// The icon has reached the counter: the counter updates and its icon pulses.
    void Land(const host::Ref<host::SceneNode>& icon);
};
