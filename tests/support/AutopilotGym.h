#pragma once
// The default gym played by the autopilot in this process, on a save of its own, with a balance
// report watching: what the autopilot and soak tests share.
#include <algorithm>
#include <functional>
#include <string>

#include "app/TypeRegistration.h"
#include "app/autopilot/Autopilot.h"
#include "app/record/Report.h"
#include "characters/Customer.h"
#include "core/GlobalVariables.h"
#include "host/Host.h"
#include "host/files/SceneFile.h"
#include "stations/AreaUnlocker.h"
#include "stations/Equipment.h"
#include "stations/VendingMachine.h"
#include "support/TempDir.h"

class AutopilotGym {
public:
    /// Headless frame length, seconds.
    static constexpr double kFrame = 1.0 / 60;

    /// The gym of a new save; `save`, when given, writes the registry as a saved game would hold
    /// it before anything begins.
    explicit AutopilotGym(uint64_t seed = 1, const std::function<void(GlobalVariables&)>& save = {})
        : host_(options(seed, dir_)) {
        app::registerAllComponents();
        // A new process of the game: the run's first customers, no body-type streak yet.
        Customer::customerNumber = 0;
        Customer::lastFat = false;
        Customer::lastSame = 0;
        host::loadSceneFile(host_, std::string(PLATEHOUSE_ASSETS_DIR) + "/scenes/gym.json");
        // The save store is empty, so loading it leaves these values in place.
        if (save && GlobalVariables::instance) save(*GlobalVariables::instance);
        report_ = &app::Report::attach(host_);
    }

    /// Plays until `seconds` of game time have passed or `stop()` holds before a frame.
    template <class Stop>
    void playUntil(double seconds, Stop stop) {
        while (host_.time() + host::Host::kTimeEpsilon < seconds && !stop()) frame();
    }
    void playUntil(double seconds) {
        playUntil(seconds, [] { return false; });
    }
    void frame() {
        autopilot_.beforeFrame();
        host_.tick(kFrame);
        report_->afterFrame(kFrame, autopilot_.idle(), autopilot_.boughtEverything());
    }

    /// A save past the guidance with every station bought, and `cash` in the wallet.
    static std::function<void(GlobalVariables&)> bought(int cash) {
        return [cash](GlobalVariables& g) {
            g.cashAmount = cash;
            g.barbellStorage = g.upgradeMachine = g.firstVendingServed = g.firstPickUp = g.firstFill =
                g.firstUnlock = g.progress1 = true;
            for (size_t i = 0; i < g.equipments.size(); ++i) {
                g.equipmentUnlocks[i] = true;
                g.equipmentSpent[i] = g.equipments[i]->unlockPrice;
            }
            for (size_t i = 0; i < g.areaUnlockers.size(); ++i) {
                g.areaUnlockersSpent[i] = g.areaUnlockers[i]->unlockPrice;
                g.area = std::max(g.area, g.areaUnlockers[i]->area);
            }
            for (size_t i = 0; i < g.vendingMachines.size(); ++i)
                g.vendingMachinesSpent[i] = g.vendingMachines[i]->unlockPrice;
        };
    }

    host::Host& host() { return host_; }
    app::Report& report() { return *report_; }
    app::Autopilot& autopilot() { return autopilot_; }
    app::GameInput& input() { return input_; }
    std::string savePath() const { return dir_.file("save.db"); }

private:
    TempDir dir_;
    host::Host host_;
    const app::GameTypes types_;
    app::GameInput input_{host_, types_};
    app::Autopilot autopilot_{input_};
    app::Report* report_ = nullptr;

    static host::HostOptions options(uint64_t seed, const TempDir& dir) {
        host::HostOptions o;
        o.seed = seed;
        o.assetsDir = PLATEHOUSE_ASSETS_DIR;
        o.savePath = dir.file("save.db");
        return o;
    }
};
