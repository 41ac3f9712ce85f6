#pragma once
// What pays the player when the avatar meets it: a banknote lying on a machine's pile (on touch,
// once it has been drawn in) and a vending machine holding its takings (while the avatar stands
// in it). The avatar asks only this much, so it knows no station.
#include "host/Math.h"

class PaysPlayer {
public:
    /// Tag of a banknote that lies ready to be taken ("Untagged" once the player has it).
    static constexpr const char* kBanknoteTag = "Cash";
    /// Tag of a vending machine, whose takings the avatar collects while it stands there.
    static constexpr const char* kVendingTag = "VendingMachine";

    /// The cash waiting for the player now; nothing is paid while it is 0 or less.
    virtual int cashWaiting() const = 0;
    /// World position the paid cash flies from to the counter.
    virtual host::vec3 cashOrigin() const = 0;
    /// The player has been paid `cashWaiting()`: it no longer waits here.
    virtual void CashTaken() = 0;

protected:
    ~PaysPlayer() = default;
};
