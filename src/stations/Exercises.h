#pragma once
// The kinds of the gym's machines and their exercises: how a customer's body moves on each, by the
// animation trigger a machine names in its `equipmentAnimation`. A new kind of machine is one
// `AddMachineKind` call here.
#include <string>

#include "host/devices/Motions.h"

/// One kind of gym machine.
struct MachineKind {
    /// The name scenes give it (`equipmentType`), and the customers' gadget for it.
    std::string type;
    /// The animation trigger of its exercise (`equipmentAnimation`).
    std::string animation;
    /// How a body moves on it; `movesMachine` moves the machine's moving part with the repetitions.
    host::MotionPose exercise;
};

/// Lets scenes name `kind.type` and registers its exercise with the renderer's motion table.
void AddMachineKind(const MachineKind& kind);

/// Registers the gym's own kinds of machine, the default exercise ("Train") and the machines'
/// "Revert" (back to standing).
void registerExercises();
