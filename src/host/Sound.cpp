/*
 * Counts how often a clip was started, matching its exact name against the recorded plays.
 */
#include "host/Sound.h"

#include <algorithm>

namespace host {

int SoundManager::count(std::string_view clip) const {
    return static_cast<int>(
        std::count_if(played_.begin(), played_.end(), [&](auto& p) { return p.clip == clip; }));
}

}  // namespace host
