#pragma once
// An expansion zone: paid off one cash unit per physics step, it opens the next area of the gym.
#include "host/Component.h"
#include "host/Fields.h"
#include "host/Hud.h"
#include "host/Object.h"
#include "host/SceneNode.h"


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

private:
    /// Raises the registry's area number to this zone's, opens the areas and hides the zone.
    void OpenArea();
    /// Writes the remaining price into the label.
    void ShowPrice();
};
