/*
 * Keeps a last-in, first-out stack of plates on alternating sides of a bar. TakeRig has to succeed
 * first, because pick-ups are refused until the rig is complete. PickUpPlate and SpendPlate undo
 * each other: one steps the side flag and the offset forward, the other steps them back. Both call
 * CheckBarbellHold, which brings the bar, the animator and the count label in line with the load.
 * Capacity and colours are read from the GlobalVariables registry at each use.
 */
#include "carry/PlateStack.h"

#include <string>

#include "core/AudioManager.h"
#include "core/GameAssets.h"
#include "core/GlobalVariables.h"
#include "host/Host.h"
#include "host/devices/Animation.h"
#include "host/devices/Haptics.h"
#include "host/devices/Hud.h"
#include "host/devices/Material.h"
#include "host/devices/Sound.h"

// The carrier is kept by reference and must outlive the stack; rig and animator stay null until
// TakeRig.
PlateStack::PlateStack(host::Component& carrier, CarrierStyle style)
    : carrier(carrier), style(std::move(style)) {}

void PlateStack::TakeRig(host::SceneNode* barbellRoot, host::Animator* carrierAnimator) {
    animator = carrierAnimator;
    if (!barbellRoot) {
        carrier.host().log().error(carrier.node().path() + ": no barbellRoot, so it cannot carry plates");
        return;
    }
    if (barbellRoot->childCount() < kRigChildren) {
        carrier.host().log().error(barbellRoot->path() + " has " + std::to_string(barbellRoot->childCount()) +
                                   " children; the barbell rig needs " + std::to_string(kRigChildren) +
                                   " (plate container, right and left markers, horizontal and vertical bar "
                                   "poses, bar)");
        return;
    }
    weightPlateContainer = barbellRoot->child(kContainer);
    weightPlateRight = barbellRoot->child(kRightMarker);
    weightPlateLeft = barbellRoot->child(kLeftMarker);
    horizontalBarPos = barbellRoot->child(kHorizontalBarPos);
    verticalBarPos = barbellRoot->child(kVerticalBarPos);
    barbell = barbellRoot->child(kBarbell);
    // The label sits at index 6, so it needs a seventh child; with exactly six, countLabel stays
    // null and no count is shown.
    if (barbellRoot->childCount() > kCountLabel)
        countLabel = barbellRoot->child(kCountLabel)->getComponent<host::UIText>();
}

bool PlateStack::rigComplete() const {
    return weightPlateContainer && weightPlateRight && weightPlateLeft && horizontalBarPos &&
           verticalBarPos && barbell;
}

void PlateStack::PickUpPlate(host::vec3 origin) {
    host::Host& host = carrier.host();
    GameAssets* assets = GameAssets::instance(host);
    if (!rigComplete() || !assets) {
        host.log().warning(carrier.node().path() +
                           ": a plate was offered but there is no barbell rig or plate "
                           "template to take it");
        return;
    }
    if (style.pickUpFeedback) {
        if (AudioManager::instance)
            AudioManager::instance->PlaySound(AudioManager::instance->collect, kCollectVolume, false,
                                              nullptr);
        host.haptics().pulse(host::HapticType::HeavyImpact);
    }
    // The plate is created under the container because the tweens below move it in the container's
    // local space.
    host::SceneNode* plate = host.scene().instantiate(assets->weightPlate, origin, host::identityRotation(),
                                                      weightPlateContainer.get());
    // Leaving here keeps side, offset and colour untouched, so the next plate takes this slot.
    if (!plate) return;  // the host has logged why the template did not load
    pickedPlates.emplace_back(plate);

    // Right-side plates start one spacing out, so the two rows interleave instead of mirroring.
    auto& tweens = host.tweens();
    // Only a left plate raises the offset, and a right plate reuses the raised value. From an
    // offset of 0, the first plate goes left at 0 and leaves 0.08; the second goes right at +0.08;
    // the third goes left at -0.08 and leaves 0.16.
    if (currentIsRightHand) {
        tweens.moveLocal(*plate, weightPlateRight->localPosition() + host::vec3(currentPlateOffset, 0, 0),
                         kFlightSeconds);
        tweens.rotateLocal(*plate, weightPlateRight->localRotation(), kFlightSeconds);
    } else {
        tweens.moveLocal(*plate, weightPlateLeft->localPosition() - host::vec3(currentPlateOffset, 0, 0),
                         kFlightSeconds);
        tweens.rotateLocal(*plate, weightPlateLeft->localRotation(), kFlightSeconds);
        currentPlateOffset += plateOffset;
        // The colour steps on left plates only, before the Paint call below, so a left plate and
        // the right plate after it share a colour.
        if (style.cycleColors) AdvanceColor();
    }
    currentIsRightHand = !currentIsRightHand;
    CheckBarbellHold();
    if (style.cycleColors) Paint(*plate);
}

void PlateStack::SpendPlate(host::SceneNode& target, const PlateReceiver& receiver) {
    if (pickedPlates.empty()) {
        carrier.host().log().warning(carrier.node().path() +
                                     ": asked to hand over a plate it does not carry");
        return;
    }
    host::Ref<host::SceneNode> plate = pickedPlates.back();
    pickedPlates.pop_back();
    // The machine counts the plate whether or not something else destroyed it on the way.
    receiver.plates.push_back(plate);
    // A destroyed plate skips only the reparenting and the flight; side, offset and bar are still
    // updated below.
    if (plate) {
        if (!receiver.container)
            carrier.host().log().warning(receiver.node.path() +
                                         ": no plateContainer; the plate stays at the scene root");
        plate->setParent(receiver.container, true);
        // World tweens replace the unfinished pick-up tweens of the same properties, so a plate
        // handed over mid-flight still ends on its slot.
        carrier.host().tweens().moveWorld(*plate, target.position(), kFlightSeconds);
        carrier.host().tweens().rotateWorld(*plate, target.rotation(), kFlightSeconds);
        if (style.resetScaleOnHandOver) plate->setLocalScale(host::vec3(1, 1, 1));
    }
    // The flag names the side after the removed plate's, so true means that plate was a left one
    // and had raised the offset. With three plates the state is 0.16 and true; handing one over
    // restores 0.08 and false, as it was before the third pick-up.
    if (currentIsRightHand) currentPlateOffset -= plateOffset;
    currentIsRightHand = !currentIsRightHand;
    CheckBarbellHold();
}

bool PlateStack::isCapacityFull() const {
    const GlobalVariables* registry = GlobalVariables::instance.get();
    if (!registry || !style.capacity) return true;  // no capacity known: take nothing rather than anything
    // The style's member pointer selects the stat to compare; with a capacity of 4, the fourth
    // plate makes this true.
    return pickedPlatesAmount() >= registry->*style.capacity;
}

void PlateStack::CheckBarbellHold() {
    const bool carrying = pickedPlatesAmount() >= 1;
    if (animator) animator->setBool("hasPlates", carrying);
    if (style.onHoldCheck) style.onHoldCheck(carrying);
    const host::Ref<host::SceneNode>& pose = carrying ? horizontalBarPos : verticalBarPos;
    if (barbell && pose) {
        barbell->setPosition(pose->position());
        barbell->setRotation(pose->rotation());
    }
    // An empty bar is not shown: in the resting pose it would float at the knees.
    if (barbell) barbell->setActive(carrying);
    if (countLabel) {
        // The text is written even while the label is hidden, so ShowCount only has to switch it
        // on.
        countLabel->text = std::to_string(pickedPlatesAmount());
        countLabel->node().setActive(carrying && countShown);
    }
}

void PlateStack::ShowCount(bool shown) {
    countShown = shown;
    if (countLabel) countLabel->node().setActive(shown && hasPlate());
}

void PlateStack::AdvanceColor() {
    const GlobalVariables* registry = GlobalVariables::instance.get();
    if (!registry || registry->plateColors.empty()) {
        carrier.host().log().warning("no plateColors to paint the plates with");
        return;
    }
    ++currentColorCount;
    // The step comes before the read: with three colours the index runs 1, 2, 0, and a single
    // colour stays at 0.
    if (currentColorCount >= static_cast<int>(registry->plateColors.size())) currentColorCount = 0;
    currentColor = registry->plateColors[static_cast<size_t>(currentColorCount)];
}

void PlateStack::Paint(host::SceneNode& plate) const {
    if (style.onPaint) style.onPaint(plate);
    if (auto* renderer = plate.getComponent<host::Renderer>())
        renderer->color = currentColor;
    else
        carrier.host().log().warning(plate.path() + ": the plate has no Renderer to paint");
}
