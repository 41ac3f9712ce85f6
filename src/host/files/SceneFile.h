#pragma once
// Scene and template files (JSON). A scene file is {"nodes": [node, ...]}; a template file is one
// node. A node:
//
//   { "name": "Storage", "tag": "Untagged", "active": true,
//     "position": [x, y, z], "rotation": [x, y, z] (Euler degrees), "scale": [x, y, z],
//     "components": [ { "type": "BarbellStorage", "loadingCircle": "@Gym/HUD/Circle", ... } ],
//     "children": [ node, ... ] }
//
// or a placed template: { "template": "Customer", ...the same keys, all optional... }, whose
// "components" entries set fields on the template's own component of that type (or add one), and
// whose "nodes" change nodes inside it the same way, by their paths below its root:
// "nodes": { "Model/Rig/Head": { "components": [...], "children": [...] } }. A template file may be
// such a placement: a template based on another.
// A reference is a path from a root of the same file ("@Gym/Storage/PlateOrigin").
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "host/scene/FieldCodec.h"

namespace host {

class Host;
class SceneNode;

/// The most nodes and components, counted together, one load may make: a scene with every
/// template it places, or one instantiated template. Templates that place each other several
/// times multiply fast (and so do components of a template placed many times); past this the load
/// is refused rather than left to exhaust the machine's memory or its frames.
constexpr size_t kMaxPartsPerLoad = 50000;

/// Loads a scene file into the host's scene: every node and component is made and every field
/// set before any `onCreate` runs; then `onCreate` (and `onEnabled`) run in creation order.
/// Throws SceneError naming the file, the JSON path and what was expected.
void loadSceneFile(Host& host, const std::string& path);
/// The same from JSON already parsed; `file` names it in errors.
void loadScene(Host& host, const Json& scene, const std::string& file);

/// What one load makes, checked against its files once (SceneFile.cpp).
struct LoadPlan;

/// Parsed template files by name, read once per host, and what each makes, planned once.
class TemplateCache {
public:
    struct Entry {
        /// The file it was read from.
        std::string path;
        Json json;
        /// What an instantiation makes; planned at the first.
        std::shared_ptr<const LoadPlan> plan;
    };
    /// The template's file and JSON; throws SceneError when the name is not a plain name, the
    /// file is missing or it is not valid JSON.
    const Entry& entry(Host& host, std::string_view name);
    /// What instantiating the template makes; throws SceneError as entry() does, or naming the
    /// file, the JSON path and what was expected where the template (or one it places) is wrong.
    const LoadPlan& plan(Host& host, std::string_view name);

private:
    std::map<std::string, Entry, std::less<>> loaded_;
};

}  // namespace host
