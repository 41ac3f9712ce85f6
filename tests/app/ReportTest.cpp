// The balance report's count of the drinks sold.
#include <gtest/gtest.h>

#include "app/record/Report.h"
#include "characters/VisitScene.h"

namespace {

using namespace visit_test;

// With the cashier, the next drink starts in the very call that ends the one before: the count is
// made where each drink is paid for.
TEST(ReportTest, DrinksServedBackToBackCountOneEach) {
    host::Json scene = visitScene();
    componentEntry(scene, "Bench", "Equipment")["equipmentStartsReady"] = false;
    VisitWorld w(scene);
    w.registry().cashier = true;
    app::Report& report = app::Report::attach(w.host);
    auto frame = [&] {
        w.host.tick(kFrame);
        report.afterFrame(kFrame, false, false);
    };
    frame();
    VendingMachine& drinks = w.drinks();
    for (int i = 0; i < 2; ++i) {
        Customer& c = w.standIn(drinks.queePositions->child(i)->position(), "C" + std::to_string(i));
        c.currentVendingMachine = &drinks;
        drinks.ReserveForCustomer(c);
        drinks.AddCustomer(c);
    }
    while (w.host.time() < 2 * Customer::kDrinkingDuration + 0.5) frame();
    EXPECT_EQ(drinks.collectedCash, 2 * w.registry().cashValue);
    EXPECT_EQ(report.customersServed, 2);
}

}  // namespace
