#pragma once
// The wallet: the registry's `cashAmount` and the two ways it changes. It lives in the ground so
// that whatever pays or is paid (the avatar, the price zones, the upgrade shop) reaches it without
// reaching each other; the avatar's `AddCash` and `SpendCash` forward here. The counter that shows
// it is the HUD's, handed down (core/HandedDown.h).
#include "host/Math.h"

namespace host {
class Host;
}

class Wallet {
public:
    /// Volume of the purchase clip.
    static constexpr float kPurchaseVolume = 0.3f;

    /// Credits `amount` and tells the counter, which flies a cash icon from world position `pos`
    /// and shows the new amount when it lands. Without a registry it logs and credits nothing.
    static void AddCash(host::Host& host, int amount, host::vec3 pos);
    /// Takes `amount`, shows it on the counter at once and sounds the purchase clip; false, with
    /// nothing changed or played, when the wallet holds less (or there is no registry).
    static bool SpendCash(int amount);
};
