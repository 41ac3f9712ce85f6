#pragma once
// The price zone a station is bought through: while the avatar stands still in the station's
// trigger volume, every physics step takes one unit of cash, counts it, rewrites the price label
// and stores the paid amount in the station's registry slot; at the price the station opens.
// Locked machines, expansion zones and vending machines each keep one, as the carriers keep a
// PlateStack, and state the few points in which they differ in a PriceZoneStyle.
#include <functional>
#include <string>
#include <vector>

#include "host/scene/Object.h"

namespace host {
class UIText;
}  // namespace host

class GlobalVariables;

/// What one kind of station does its own way with its price zone.
struct PriceZoneStyle {
    /// The registry list that keeps the paid amounts of this kind of station (`equipmentSpent`,
    /// `areaUnlockersSpent`, `vendingMachinesSpent`).
    std::vector<int> GlobalVariables::*spentList = nullptr;
    /// The station's slot: an index with an entry in that list, or -1 after logging
    /// "... not found in list".
    std::function<int(const GlobalVariables&)> slot;
    /// Written before the remaining price on the label ("EXPAND\n" on expansion zones).
    std::string labelPrefix;
    /// A station without a slot takes no cash: nothing would keep what was paid, and a station that
    /// opens through its slot could never open. When false, payments are still taken and counted,
    /// unsaved, and the station opens at its price all the same.
    bool paysOnlyWithSlot = true;
    /// The price has just been paid in full: the station opens, with the feedback of a purchase.
    std::function<void()> onPaid;
    /// At begin the loaded amount already covers the price (it went down since the save): the
    /// station opens without the feedback of a purchase, if it is still shut. Stations whose lock
    /// test reads the paid amount itself leave it empty.
    std::function<void()> onPaidBeforeBegin;
};

class PriceZone {
public:
    /// Written after every price: "50$".
    static constexpr const char* kCurrencySign = "$";

    /// A zone over the station's own scene fields, which it reads and writes in place.
    PriceZone(int& spentAmount, const int& unlockPrice, host::Ref<host::UIText>& priceText,
              PriceZoneStyle style);

    /// One physics step of the avatar inside the zone. The station has tested its tag and its own
    /// conditions (a guidance step reached, not a cashier machine); this takes one unit with
    /// `SpendCash(1)` if the player stands still, the price is not reached yet and there is a slot
    /// (or the style pays without one), stores the new amount and opens the station at the price.
    void PaymentStep();
    /// Copies the paid amount from the station's slot and shows the remaining price; without a slot
    /// the scene's amount and label stay.
    void LoadSpentAmount();
    /// After `LoadSpentAmount` at begin: an amount that covers a price lowered since the save opens
    /// the station through `onPaidBeforeBegin`.
    void OpenIfPriceWentDown();
    /// What was paid covers the price.
    bool paidOff() const { return spentAmount >= unlockPrice; }
    /// Writes `remaining` into the label, after the style's prefix and before the currency sign.
    void ShowPrice(int remaining) const;
    /// Writes the price still to pay into the label.
    void ShowRemainingPrice() const { ShowPrice(unlockPrice - spentAmount); }

private:
    /// The station's scene fields.
    int& spentAmount;
    const int& unlockPrice;
    host::Ref<host::UIText>& priceText;
    /// How this station differs from the others.
    PriceZoneStyle style;
};
