#pragma once
// An expansion zone: paid off one cash unit per physics step, it opens the next area of the gym.
#include "core/GlobalVariables.h"
#include "host/devices/Hud.h"
#include "host/scene/Component.h"
#include "host/scene/Fields.h"
#include "host/scene/Object.h"
#include "host/scene/SceneNode.h"
#include "stations/PriceZone.h"

class AreaUnlocker : public host::Component {
public:
    /// Scene: the area number this zone opens.
    int area = 0;
    /// Scene: price in cash units.
    int unlockPrice = 0;
    /// Scene default, then the registry slot: cash paid so far.
    int spentAmount = 0;
    /// Scene: "EXPAND", a line break and the remaining price followed by "$".
    host::Ref<host::UIText> priceText;

    void onBegin() override;
    void onBodyStay(host::SceneNode& other) override;

    /// Hides the zone once its area is open.
    void SetupUnlocker();
    /// Takes the paid amount from the registry slot and shows the remaining price.
    void LoadSpentAmount();
    /// Opens this zone's area, with its sound.
    void UnlockArea();

    static void declare(host::TypeBuilder<AreaUnlocker>& t);

    /// Written before the remaining price on the label.
    static constexpr const char* kLabelPrefix = "EXPAND\n";

private:
    /// Paying the zone off, one unit of cash per physics step into its `areaUnlockersSpent` slot. A
    /// zone without a slot still takes cash and opens its area; only its payments go unsaved.
    PriceZone priceZone{
        spentAmount, unlockPrice, priceText,
        PriceZoneStyle{.spentList = &GlobalVariables::areaUnlockersSpent,
                       .slot = [this](const GlobalVariables& g) { return g.areaUnlockerSlot(*this); },
                       .labelPrefix = kLabelPrefix,
                       .paysOnlyWithSlot = false,
                       .onPaid = [this] { UnlockArea(); },
                       .onPaidBeforeBegin = [this] { OpenPaidOffArea(); }}};

    /// Raises the registry's area number to this zone's, opens the areas and hides the zone.
    void OpenArea();
    /// A zone whose area is still shut and whose price the loaded amount covers opens it, without
    /// the sound of a purchase.
    void OpenPaidOffArea();
};
