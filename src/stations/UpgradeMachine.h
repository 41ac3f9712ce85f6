#pragma once
// The upgrade machine: a floor zone that opens the upgrade menu once the player has stood in it for
// the upgrade hold time, and closes it when the player leaves.
#include "host/Component.h"
#include "host/Fields.h"
#include "host/Hud.h"
#include "host/Object.h"
#include "host/Particles.h"
#include "host/SceneNode.h"

class UpgradeMachine : public host::Component {
public:
    /// Scene: the hold-time indicator, shown only while loading.
    host::Ref<host::UIImage> loadingCircle;
    /// Scene: played when the player steps in.
    host::Ref<host::ParticleEffect> holoEffect;
    /// The player is inside and the menu has not opened yet.
    bool currentlyLoading = false;
    /// Seconds inside since loading began.
    float timeSpent = 0;

    void onBegin() override;
    void onFrame(float dt) override;
    void onBodyEnter(host::SceneNode& other) override;
    void onBodyExit(host::SceneNode& other) override;

    /// Shows the circle empty and starts the hold from 0.
    void StartLoading();
    /// Stops the hold, empties the circle and hides it.
    void StopLoading();

    static void declare(host::TypeBuilder<UpgradeMachine>& t);
};
