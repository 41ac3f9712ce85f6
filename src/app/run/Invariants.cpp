/*
 * Collects the broken invariants of the host, then of the live GlobalVariables and VendingMachine
 * components, into one list.
 */
#include "app/run/Invariants.h"

#include "core/GlobalVariables.h"
#include "core/SaveManager.h"
#include "host/Host.h"
#include "stations/VendingMachine.h"

namespace app {

std::vector<std::string> validateGame(host::Host& host) {
    std::vector<std::string> problems = host.validate();
    // The component checks take the host's list by reference to add to it.
    host.scene().forEachLive<GlobalVariables>(
        [&](const GlobalVariables& g) { g.validate(problems, SaveManager::kSpareEntries); });
    host.scene().forEachLive<VendingMachine>([&](const VendingMachine& v) { v.validate(problems); });
    return problems;
}

}  // namespace app
