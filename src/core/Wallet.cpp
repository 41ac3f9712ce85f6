/*
 * Changes the registry's cash amount and reports each change through the handed-down hooks, which
 * may be unset and are tested before each call. The registry is updated before a hook runs, so a
 * hook reading it sees the new amount.
 */
#include "core/Wallet.h"

#include <string>

#include "core/AudioManager.h"
#include "core/GlobalVariables.h"
#include "core/HandedDown.h"
#include "core/Money.h"
#include "host/Host.h"

void Wallet::AddCash(host::Host& host, int amount, host::vec3 pos) {
    GlobalVariables* registry = GlobalVariables::instance.get();
    if (!registry) {
        host.log().warning("no GlobalVariables to credit " + std::to_string(amount) + " to");
        return;
    }
    registry->cashAmount = saturatingSum(registry->cashAmount, amount);
    // The counter itself catches up when the icon lands.
    if (handedDown().cashCredited) handedDown().cashCredited(pos);
}

bool Wallet::SpendCash(int amount) {
    GlobalVariables* registry = GlobalVariables::instance.get();
    // An exact match is enough: 50 in the wallet pays a price of 50 and leaves 0.
    if (!registry || registry->cashAmount < amount) return false;
    // Widened before the negation, because negating INT_MIN as an int would overflow.
    registry->cashAmount = saturatingSum(registry->cashAmount, -static_cast<long long>(amount));
    if (handedDown().cashSpent) handedDown().cashSpent();
    if (AudioManager::instance)
        AudioManager::instance->PlaySound(AudioManager::instance->sfxPurchase, kPurchaseVolume, false,
                                          nullptr);
    return true;
}
