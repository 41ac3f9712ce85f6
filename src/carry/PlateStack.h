#pragma once
// The plates a carrier holds on its barbell: taken at the plate storage, handed to the machines.
// The player and the trainers carry the same stack; `CarrierStyle` holds the few points in which
// they differ, so the stack itself is written once.
#include <functional>
#include <utility>
#include <vector>

#include "host/Math.h"
#include "host/scene/Object.h"

namespace host {
class Animator;
class Component;
class SceneNode;
class UIText;
}  // namespace host

class GlobalVariables;

/// Where a handed-over plate goes: a machine's list of its plates and the node they stand under
/// (the stack includes no station; the machine says this much of itself).
struct PlateReceiver {
    /// The receiving machine's node, named in the log.
    const host::SceneNode& node;
    /// Its plates, in slot order; the handed-over plate is appended.
    std::vector<host::Ref<host::SceneNode>>& plates;
    /// The parent of its plates; null leaves the plate at the scene root, with a warning.
    host::SceneNode* container;
};

/// Who hands plates to a machine: the player and the trainers. A machine takes a plate by asking its
/// carrier to hand the most recent one over, and knows no more of it.
class PlateCarrier {
public:
    /// Hands the most recent plate to `receiver`, onto its slot `target`; the caller has found
    /// the carrier holding a plate.
    virtual void SpendPlate(host::SceneNode& target, const PlateReceiver& receiver) = 0;

protected:
    ~PlateCarrier() = default;
};

/// What one kind of carrier does differently with its stack.
struct CarrierStyle {
    /// The registry stat that caps the load (the player's or the trainers' capacity).
    int GlobalVariables::*capacity = nullptr;
    /// A pick-up sounds the `collect` clip and gives a heavy haptic.
    bool pickUpFeedback = false;
    /// Plates are painted in turn from the registry's `plateColors` (see `onPaint`); otherwise
    /// their own random ColorChanger colours them.
    bool cycleColors = false;
    /// A handed-over plate gets unit local scale under the machine instead of keeping its world size.
    bool resetScaleOnHandOver = false;
    /// Told the outcome of every hold check (true while plates are carried); may be empty.
    std::function<void(bool carrying)> onHoldCheck = nullptr;
    /// Told of every plate just before the stack paints it (colour-cycling carriers), so whatever
    /// would colour the plate over can be switched off; may be null.
    void (*onPaint)(host::SceneNode& plate) = nullptr;
};

class PlateStack {
public:
    /// Spacing between neighbouring plates on one side of the bar, in the container's units.
    static constexpr float plateOffset = 0.08f;
    /// Seconds a plate takes to fly onto the bar or onto a machine slot.
    static constexpr double kFlightSeconds = 0.5;
    /// Volume of the pick-up clip.
    static constexpr float kCollectVolume = 1;
    /// Children of `barbellRoot` that the stack works with, by index.
    enum RigChild {
        kContainer,
        kRightMarker,
        kLeftMarker,
        kHorizontalBarPos,
        kVerticalBarPos,
        kBarbell,
        kRigChildren,
        /// Optional: a text label that shows the count while plates are carried.
        kCountLabel = kRigChildren
    };

private:
    /// The carrier whose host, scene and log the stack uses.
    host::Component& carrier;
    /// How this carrier differs from the others.
    CarrierStyle style;
    /// The controller whose "hasPlates" shows the carrying pose.
    host::Ref<host::Animator> animator;
    /// Parent of every carried plate; placed at the identity within `barbellRoot`.
    host::Ref<host::SceneNode> weightPlateContainer;
    /// Local pose of the innermost right-side plate.
    host::Ref<host::SceneNode> weightPlateRight;
    /// Local pose of the innermost left-side plate.
    host::Ref<host::SceneNode> weightPlateLeft;
    /// World pose of the bar while plates are carried.
    host::Ref<host::SceneNode> horizontalBarPos;
    /// World pose of the bar while nothing is carried.
    host::Ref<host::SceneNode> verticalBarPos;
    /// The visible bar, moved between the two poses; shown only while plates are carried.
    host::Ref<host::SceneNode> barbell;
    /// The rig's count label, if it has one.
    host::Ref<host::UIText> countLabel;
    /// The count label may show (no station shows the count instead).
    bool countShown = true;
    /// Carried plates, oldest first; the last one is handed over next.
    std::vector<host::Ref<host::SceneNode>> pickedPlates;
    /// The side of the next plate (true = right, toward the container's +X).
    bool currentIsRightHand = false;
    /// Outward shift of the next plate from its side's marker.
    float currentPlateOffset = 0;
    /// Index into `plateColors` of the colour new plates get (colour-cycling carriers).
    int currentColorCount = 0;
    /// The colour new plates are painted with (colour-cycling carriers).
    host::Color currentColor{};

public:
    PlateStack(host::Component& carrier, CarrierStyle style);

    /// Takes the six rig children of `barbellRoot` and the controller that shows the carrying pose;
    /// logs what is missing (the stack then leaves plates alone).
    void TakeRig(host::SceneNode* barbellRoot, host::Animator* carrierAnimator);

    /// Creates a plate at world `origin` and flies it onto the next side of the bar. The caller has
    /// found `isCapacityFull()` false.
    void PickUpPlate(host::vec3 origin);
    /// Hands the most recent plate over to `receiver`, flying it onto the slot `target`. The
    /// caller has found `hasPlate()` true.
    void SpendPlate(host::SceneNode& target, const PlateReceiver& receiver);
    /// The load has reached the carrier's capacity (true at equality; true without a registry).
    bool isCapacityFull() const;
    bool hasPlate() const { return !pickedPlates.empty(); }
    int pickedPlatesAmount() const { return static_cast<int>(pickedPlates.size()); }
    /// Puts the bar and the "hasPlates" parameter in line with the load.
    void CheckBarbellHold();
    /// Lets the count label show while plates are carried, or keeps it hidden (a station that
    /// shows the count itself), from now on.
    void ShowCount(bool shown);

    const std::vector<host::Ref<host::SceneNode>>& plates() const { return pickedPlates; }
    bool nextIsRight() const { return currentIsRightHand; }
    float nextOffset() const { return currentPlateOffset; }
    host::Color color() const { return currentColor; }

private:
    /// Every rig child was found.
    bool rigComplete() const;
    /// Moves to the next colour of the registry's list, wrapping to the first.
    void AdvanceColor();
    /// Gives `plate` the current colour, after telling `onPaint`.
    void Paint(host::SceneNode& plate) const;
};
