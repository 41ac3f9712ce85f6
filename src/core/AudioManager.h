#pragma once
// Sound effects: the game's one-shot clips, played through the host's sound manager, with the
// purchase sound spaced out because the price zones ask for it on every physics step.
#include "host/scene/Component.h"
#include "host/scene/Fields.h"
#include "host/scene/Object.h"

namespace host {
class SceneNode;
}

class AudioManager : public host::Component {
public:
    /// The registered audio component.
    static host::Ref<AudioManager> instance;

    /// Scene: a plate picked up.
    host::AudioClip collect;
    /// Scene: an area expanded.
    host::AudioClip expand;
    /// Scene: the plate that completes a machine handed over.
    host::AudioClip givingStuff;
    /// Scene: cash credited.
    host::AudioClip moneySFX;
    /// Scene: a machine unlocked.
    host::AudioClip openMachine;
    /// Scene: one unit of cash spent (spaced out, see below).
    host::AudioClip sfxPurchase;
    /// Scene: the cashier or a trainer bought.
    host::AudioClip sfxUpgrade;
    /// Scene: a level bought.
    host::AudioClip sfxUpgrade1;
    /// Scene: a drink served.
    host::AudioClip sfxVitaminBar;

    /// Volume of every effect that plays at full strength (1 = full).
    static constexpr float kFullVolume = 1;
    /// Minimum seconds between two purchase sounds.
    static constexpr float _sfxPurchaseDelay = 0.03f;

    void onCreate() override;
    void onFrame(float dt) override;

    /// Starts `clip` at `volume` (1 = full), overlapping whatever plays; a purchase sound asked for
    /// within the gap after the last one is dropped. Every effect of the game is a one-shot,
    /// non-positional sound: `loop` false and no `sourceTransform`.
    void PlaySound(const host::AudioClip& clip, float volume, bool loop, host::SceneNode* sourceTransform);

    static void declare(host::TypeBuilder<AudioManager>& t);

private:
    /// Countdown of the purchase-sound gap now running, seconds.
    float sfxPurchaseDelay = 0;
    /// Whether the purchase sound may sound now.
    bool sfxPurchaseReady = true;
};
