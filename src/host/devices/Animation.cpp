/*
 * Reads animator parameters and reads and writes blend-shape weights, where a parameter or weight
 * that was not set reads as false or 0.
 */
#include "host/devices/Animation.h"

#include <cstddef>

namespace host {

bool Animator::getBool(std::string_view name) const {
    const bool* value = find(bools_, name);
    return value && *value;
}

float Animator::getFloat(std::string_view name) const {
    const float* value = find(floats_, name);
    return value ? *value : 0.0f;
}

float SkinnedMesh::getBlendShapeWeight(int index) const {
    return index >= 0 && static_cast<size_t>(index) < blendShapeWeights.size() ? blendShapeWeights[index]
                                                                               : 0.0f;
}

// Negative indices are ignored. Writing index 5 to a list of 2 grows it to 6, with 0 at indices 2
// to 4.
void SkinnedMesh::setBlendShapeWeight(int index, float weight) {
    if (index < 0) return;
    if (static_cast<size_t>(index) >= blendShapeWeights.size()) blendShapeWeights.resize(index + 1, 0.0f);
    blendShapeWeights[index] = weight;
}

}  // namespace host
