#pragma once
// A banknote on a gym machine's pile: what touching it pays. The machine creates it with each
// drop; a pile that shows all the notes it may lays further drops onto the notes already there,
// so one note can pay for many.
#include <functional>

#include "core/PaysPlayer.h"
#include "host/scene/Component.h"
#include "host/scene/Object.h"
#include "host/scene/SceneNode.h"

class Banknote : public host::Component, public PaysPlayer {
public:
    /// Tag of a note that lies ready to be taken ("Untagged" once the player has it).
    static constexpr const char* kTag = kBanknoteTag;

    /// Cash the note pays when the player takes it.
    int value = 0;
    /// Told by the machine whose pile the note lies on: its amount counts the note until it is
    /// paid, and then loses the value paid. May be empty (a note no machine laid).
    std::function<void(int paid)> onPaid;
    /// The money spot the note lies on, and its height in that spot's stack (0 at the bottom).
    int spot = 0;
    int layer = 0;

    /// Still lying on its pile (not yet taken by the player).
    bool lying() const;
    /// What the note pays, flying from where it is; once paid, its value leaves the pile's amount.
    int cashWaiting() const override { return value; }
    host::vec3 cashOrigin() const override { return node().position(); }
    void CashTaken() override;
};
