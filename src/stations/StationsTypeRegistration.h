#pragma once

/// Declares the component types of this folder to the scene loader, and hands the core what it
/// reads of them (core/HandedDown.h).
void registerStationsComponents();
