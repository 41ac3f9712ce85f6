/*
 * Sells upgrades by deriving a row from the registry and writing a purchase back to it. A refresh
 * turns the upgrade's current step into a price, texts, a slider value and a button state; a click
 * pays the price kept from that refresh, raises the step and refreshes the sibling rows. A price
 * of 0 stands for sold out throughout. The parts must be bound at creation before a refresh can
 * show anything, and each is tested for null before use.
 */
#include "stations/UpgradeItem.h"

#include <functional>
#include <string>

#include "core/AudioManager.h"
#include "core/GlobalVariables.h"
#include "core/HandedDown.h"
#include "host/Host.h"
#include "host/devices/Haptics.h"
#include "host/scene/FieldCodec.h"
#include "host/scene/SceneNode.h"
#include "player/PlayerController.h"
#include "stations/UnlockManager.h"
#include "stations/VendingMachine.h"

namespace {

using UpgradeType = UpgradeItem::UpgradeType;

/// The cashier's one-off price.
constexpr float kCashierPrice = 500;
/// The first trainer's price, and what each trainer already hired adds to the next one's.
constexpr float kTrainerBasePrice = 250;
// Together with the base price this makes the first trainer 250 and the second 250 * 1 + 250 =
// 500.
constexpr float kTrainerPricePerHired = 250;
/// Slider share of one hired trainer.
constexpr float kSliderPerTrainer = 0.5f;
// The leading line break puts the level on its own line below the title.
constexpr const char* kLevelPrefix = "\nLevel ";
constexpr const char* kPricePrefix = "$";
constexpr const char* kSoldOut = "MAX";

/// A level upgrade: the registry level it raises and the price of each step per level reached.
struct LevelUpgrade {
    // A null pointer marks a type that has no level, which is how the callers tell level upgrades
    // from the cashier and the trainers.
    int GlobalVariables::*level = nullptr;
    float pricePerLevel = 0;
};

/// The level an upgrade type raises; no level for the cashier and the trainers.
LevelUpgrade levelUpgrade(UpgradeType type) {
    switch (type) {
        case UpgradeType::playerWalkSpeed:
            return {&GlobalVariables::playerWalkSpeedLevel, 250};
        case UpgradeType::playerMaxPlates:
            return {&GlobalVariables::playerMaxPlatesLevel, 200};
        case UpgradeType::playerPickUpTime:
            return {&GlobalVariables::playerPickUpTimeLevel, 250};
        case UpgradeType::trainerWalkSpeed:
            return {&GlobalVariables::trainerWalkSpeedLevel, 500};
        case UpgradeType::trainerMaxPlates:
            return {&GlobalVariables::trainerMaxPlatesLevel, 500};
        case UpgradeType::cashier:
        case UpgradeType::trainer:
            break;
    }
    return {};
}

/// The component of type T on `node`, or null when there is no such node or component.
template <class T>
T* partOn(const host::SceneNode* node) {
    return node ? node->getComponent<T>() : nullptr;
}

}  // namespace

// Tests for a level first, then for the cashier; what remains is the trainer type, so a new type
// without a level would be counted as trainers here.
int UpgradeItem::stepOf(UpgradeType type, const GlobalVariables& registry) {
    if (const LevelUpgrade upgrade = levelUpgrade(type); upgrade.level) return registry.*upgrade.level;
    if (type == UpgradeType::cashier) return registry.cashier ? 1 : 0;
    return registry.trainer;
}

// The step is what has been reached, not the one being bought: walk speed at level 2 costs 250 * 2
// = 500 while 2 is below the maximum. Levels have to start at 1, because level 0 would give a
// price of 0, which reads as sold out.
float UpgradeItem::priceOf(UpgradeType type, int step) {
    if (const LevelUpgrade upgrade = levelUpgrade(type); upgrade.level)
        return step < GlobalVariables::kMaxLevel ? upgrade.pricePerLevel * static_cast<float>(step) : 0;
    if (type == UpgradeType::cashier) return step == 0 ? kCashierPrice : 0;
    return step < kMaxTrainers ? kTrainerPricePerHired * static_cast<float>(step) + kTrainerBasePrice : 0;
}

void UpgradeItem::onCreate() {
    progressSlider = getComponent<host::UISlider>();
    // A missing child gives null, and partOn passes that null on, so an incomplete row ends in the
    // error below and not in a null access.
    host::SceneNode* button = node().child(kButtonChild);
    itemButton = partOn<host::UIButton>(button);
    itemPrice = partOn<host::UIText>(button ? button->child(kPriceLabelChild) : nullptr);
    itemDescription = partOn<host::UIText>(node().child(kDescriptionChild));
    if (!progressSlider || !itemButton || !itemPrice || !itemDescription)
        host().log().error(
            node().path() +
            ": an upgrade row needs a UISlider on its node, a UIButton at child 1 with a UIText at "
            "its child 0, and a UIText at child 2; the missing parts stay blank");
}

// Without a registry there is nothing to show yet; onBegin refreshes the row again.
void UpgradeItem::onEnabled() {
    if (GlobalVariables::instance) RefreshItem();
}

void UpgradeItem::onBegin() {
    RefreshItem();
}

void UpgradeItem::RefreshItem() {
    const GlobalVariables* registry = GlobalVariables::instance.get();
    if (!registry) return;
    // Taking the old listener off first keeps one per row on the button. Otherwise each refresh
    // would add another, and a single click would run Buy several times.
    if (itemButton && buyListener >= 0) itemButton->removeListener(buyListener);
    buyListener = -1;

    const int step = stepOf(upgradeType, *registry);
    price = priceOf(upgradeType, step);
    float slider = 0;
    std::string description;
    if (levelUpgrade(upgradeType).level) {
        description = upgradeName + kLevelPrefix + std::to_string(step);
        slider = static_cast<float>(step) / static_cast<float>(GlobalVariables::kMaxLevel);
    } else if (upgradeType == UpgradeType::cashier) {
        slider = static_cast<float>(step);
    } else {
        // Shows the number of the trainer on offer, one above those hired: with none hired the row
        // ends in 1.
        description = upgradeName + " " + std::to_string(step + 1);
        slider = static_cast<float>(step) * kSliderPerTrainer;
    }

    // The cashier row keeps the description the scene gives it.
    if (itemDescription && upgradeType != UpgradeType::cashier) itemDescription->text = description;
    if (progressSlider) progressSlider->setValue(slider);
    if (itemButton) buyListener = itemButton->addListener([this] { Buy(); });
    if (itemPrice)
        itemPrice->text = price > 0 ? kPricePrefix + std::to_string(static_cast<long long>(price)) : kSoldOut;
    // Affordability is judged against the cash of this moment and stays as set until the next
    // refresh, so Buy still relies on SpendCash to decide.
    if (itemButton) itemButton->interactable = price > 0 && price <= static_cast<float>(registry->cashAmount);
}

void UpgradeItem::RefreshAll() {
    // One purchase lowers the cash that the other rows' buttons depend on, so the siblings are
    // refreshed too. A row without a parent has no siblings to reach and refreshes itself.
    const host::SceneNode* menu = node().parent();
    if (!menu) {
        RefreshItem();
        return;
    }
    for (const host::SceneNode* row : menu->children())
        if (auto* item = row->getComponent<UpgradeItem>()) item->RefreshItem();
}

// SpendCash is the last condition because it takes the money: the earlier tests can still refuse
// at no cost, and once it succeeds the step is applied without further conditions.
void UpgradeItem::Buy() {
    GlobalVariables* registry = GlobalVariables::instance.get();
    PlayerController* player = PlayerController::instance.get();
    // A sold-out row never sells a free step, whatever its button says.
    if (!registry || !player || price <= 0 || !player->SpendCash(static_cast<int>(price))) return;

    const bool staff = upgradeType == UpgradeType::cashier || upgradeType == UpgradeType::trainer;
    if (AudioManager* audio = AudioManager::instance.get())
        audio->PlaySound(staff ? audio->sfxUpgrade : audio->sfxUpgrade1, kUpgradeVolume, false, nullptr);
    host().haptics().pulse(host::HapticType::HeavyImpact);

    if (const LevelUpgrade upgrade = levelUpgrade(upgradeType); upgrade.level)
        ++(registry->*upgrade.level);
    else if (upgradeType == UpgradeType::cashier)
        registry->cashier = true;
    else
        ++registry->trainer;
    // Runs after the step has been raised, so that it works from the new value.
    registry->RefreshVariables();

    if (upgradeType == UpgradeType::cashier) {
        VendingMachine* vending =
            UnlockManager::instance ? UnlockManager::instance->mainVending.get() : nullptr;
        if (vending) {
            // The order matters: CheckForCashier reads the cashier flag set above and makes the
            // machine automatic, then ServeCustomer starts on a queue already waiting. Without the
            // second call that queue would stand until another customer arrived or the player
            // served it.
            vending->CheckForCashier();
            vending->ServeCustomer();
        } else {
            host().log().warning(
                "the cashier was bought, but the unlock manager names no mainVending to serve");
        }
    } else if (upgradeType == UpgradeType::trainer) {
        // The sale stands even when nobody can be brought in: the count is already raised, and the
        // unlock manager asks for that many trainers at its next begin.
        if (!handedDown().spawnTrainer || !handedDown().spawnTrainer())
            host().log().warning("a trainer was hired, but the scene has no TrainerSpawner to bring one in");
    }
    RefreshAll();
}

void UpgradeItem::declare(host::TypeBuilder<UpgradeItem>& t) {
    using U = UpgradeItem;
    t.field("upgradeType", &U::upgradeType)
        .field("upgradeName", &U::upgradeName)
        .state("price", &U::price)
        .state<std::string>("priceLabel", [](const U& u) { return u.itemPrice ? u.itemPrice->text : ""; })
        .state<std::string>("description",
                            [](const U& u) { return u.itemDescription ? u.itemDescription->text : ""; })
        .state<float>("slider",
                      [](const U& u) { return u.progressSlider ? u.progressSlider->value() : 0.0f; })
        .state<bool>("interactable", [](const U& u) { return u.itemButton && u.itemButton->interactable; })
        .state("itemButton", &U::itemButton);
}
