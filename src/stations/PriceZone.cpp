/*
 * Turns a player standing still into payment: each PaymentStep moves one unit from the wallet to
 * the station's amount, rewrites the label, copies the amount into the registry's list and calls
 * onPaid at the full price. At start, LoadSpentAmount has to run before OpenIfPriceWentDown.
 */
#include "stations/PriceZone.h"

#include <string>
#include <utility>

#include "core/GlobalVariables.h"
#include "host/devices/Hud.h"
#include "player/PlayerController.h"

PriceZone::PriceZone(int& spentAmount, const int& unlockPrice, host::Ref<host::UIText>& priceText,
                     PriceZoneStyle style)
    : spentAmount(spentAmount), unlockPrice(unlockPrice), priceText(priceText), style(std::move(style)) {}

void PriceZone::PaymentStep() {
    PlayerController* player = PlayerController::instance.get();
    GlobalVariables* registry = GlobalVariables::instance.get();
    if (!player || !registry || player->isMoving) return;
    // A station at its price has opened, or is about to; it takes nothing more.
    if (paidOff()) return;
    int slot = -1;
    if (style.paysOnlyWithSlot) {
        slot = style.slot(*registry);
        if (slot < 0) return;
    }
    // A refused spend leaves before the amount changes, so the station never counts cash the
    // player did not give.
    if (!player->SpendCash(1)) return;
    ++spentAmount;
    ShowRemainingPrice();
    if (!style.paysOnlyWithSlot) slot = style.slot(*registry);
    if (slot >= 0) (registry->*style.spentList)[slot] = spentAmount;
    // Steps of one land exactly on the price, so equality holds on the completing step alone.
    if (spentAmount == unlockPrice && style.onPaid) style.onPaid();
}

void PriceZone::LoadSpentAmount() {
    const GlobalVariables* registry = GlobalVariables::instance.get();
    if (!registry) return;
    const int slot = style.slot(*registry);
    if (slot < 0) return;
    spentAmount = (registry->*style.spentList)[slot];
    ShowRemainingPrice();
}

void PriceZone::OpenIfPriceWentDown() {
    if (paidOff() && style.onPaidBeforeBegin) style.onPaidBeforeBegin();
}

void PriceZone::ShowPrice(int remaining) const {
    if (priceText) priceText->text = style.labelPrefix + std::to_string(remaining) + kCurrencySign;
}
