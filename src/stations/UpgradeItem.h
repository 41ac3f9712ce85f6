#pragma once
// One row of the upgrade menu: sells the next step of one upgrade (a level, the cashier or a
// trainer) for the price it shows. The row's own node carries its slider; child 1 is the buy
// button with its price label at child 0; child 2 is the description.
#include <array>
#include <string>

#include "host/devices/Hud.h"
#include "host/scene/Component.h"
#include "host/scene/Fields.h"
#include "host/scene/Object.h"

class GlobalVariables;

class UpgradeItem : public host::Component {
public:
    /// What a row sells.
    enum class UpgradeType {
        playerWalkSpeed,
        playerMaxPlates,
        playerPickUpTime,
        cashier,
        trainer,
        trainerWalkSpeed,
        trainerMaxPlates
    };

    /// Children of the row, and of its button, that hold its parts.
    static constexpr size_t kButtonChild = 1;
    static constexpr size_t kDescriptionChild = 2;
    static constexpr size_t kPriceLabelChild = 0;
    /// Trainers the shop sells at most.
    static constexpr int kMaxTrainers = 2;
    /// Volume of the purchase sounds.
    static constexpr float kUpgradeVolume = 1;

    /// Scene: which upgrade the row sells.
    UpgradeType upgradeType = UpgradeType::playerWalkSpeed;
    /// Scene: the row's title, the first part of its description.
    std::string upgradeName;
    /// Price of the next step as last refreshed; 0 when nothing is left to buy.
    float price = 0;
    /// How far the upgrade has gone, 0 to 1 (on the row's own node).
    host::Ref<host::UISlider> progressSlider;
    /// Buys the next step (child 1 of the row).
    host::Ref<host::UIButton> itemButton;
    /// "$" and the price, or "MAX" (child 0 of the button).
    host::Ref<host::UIText> itemPrice;
    /// The title and the level or trainer number (child 2 of the row).
    host::Ref<host::UIText> itemDescription;

    /// Binds the slider, button, price label and description from the row's layout.
    void onCreate() override;
    /// Rows are enabled each time the menu opens: they show the state of that moment.
    void onEnabled() override;
    void onBegin() override;

    /// How far `type` has gone in `registry`: its level, 0 or 1 for the cashier, the trainers hired.
    static int stepOf(UpgradeType type, const GlobalVariables& registry);
    /// The price of the next step after `step` of `type`; 0 when nothing is left to buy.
    static float priceOf(UpgradeType type, int step);

    /// Recomputes price, description, slider and button from the registry.
    void RefreshItem();
    /// Refreshes every row of the menu (every sibling of this row, in order, this one included).
    void RefreshAll();
    /// The button's click: pays and applies the next step, then refreshes every row.
    void Buy();

    static void declare(host::TypeBuilder<UpgradeItem>& t);

private:
    /// The click listener this row added to its button; -1 while none.
    int buyListener = -1;
};

namespace host {
/// Scene files, scripts and the state dump name the upgrades.
template <>
struct EnumNames<UpgradeItem::UpgradeType> {
    static constexpr std::array names{"playerWalkSpeed", "playerMaxPlates",  "playerPickUpTime", "cashier",
                                      "trainer",         "trainerWalkSpeed", "trainerMaxPlates"};
};
}  // namespace host
