// The price zone on its own, in the form a vending machine uses it ("N$" labels, payments refused
// without a slot): it stops at the price, and a zone without a slot pays only if its style lets it.
#include <gtest/gtest.h>

#include <vector>

#include "stations/PriceZone.h"
#include "stations/StationScene.h"

namespace {

using namespace station_test;

/// A station's scene fields and its zone, slot 0 of `vendingMachinesSpent` when it has a slot.
struct Station {
    int spentAmount = 0;
    int unlockPrice = 0;
    host::Ref<host::UIText> priceText;
    bool hasSlot = true;
    int opened = 0;
    PriceZone zone;

    Station(host::UIText& label, int spent, int price, bool slotted, bool paysOnlyWithSlot)
        : spentAmount(spent),
          unlockPrice(price),
          priceText(label),
          hasSlot(slotted),
          zone(spentAmount, unlockPrice, priceText,
               PriceZoneStyle{.spentList = &GlobalVariables::vendingMachinesSpent,
                              .slot = [this](const GlobalVariables&) { return hasSlot ? 0 : -1; },
                              .labelPrefix = "",
                              .paysOnlyWithSlot = paysOnlyWithSlot,
                              .onPaid = [this] { ++opened; },
                              .onPaidBeforeBegin = nullptr}) {}
};

/// A begun station world with 10 in the wallet and `paid` in its one vending machine slot.
struct ZoneWorld : StationWorld {
    explicit ZoneWorld(int paid) {
        host.tick(kFrame);
        registry().vendingMachinesSpent = {paid};
        registry().cashAmount = 10;
    }
    host::UIText& label() { return get<host::UIText>("Rack/Price"); }
};

TEST(PriceZoneTest, PaysOneUnitPerStepUpToThePriceAndOpensOnce) {
    ZoneWorld w(1);
    GlobalVariables& registry = w.registry();
    Station machine(w.label(), 1, 3, true, true);

    const char* labels[] = {"1$", "0$", "0$", "0$"};
    for (int step = 0; step < 4; ++step) {
        SCOPED_TRACE(step);
        machine.zone.PaymentStep();
        const int paid = step < 2 ? step + 2 : 3;
        EXPECT_EQ(machine.spentAmount, paid);
        EXPECT_EQ(registry.vendingMachinesSpent[0], paid);
        EXPECT_EQ(machine.priceText->text, labels[step]);
        EXPECT_EQ(machine.opened, step >= 1 ? 1 : 0);
    }
    EXPECT_EQ(registry.cashAmount, 8) << "a zone at its price takes nothing more";
}

TEST(PriceZoneTest, ZoneWithoutASlotPaysOnlyIfItsStyleAllowsIt) {
    for (bool paysOnlyWithSlot : {true, false}) {
        SCOPED_TRACE(paysOnlyWithSlot);
        ZoneWorld w(0);
        GlobalVariables& registry = w.registry();
        Station machine(w.label(), 0, 2, false, paysOnlyWithSlot);
        machine.zone.PaymentStep();
        machine.zone.PaymentStep();
        const int paid = paysOnlyWithSlot ? 0 : 2;
        EXPECT_EQ(registry.cashAmount, 10 - paid);
        EXPECT_EQ(machine.spentAmount, paid);
        EXPECT_EQ(machine.opened, paysOnlyWithSlot ? 0 : 1);
        EXPECT_EQ(registry.vendingMachinesSpent, std::vector<int>{0}) << "nothing is stored without a slot";
    }
}

}  // namespace
