#pragma once
// Resources the game names in its scene fields: node templates and sound clips.
#include <string>

namespace host {

/// A node template, loaded by name from the templates folder when instantiated.
struct Template {
    std::string name;
    explicit operator bool() const { return !name.empty(); }
    bool operator==(const Template&) const = default;
};

/// A sound clip, by name.
struct AudioClip {
    std::string name;
    explicit operator bool() const { return !name.empty(); }
    bool operator==(const AudioClip&) const = default;
};

}  // namespace host
