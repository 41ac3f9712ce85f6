#pragma once
// Opens the gym's areas from the registry's area number and shows or hides the nodes that the
// first-run guidance gates, and holds the nodes the guidance points the camera and the arrow at.
#include <vector>

#include "host/scene/Component.h"
#include "host/scene/Fields.h"
#include "host/scene/Object.h"
#include "host/scene/SceneNode.h"

class VendingMachine;

class UnlockManager : public host::Component {
public:
    /// The registered unlock manager.
    static inline host::Ref<UnlockManager> instance;

    /// Scene: the vending machine that a bought cashier serves.
    host::Ref<VendingMachine> mainVending;
    /// Scene: the plate storage's node.
    host::Ref<host::SceneNode> barbellStorage;
    /// Scene: where the guidance points once the second stage opens.
    host::Ref<host::SceneNode> upgradeMachine;
    /// Scene: the station the guidance points at once the player first holds two plates.
    host::Ref<host::SceneNode> toCompleteForIndicator;
    /// Scene: the guidance's goal from the first filled machine on; hidden until then.
    host::Ref<host::SceneNode> toUnlockForIndicator;
    /// Scene: the second-stage nodes.
    std::vector<host::Ref<host::SceneNode>> progress1;
    /// Scene: entry i is the content of area i + 1; entry 0 is the starting area.
    std::vector<host::Ref<host::SceneNode>> areas;
    /// Scene: entry i closes off area i + 1 while it is shut.
    std::vector<host::Ref<host::SceneNode>> areasObstacle;
    /// Scene: a short banner shown when an area is bought (a HUD label that goes by itself).
    host::Ref<host::SceneNode> areaBanner;

    void onCreate() override;
    void onBegin() override;

    /// Opens the areas below the registry's area number and shuts the others (the starting area
    /// keeps its scene state).
    void RefreshAreas();
    /// Brings the hired trainers into the gym.
    void SpawnTrainers();
    /// Shows exactly the gated nodes whose guidance flags are set.
    void RefreshProgressMachines();

    static void declare(host::TypeBuilder<UnlockManager>& t);
};
