#pragma once
// Finds the game's components by their declared type name, the way the app sees the scene.
#include <string_view>
#include <vector>

#include "app/GameTypes.h"
#include "host/scene/Fields.h"
#include "host/scene/Scene.h"

namespace app {

class ComponentLookup {
public:
    ComponentLookup(const host::Scene& scene, const GameTypes& types) : scene_(scene), types_(types) {}

    const host::Scene& scene() const { return scene_; }
    const GameTypes& types() const { return types_; }

    /// Whether `c` was declared under the type name `type`.
    static bool isA(const host::Component& c, std::string_view type);
    /// The first component of `type` on `node` itself, or null.
    static host::Component* onNode(const host::SceneNode& node, std::string_view type);
    /// Writes declared scene fields of `c` by name from a JSON object; throws host::SceneError
    /// (through `where`) for an unknown name, a run-time value or a value of the wrong type.
    static void writeFields(host::Component& c, const host::Json& values, const host::ReadContext& where);

    /// Every component of `type` on nodes active in hierarchy, in scan order; with
    /// `includeInactive`, those under hidden nodes as well.
    std::vector<host::Component*> all(std::string_view type, bool includeInactive = false) const;
    /// The first active component of `type` in scan order, or null.
    host::Component* first(std::string_view type) const;
    /// The state registry, or null when the scene has none.
    host::Component* registry() const { return first(types_.registry); }
    /// The registry list holding stations of `type`, or null when no list holds that type.
    const RegistryList* listOf(std::string_view type) const;
    /// One entry per item of the registry's list, in list order: the component of the list's type
    /// on the node it names, or null where the item names nothing (any more). Empty without a
    /// registry.
    std::vector<host::Component*> entries(const RegistryList& list) const;

private:
    const host::Scene& scene_;
    const GameTypes& types_;
};

}  // namespace app
