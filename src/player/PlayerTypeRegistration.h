#pragma once

/// Declares the component types of this folder to the scene loader, and hands the wallet the
/// counter it tells of its changes (core/HandedDown.h).
void registerPlayerComponents();
