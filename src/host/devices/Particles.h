#pragma once
// Particle effects, counted as they play.
#include "host/scene/Component.h"

namespace host {

/// A particle effect; `play()` counts.
class ParticleEffect : public Component {
public:
    void play() { ++playCount_; }
    int playCount() const { return playCount_; }

private:
    int playCount_ = 0;
};

}  // namespace host
