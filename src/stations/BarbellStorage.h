#pragma once
// The plate storage: while the player stands in it, one plate per pick-up interval flies onto the
// barbell until the player's capacity is reached. Child 0 of the storage's node is where each new
// plate appears.
#include "host/devices/Hud.h"
#include "host/devices/Particles.h"
#include "host/scene/Component.h"
#include "host/scene/Fields.h"
#include "host/scene/Object.h"
#include "host/scene/SceneNode.h"

class BarbellStorage : public host::Component {
public:
    /// Scene: the radial loading circle.
    host::Ref<host::UIImage> loadingCircle;
    /// Scene: the carried plate count and the capacity, joined by "/".
    host::Ref<host::UIText> capacityText;
    /// Scene: played when the player enters.
    host::Ref<host::ParticleEffect> holoEffect;
    /// The pick-up timer runs.
    bool currentlyLoading = false;
    /// Seconds accumulated in the current interval.
    float timeSpent = 0;

    void onBegin() override;
    void onBodyEnter(host::SceneNode& other) override;
    void onBodyExit(host::SceneNode& other) override;
    void onFrame(float dt) override;

    /// Shows the count and the circle and starts the interval, or shows a full circle when the
    /// player is already full.
    void StartLoading();
    /// Stops and resets the interval and hides the count and the circle.
    void StopLoading();

    static void declare(host::TypeBuilder<BarbellStorage>& t);

private:
    /// The storage is the guidance's current goal: revealed, and the first plates not loaded yet.
    static bool guidingToStorage();
};
