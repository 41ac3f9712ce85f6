#pragma once
// A node's animated model: controller parameters and blend-shape weights. Both record what
// they were set to, so tests and the state dump can read them.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/devices/BoundedHistory.h"
#include "host/scene/Component.h"
#include "host/scene/Fields.h"

namespace host {

/// Animation controller parameters of a node's animated model.
class Animator : public Component {
public:
    void setBool(std::string_view name, bool value) { set(bools_, name, value); }
    bool getBool(std::string_view name) const;
    void setFloat(std::string_view name, float value) { set(floats_, name, value); }
    float getFloat(std::string_view name) const;
    /// Fires a trigger; the most recent triggers fired are kept in order.
    void setTrigger(std::string_view name) { triggers_.push(std::string(name)); }
    const std::vector<std::string>& triggers() const { return triggers_.kept(); }

private:
    /// Parameters by name, in the order first set. A controller has a handful, which characters
    /// set every frame: a look along the list finds one with no key built and few comparisons.
    template <class T>
    using Parameters = std::vector<std::pair<std::string, T>>;
    template <class T>
    static void set(Parameters<T>& values, std::string_view name, T value) {
        for (auto& [key, held] : values)
            if (key == name) {
                held = value;
                return;
            }
        values.emplace_back(name, value);
    }
    template <class T>
    static const T* find(const Parameters<T>& values, std::string_view name) {
        for (const auto& [key, held] : values)
            if (key == name) return &held;
        return nullptr;
    }

    Parameters<bool> bools_;
    Parameters<float> floats_;
    BoundedHistory<std::string> triggers_;
};

/// A skinned mesh's blend-shape weights, by index (0 to 100 each).
class SkinnedMesh : public Component {
public:
    /// Scene: initial weights; the list grows when a higher index is written.
    std::vector<float> blendShapeWeights;

    float getBlendShapeWeight(int index) const;
    void setBlendShapeWeight(int index, float weight);

    static void declare(TypeBuilder<SkinnedMesh>& t) {
        t.field("blendShapeWeights", &SkinnedMesh::blendShapeWeights);
    }
};

}  // namespace host
