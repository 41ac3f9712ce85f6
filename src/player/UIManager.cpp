/*
 * Keeps the cash counter in step with the wallet and animates credits. A credit plays the money
 * sound and sends an icon along a tween, whose completion destroys the icon, rewrites the counter
 * and pulses it. The amount is read from the registry at each rewrite and not carried by the icon,
 * so overlapping flights can land in any order.
 */
#include "player/UIManager.h"

#include <string>

#include "core/AudioManager.h"
#include "core/GameAssets.h"
#include "core/GlobalVariables.h"
#include "core/Singleton.h"
#include "host/Host.h"
#include "host/devices/Camera.h"
#include "host/scene/FieldCodec.h"
#include "host/scene/Scene.h"

void UIManager::onCreate() {
    claimSingleton(instance, *this);
}

void UIManager::onBegin() {
    RefreshCash();
}

// Rewrites the whole amount instead of adding to it. If two credits have raised the wallet from 10
// to 20 while both icons fly, the first landing already shows 20 and the second writes 20 again.
void UIManager::RefreshCash() {
    if (!cashText || !GlobalVariables::instance) return;
    cashText->text = std::to_string(GlobalVariables::instance->cashAmount);
}

void UIManager::CashTransfer(host::vec3 pos) {
    if (AudioManager::instance)
        AudioManager::instance->PlaySound(AudioManager::instance->moneySFX, kMoneyVolume, false, nullptr);
    host::SceneNode* icon = CreateIcon();
    if (!icon) {
        RefreshCash();  // no icon will land, so the counter shows the credit now
        return;
    }
    if (host::Camera* camera = host::Camera::main(scene()))
        icon->setPosition(camera->worldToScreen(pos));
    else
        host().log().warning("no camera to place the flying cash icon; it starts where its template puts it");
    // Eased in, the icon lifts off slowly and shoots into the counter.
    host::Ref<host::SceneNode> flying(icon);
    // cashIcon needs no test here, because CreateIcon returns null without it. The target is read
    // once at launch, so a counter that moves during the flight is not followed.
    host()
        .tweens()
        .moveWorld(*icon, cashIcon->node().position(), kFlightSeconds)
        .ease(host::Ease::InQuart)
        .ownedBy(*this)
        .onComplete([this, flying] { Land(flying); });
}

host::SceneNode* UIManager::CreateIcon() {
    if (!cashIcon || !UICashContainer) {
        host().log().warning(node().path() + ": no cashIcon or UICashContainer for the flying cash icon");
        return nullptr;
    }
    GameAssets* assets = GameAssets::instance(host());
    if (!assets) return nullptr;
    return scene().instantiate(assets->UICash, &UICashContainer->node());
}

void UIManager::Land(const host::Ref<host::SceneNode>& icon) {
    scene().destroy(*icon);
    RefreshCash();
    // Tested again because the flight took time, and the counter's icon may have gone since the
    // launch.
    if (!cashIcon) return;
    // Every landing restarts the pulse from its peak, so quick credits never leave it half-grown.
    host::SceneNode& counter = cashIcon->node();
    host().tweens().stop(counter);
    counter.setLocalScale(host::vec3(kPulseScale));
    host().tweens().scaleLocal(counter, host::vec3(1), kPulseSeconds);
}

void UIManager::ShowUpgradeMenu() {
    if (upgradeMenu) upgradeMenu->setActive(true);
}

void UIManager::HideUpgradeMenu() {
    if (upgradeMenu) upgradeMenu->setActive(false);
}

void UIManager::declare(host::TypeBuilder<UIManager>& t) {
    t.field("cashIcon", &UIManager::cashIcon)
        .field("cashText", &UIManager::cashText)
        .field("UICashContainer", &UIManager::UICashContainer)
        .field("upgradeMenu", &UIManager::upgradeMenu)
        .state<bool>("upgradeMenuOpen", [](const UIManager& ui) {
            // Reads false without a panel, and also while a parent of the panel is inactive.
            return ui.upgradeMenu && ui.upgradeMenu->activeInHierarchy();
        });
}
