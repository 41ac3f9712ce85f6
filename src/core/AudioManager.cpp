#include "core/AudioManager.h"

#include "core/Singleton.h"
#include "host/Host.h"
#include "host/devices/Sound.h"
#include "host/scene/FieldCodec.h"

host::Ref<AudioManager> AudioManager::instance;

void AudioManager::onCreate() {
    claimSingleton(instance, *this);
}

void AudioManager::onFrame(float dt) {
    if (sfxPurchaseDelay > 0)
        sfxPurchaseDelay -= dt;
    else
        sfxPurchaseReady = true;
}

// The host's sound manager plays one-shot, non-positional sounds only, which is all the game asks
// for, so `loop` and `sourceTransform` have nothing to change.
void AudioManager::PlaySound(const host::AudioClip& clip, float volume, bool /*loop*/,
                             host::SceneNode* /*sourceTransform*/) {
    if (clip == sfxPurchase) {
        // Requests within the gap are dropped, not queued: a zone asks again on its next step.
        if (!sfxPurchaseReady) return;
        sfxPurchaseReady = false;
        sfxPurchaseDelay = _sfxPurchaseDelay;
    }
    host().sound().play(clip, volume, host().time());
}

void AudioManager::declare(host::TypeBuilder<AudioManager>& t) {
    t.field("collect", &AudioManager::collect)
        .field("expand", &AudioManager::expand)
        .field("givingStuff", &AudioManager::givingStuff)
        .field("moneySFX", &AudioManager::moneySFX)
        .field("openMachine", &AudioManager::openMachine)
        .field("sfxPurchase", &AudioManager::sfxPurchase)
        .field("sfxUpgrade", &AudioManager::sfxUpgrade)
        .field("sfxUpgrade1", &AudioManager::sfxUpgrade1)
        .field("sfxVitaminBar", &AudioManager::sfxVitaminBar)
        .state("sfxPurchaseDelay", &AudioManager::sfxPurchaseDelay)
        .state("sfxPurchaseReady", &AudioManager::sfxPurchaseReady);
}
