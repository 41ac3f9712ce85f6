#pragma once
// A node's animated model: controller parameters and blend-shape weights. Both record what
// they were set to, so tests and the state dump can read them.
#include <functional>
#include <map>
#include <string>
#include <string_view>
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
    /// Characters set parameters every frame: a parameter set before is found by its name as
    /// given, and only a new one makes a key.
    template <class T>
    static void set(std::map<std::string, T, std::less<>>& values, std::string_view name, T value) {
        if (auto it = values.find(name); it != values.end())
            it->second = value;
        else
            values.emplace(name, value);
    }

    std::map<std::string, bool, std::less<>> bools_;
    std::map<std::string, float, std::less<>> floats_;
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
