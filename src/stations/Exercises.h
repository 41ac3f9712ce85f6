#pragma once
// The exercises of the gym's machines: how a customer's body moves on each, by the animation
// trigger a machine names in its `equipmentAnimation`. A new kind of machine adds its own here.

/// Registers every machine's exercise, and the machines' "Revert" (back to standing), with the
/// renderer's motion table.
void registerExercises();
