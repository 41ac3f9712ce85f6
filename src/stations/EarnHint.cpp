/*
 * Rebuilds the hint from nothing on each frame: it takes the arrow's position, picks the closest
 * station still owed money whose price label shows, and compares what is left to pay with the
 * wallet. The line starts empty and stays empty when a test fails, which is how the label gets
 * blanked.
 */
#include "stations/EarnHint.h"

#include "core/GlobalVariables.h"
#include "guidance/ArrowIndicator.h"
#include "host/devices/Hud.h"
#include "host/scene/FieldCodec.h"
#include "stations/AreaUnlocker.h"
#include "stations/Equipment.h"
#include "stations/PriceZone.h"
#include "stations/VendingMachine.h"

std::string EarnHint::Line(int remaining) {
    return "Earn " + std::to_string(remaining) + PriceZone::kCurrencySign + " to buy";
}

void EarnHint::onFrame(float) {
    if (!label) return;
    const GlobalVariables* g = GlobalVariables::instance.get();
    const ArrowIndicator* arrow = ArrowIndicator::instance.get();
    std::string line;
    if (g && arrow && arrow->arrow && arrow->arrow->activeInHierarchy()) {
        const host::vec3 at = arrow->node().position();
        float nearest = kReach;
        const host::UIText* price = nullptr;
        int remaining = 0;
        // The locked station nearest the arrow, of those whose price label shows.
        auto consider = [&](const host::Ref<host::UIText>& text, int left) {
            if (!text || !text->node().activeInHierarchy() || left <= 0) return;
            const host::vec3 p = text->node().position();
            // Height is left out of the distance. Offsets of 1.5 and 2 on x and z give exactly
            // 2.5, which is not below kReach, so that station is passed over.
            const float d = glm::length(host::vec2(p.x - at.x, p.z - at.z));
            if (d < nearest) nearest = d, price = text.get(), remaining = left;
        };
        for (const auto& e : g->equipments)
            if (e && !e->isUnlocked()) consider(e->priceText, e->unlockPrice - e->spentAmount);
        for (const auto& v : g->vendingMachines)
            if (v && !v->unlocked) consider(v->priceText, v->unlockPrice - v->spentAmount);
        for (const auto& z : g->areaUnlockers)
            if (z) consider(z->priceText, z->unlockPrice - z->spentAmount);
        // With 30 left and 30 in the wallet the line is already gone.
        if (price && remaining > g->cashAmount) {
            line = Line(remaining);
            node().setPosition(price->node().position() + kFromPrice);
        }
    }
    if (label->text != line) label->text = line;
}

void EarnHint::declare(host::TypeBuilder<EarnHint>& t) {
    t.field("label", &EarnHint::label);
}
