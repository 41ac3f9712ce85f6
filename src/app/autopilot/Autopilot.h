#pragma once
// A player that needs no hands: before every frame it looks at the gym, picks the most useful
// errand (serve a waiting customer, collect takings and banknotes, buy what the wallet covers,
// carry plates from the storage to an empty machine, shop at the upgrade machine) and pushes the
// on-screen joystick along a navmesh path to it, then centres the stick while the station works.
// In the upgrade menu it taps the rows' price buttons. It drives only the input devices (the
// joystick and HUD taps), so the headless run and the window can both use it.
//
// What it buys, in order: the gym's stations first, the cheapest the wallet covers (each one
// brings customers); once none is left to buy, the upgrade menu: the cashier (who takes over the
// serving the autopilot spends most of its walks on), the trainers (who haul plates on their own),
// then the levels, cheapest first. It saves up for the next row rather than buying a later one.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/autopilot/PathWalker.h"
#include "app/input/GameInput.h"
#include "host/Host.h"
#include "host/devices/Input.h"
#include "host/scene/Object.h"
#include "stations/UpgradeItem.h"

class GlobalVariables;
class PlayerController;
class VendingMachine;

namespace app {

class Autopilot {
public:
    /// What the autopilot is doing.
    enum class Errand { None, Serve, Collect, PickUpNote, Buy, Load, Fill, Upgrade, Leave };

    /// Longest time one errand may take; past it the autopilot looks again (a station that never
    /// finishes, a path that leads nowhere).
    static constexpr double kErrandTimeout = 30;
    /// Seconds the autopilot stands on the upgrade machine before it counts as visited.
    static constexpr double kUpgradeVisitSeconds = 1;
    /// Takings worth a walk of their own; smaller amounts wait until nothing else is to do.
    static constexpr int kTakingsWorthAWalk = 20;
    /// A walk that stops this close to its target (a station's solid model in the way) has still
    /// brought the avatar into the station's trigger volume.
    static constexpr float kNearEnough = 1.5f;
    /// A walk stuck short of its target (customers queueing across the way) steps aside and tries
    /// again, up to this many times an errand, alternating sides and this much farther each pair.
    static constexpr int kMaxDetours = 6;
    static constexpr float kDetourStep = 2;

    /// How a tap on a HUD button reaches the game. Headless, a finger's tap at the button's place
    /// on the reference screen; the window sends a click at the button as drawn.
    using Tap = std::function<void(host::UIButton& button)>;

    /// Plays `input`'s host; its taps reach the game through `input`.
    explicit Autopilot(GameInput& input);

    /// Chooses the errand, sets the joystick and taps for the coming frame. Call before each frame.
    void beforeFrame();
    /// Taps go through `tap` from now on.
    void tapThrough(Tap tap) { tap_ = std::move(tap); }
    /// Nothing to do this frame: the avatar stands and waits for customers or cash.
    bool idle() const { return errand_ == Errand::None; }
    /// Every machine, vending machine and expansion zone of the scene is bought.
    bool boughtTheGym() const;
    /// The gym is bought and every row of the upgrade menu shows MAX: nothing is left to buy.
    bool boughtEverything() const;
    /// Taps on the upgrade menu's price buttons so far.
    int taps() const { return taps_; }
    Errand errand() const { return errand_; }
    static const char* name(Errand errand);

private:
    host::Host& host_;
    Errand errand_ = Errand::None;
    /// The node the errand goes to.
    host::Ref<host::SceneNode> target_;
    /// The walk there; empty once arrived.
    std::optional<PathWalker> walk_;
    /// The walk is a step aside, and how many steps aside this errand has taken.
    bool detouring_ = false;
    int detours_ = 0;
    /// Host time the errand began, and when the avatar arrived.
    double startedAt_ = 0;
    double arrivedAt_ = -1;
    /// The upgrade machine has been visited in this run (it may have no menu to end the visit).
    bool upgradeVisited_ = false;
    /// The Upgrade errand is a shopping trip (not the guidance's visit).
    bool shopping_ = false;
    Tap tap_;
    int taps_ = 0;
    /// The log has been told that nothing is left to buy.
    bool toldBoughtEverything_ = false;
    /// The node carrying the on-screen joystick, as last found, and its joystick.
    mutable host::Ref<host::SceneNode> pad_;
    mutable host::Ref<host::Joystick> stick_;
    /// The registry slot of each entry of the registry's list of machines, and the registry it
    /// was found for.
    mutable std::vector<int> machineSlots_;
    mutable host::Ref<const GlobalVariables> slotsOf_;
    /// The registry whose gym was found bought.
    mutable host::Ref<const GlobalVariables> gymBoughtFor_;
    /// The upgrade menu's rows, hidden ones included, found once.
    mutable std::optional<std::vector<host::Ref<UpgradeItem>>> rows_;

    /// The errand is over: done, timed out, or its target is gone.
    bool finished() const;
    /// Picks the next errand: the first of the steps below that starts one.
    void choose();
    // The steps of choose(), in its order; each starts its errand and says so, or leaves it.
    /// A waiting customer pays only once served, and holds up the queue behind it.
    bool serveAWaitingCustomer();
    /// The banknote nearest `at`.
    bool pickUpTheNearestNote(const GlobalVariables& g, host::vec3 at);
    /// The richest vending machine's takings, when they come to at least `least`.
    bool collectTakings(VendingMachine* richest, int least);
    /// The cheapest station the wallet covers.
    bool buyTheCheapestStation(const GlobalVariables& g);
    /// The upgrade menu's next row, once the gym is bought and the wallet covers it.
    bool shopInTheUpgradeMenu(const GlobalVariables& g);
    /// The empty machine nearest `at`, while plates are carried.
    bool fillTheNearestEmptyMachine(const GlobalVariables& g, const PlayerController& player, host::vec3 at);
    /// The storage, while the barbell takes more.
    bool loadPlates(const GlobalVariables& g, const PlayerController& player);
    /// The guidance's last goal: stepping onto the upgrade machine.
    bool visitTheUpgradeMachine(const GlobalVariables& g);
    /// Off the upgrade machine while its menu shows, so that the next visit opens it afresh.
    bool leaveTheMenu();
    void start(Errand errand, host::SceneNode& target);
    host::Joystick* joystick() const;
    /// The walk has ended at `at`: arrived, or a step aside (or back to the target) begins.
    void walkEnded(host::vec3 at);
    const std::vector<host::Ref<UpgradeItem>>& rows() const;
    const std::vector<int>& machineSlots(const GlobalVariables& g) const;
    /// The row to buy next, and whether the wallet covers it; null when every row is sold out.
    UpgradeItem* nextRow() const;
    /// The upgrade menu is on the screen.
    bool menuShown() const;
    /// A station of the gym the player can see is still to buy.
    bool stationsLeft() const;
    /// The button of the next row when the wallet covers it and the button takes taps; else null.
    host::UIButton* buttonToTap() const;
};

}  // namespace app
