#pragma once

/// Declares the component types of this folder to the scene loader.
void registerCoreComponents();
