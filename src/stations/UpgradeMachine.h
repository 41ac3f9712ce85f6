#pragma once
// The upgrade machine: a floor zone that opens the upgrade menu once the player has stood in it for
// the upgrade hold time, and closes it when the player leaves.
#include "host/devices/Hud.h"
#include "host/devices/Particles.h"
#include "host/scene/Component.h"
#include "host/scene/Fields.h"
#include "host/scene/Object.h"
#include "host/scene/SceneNode.h"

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
