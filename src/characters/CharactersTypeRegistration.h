#pragma once

/// Declares the component types of this folder to the scene loader, and hands the core what it
/// reads of them and the stations how to bring customers and trainers in (core/HandedDown.h).
void registerCharactersComponents();
