/*
 * Builds scene nodes from JSON, for a whole scene or one template, in two passes. Loader::node()
 * walks the JSON, makes nodes and components and queues each component's fields; finish() reads
 * those fields and then creates the new components, so a reference may name a node that comes
 * later. A placed template goes through the same recursion with a File of its own, against whose
 * roots its references resolve. Every root must be built and registered before finish(). On a
 * SceneError the nodes made so far are destroyed; loadScene rethrows, instantiation logs and
 * returns null.
 */
#include "host/SceneFile.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

#include "host/Host.h"
#include "host/JsonInput.h"
#include "host/Navigation.h"
#include "host/Scene.h"

namespace host {

namespace {

/// Templates placed inside templates, at most this deep.
constexpr int kMaxTemplateDepth = 16;

// Must list each key that node() reads: a key missing here is refused before node() looks at it.
bool isNodeKey(std::string_view key) {
    for (std::string_view k :
         {"name", "tag", "active", "position", "rotation", "scale", "components", "children", "template"})
        if (k == key) return true;
    return false;
}

// Keeps '/' and '.' out of the file path built from the name: "Door_2" passes, "a/b", "a.b" and
// the empty name do not. The cast matters because isalnum is undefined for negative char values.
bool plainName(std::string_view name) {
    if (name.empty()) return false;
    for (char ch : name)
        if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-')) return false;
    return true;
}

/// One file taking part in a load: its roots, against which its references resolve.
struct File {
    std::string name;
    /// Roots by the name they had in this file (a placement may rename a template's root later).
    std::vector<std::pair<std::string, SceneNode*>> roots;
    void addRoot(SceneNode& n) { roots.emplace_back(n.name(), &n); }

    // The resolver captures this File by pointer and looks at its roots only when called, so roots
    // added after the context was made are still found.
    ReadContext context(const std::string& path) const {
        ReadContext c;
        c.file = name;
        c.path = path;
        // "Gym/Door/Handle" picks the root "Gym" and asks it for "Door/Handle"; a bare "Gym" gives
        // the root itself. The first root of that name decides, even if the rest of the path is
        // not found under it.
        c.resolve = [this](std::string_view ref) -> SceneNode* {
            size_t slash = ref.find('/');
            std::string_view rootName = ref.substr(0, slash);
            for (auto& [name, r] : roots)
                if (name == rootName)
                    return slash == std::string_view::npos ? r : r->find(ref.substr(slash + 1));
            return nullptr;
        };
        return c;
    }
};

/// Builds nodes first, then sets every component's fields (so references can name any node of the
/// file), then runs the components' onCreate in creation order.
class Loader {
public:
    explicit Loader(Host& host) : host_(host) {}

    /// Starts the chain of templates being placed (a template being instantiated by name).
    void placing(std::string name) { placing_.push_back(std::move(name)); }

    File& file(std::string name) {
        files_.push_back(std::make_unique<File>());
        files_.back()->name = std::move(name);
        return *files_.back();
    }

    // Builds the node for `j` under `parent` and returns it, with its component fields still
    // unread. `depth` counts nested template placements, not levels of the tree, so children get
    // the same depth as their parent.
    SceneNode& node(File& f, const Json& j, const std::string& path, SceneNode* parent, int depth) {
        // Only the outermost call sets this; nested calls compare against it to tell top nodes
        // from descendants.
        if (level_ == 0) topParent_ = parent;
        ++level_;
        // Lowers the level on exceptions too, as any check below may throw.
        struct Leave {
            int& level;
            ~Leave() { --level; }
        } leave{level_};
        if (!j.is_object()) f.context(path).fail("a node object", j);
        for (auto it = j.begin(); it != j.end(); ++it)
            if (!isNodeKey(it.key()))
                f.context(path + "/" + excerpt(it.key()))
                    .fail(
                        "a node key (name, tag, active, position, rotation, scale, components, children or "
                        "template), not \"" +
                        excerpt(it.key()) + "\"");
        const bool placed = j.contains("template");
        SceneNode* n;
        if (placed) {
            const std::string name = read<std::string>(f, j["template"], path + "/template");
            if (!plainName(name))
                f.context(path + "/template")
                    .fail("a template name of letters, digits, _ and -, not \"" + excerpt(name) + "\"");
            if (std::find(placing_.begin(), placing_.end(), name) != placing_.end())
                f.context(path + "/template")
                    .fail("a template that does not place itself; found the cycle " + cycle(name));
            // From a scene, placements at depths 0 to 15 pass and one at depth 16 is refused. A
            // template instantiated by name starts at depth 1, so it counts as the first level
            // itself.
            if (depth >= kMaxTemplateDepth)
                f.context(path + "/template")
                    .fail("templates nested at most " + std::to_string(kMaxTemplateDepth) + " deep");
            const Json* source = templateJson(f, name, path + "/template");
            // Each placement gets its own File, even of the same template, so references in two
            // copies stay within their own copy.
            File& inner = file(host_.templatePath(name));
            placing_.push_back(name);
            // The placement makes no node of its own: the template's root becomes the node,
            // directly under `parent`. The empty path makes errors count from the top of the
            // template's file.
            n = &node(inner, *source, "", parent, depth + 1);
            placing_.pop_back();
            // Must come before the placement's own "name" is applied below, so that the template's
            // references still find the root by the name its file uses.
            inner.addRoot(*n);
        } else {
            if (!j.contains("name")) f.context(path).fail("a node with a \"name\"");
            // Counted before the node is made, so the node over the limit never exists. A
            // placement is counted through its template's root.
            count(f, path);
            n = &host_.scene().createNode("", parent);
            if (parent == topParent_) tops_.push_back(n);
        }
        if (auto it = j.find("name"); it != j.end()) n->setName(read<std::string>(f, *it, path + "/name"));
        // Registers a root of the scene file under its final name, a renamed template root
        // included. Template roots have a depth above 0 and are added by whoever placed them.
        if (!parent && depth == 0) f.addRoot(*n);
        if (auto it = j.find("tag"); it != j.end()) n->setTag(read<std::string>(f, *it, path + "/tag"));
        if (auto it = j.find("position"); it != j.end())
            n->setLocalPosition(read<vec3>(f, *it, path + "/position"));
        if (auto it = j.find("rotation"); it != j.end())
            n->setLocalRotation(eulerDegrees(read<vec3>(f, *it, path + "/rotation")));
        if (auto it = j.find("scale"); it != j.end()) n->setLocalScale(read<vec3>(f, *it, path + "/scale"));
        if (auto it = j.find("active"); it != j.end()) n->setActive(read<bool>(f, *it, path + "/active"));
        // For a placement this runs after the template's own components were queued, so finish()
        // reads the placement's values last and they win.
        if (auto it = j.find("components"); it != j.end())
            components(f, *n, *it, path + "/components", placed);
        // Children listed on a placement are added beside those the template already made.
        if (auto it = j.find("children"); it != j.end()) {
            if (!it->is_array()) f.context(path + "/children").fail("an array of nodes", *it);
            for (size_t i = 0; i < it->size(); ++i)
                node(f, (*it)[i], path + "/children/" + std::to_string(i), n, depth);
        }
        return *n;
    }

    /// The outermost nodes made so far (each placed template's root among them), even those of a
    /// node that failed half way: destroying them undoes the load.
    const std::vector<SceneNode*>& tops() const { return tops_; }

    /// Sets the fields of every component made so far, then creates them.
    void finish() {
        // The queue runs in the order it was filled. field() is used without a null check because
        // components() refused unknown keys.
        for (const Pending& p : pending_) {
            const TypeInfo* info = p.component->typeInfo();
            for (auto it = p.fields->begin(); it != p.fields->end(); ++it) {
                if (it.key() == "type") continue;
                info->field(it.key())->read(*p.component, *it, p.file->context(p.path + "/" + it.key()));
            }
        }
        // Runs only after all fields are set, so no component is created while another still lacks
        // its values.
        host_.scene().create(created_);
    }

private:
    struct Pending {
        Component* component;
        // Points into the parsed JSON, which must stay in place until finish() has read it.
        const Json* fields;
        std::string path;
        const File* file;
    };

    template <class T>
    static T read(const File& f, const Json& j, const std::string& path) {
        T value{};
        FieldCodec<T>::read(j, value, f.context(path));
        return value;
    }

    // Reports a failed load at the place that asked for the template, with the original message
    // appended. The catch branch returns nothing, so it relies on fail() not returning.
    const Json* templateJson(const File& f, const std::string& name, const std::string& path) {
        try {
            return &host_.templates().get(host_, name);
        } catch (const SceneError& e) {
            f.context(path).fail(std::string("a loadable template: ") + e.what());
        }
    }

    // Checks the type and keys of each entry and queues it; the values themselves are read in
    // finish(). With `overrides`, an entry changes the node's first component of the same type, if
    // it has one.
    void components(const File& f, SceneNode& n, const Json& list, const std::string& path, bool overrides) {
        if (!list.is_array()) f.context(path).fail("an array of components", list);
        for (size_t i = 0; i < list.size(); ++i) {
            const Json& entry = list[i];
            const std::string at = path + "/" + std::to_string(i);
            if (!entry.is_object()) f.context(at).fail("a component object", entry);
            auto type = entry.find("type");
            if (type == entry.end() || !type->is_string())
                f.context(at + "/type").fail("a component type name");
            const TypeInfo* info = ComponentTypes::all().find(type->get<std::string>());
            if (!info || !info->make)
                f.context(at + "/type")
                    .fail("a known component type, not \"" + excerpt(type->get<std::string>()) + "\"");
            for (auto it = entry.begin(); it != entry.end(); ++it)
                if (it.key() != "type" && !(info->field(it.key()) && info->field(it.key())->isSceneField())) {
                    std::string known;
                    for (const FieldInfo& field : info->fields)
                        if (field.isSceneField()) known += (known.empty() ? "" : ", ") + field.name;
                    f.context(at + "/" + excerpt(it.key()))
                        .fail(info->name + " has no scene field \"" + excerpt(it.key()) + "\"" +
                              (known.empty() ? " (it has none)" : " (its fields: " + known + ")"));
                }
            Component* target = nullptr;
            // On a plain node this search is skipped, so two entries of one type make two
            // components.
            if (overrides)
                for (auto& c : n.components())
                    if (c->typeInfo() == info) {
                        target = c.get();
                        break;
                    }
            if (!target) {
                target = &n.attach(info->make(), false);
                // A reused component is already in this list from its template, and adding it
                // again would create it twice.
                created_.push_back(target);
            }
            pending_.push_back({target, &entry, at, &f});
        }
    }

    /// "A → B → A": the chain of templates being placed, from the first placement of `name`.
    std::string cycle(const std::string& name) const {
        std::string chain;
        for (auto it = std::find(placing_.begin(), placing_.end(), name); it != placing_.end(); ++it)
            chain += *it + " → ";
        return chain + name;
    }

    /// Counts one more node of this load, refusing the load past the limit (templates that place
    /// each other several times multiply fast).
    void count(const File& f, const std::string& path) {
        if (++nodes_ > kMaxNodesPerLoad)
            f.context(path).fail("at most " + std::to_string(kMaxNodesPerLoad) +
                                 " nodes in one scene or template, counting the nodes of every placed "
                                 "template; this one makes more");
    }

    Host& host_;
    /// Templates being placed, outermost first, to catch one that places itself.
    std::vector<std::string> placing_;
    /// Nodes made by this load so far.
    size_t nodes_ = 0;
    /// How many node() calls are under way, and the parent the outermost one was given.
    int level_ = 0;
    SceneNode* topParent_ = nullptr;
    std::vector<SceneNode*> tops_;
    // Held by pointer so that a File keeps its address while nested templates add more: node()
    // calls under way, queued fields and resolvers all refer to it.
    std::vector<std::unique_ptr<File>> files_;
    std::vector<Pending> pending_;
    std::vector<Component*> created_;
};

}  // namespace

// The name is checked before a path is made from it. A file that fails to parse throws before the
// insertion, so nothing is cached for it and the next call tries again.
const Json& TemplateCache::get(Host& host, std::string_view name) {
    if (auto it = loaded_.find(name); it != loaded_.end()) return it->second;
    if (!plainName(name))
        throw SceneError("\"" + excerpt(name) + "\" is not a template name (letters, digits, _ and -)");
    Json j = JsonInput::parseFile(host.templatePath(name));
    return loaded_.emplace(std::string(name), std::move(j)).first->second;
}

// The shape of the scene is checked before the try block, when there are no nodes to undo yet.
void loadScene(Host& host, const Json& scene, const std::string& file) {
    Loader loader(host);
    File& f = loader.file(file);
    ReadContext top = f.context("");
    if (!scene.is_object()) top.fail("a scene object {\"nodes\": [...]}", scene);
    for (auto it = scene.begin(); it != scene.end(); ++it)
        if (it.key() != "nodes")
            f.context("/" + excerpt(it.key()))
                .fail("only \"nodes\" at the top of a scene, not \"" + excerpt(it.key()) + "\"");
    auto nodes = scene.find("nodes");
    if (nodes == scene.end() || !nodes->is_array()) f.context("/nodes").fail("an array of nodes");
    try {
        for (size_t i = 0; i < nodes->size(); ++i)
            loader.node(f, (*nodes)[i], "/nodes/" + std::to_string(i), nullptr, 0);
        loader.finish();
        // Inside the try block, so a failure here also undoes the load.
        host.navigation().bake();
    } catch (...) {
        for (SceneNode* n : loader.tops()) host.scene().destroy(*n);
        host.scene().destroyPending();
        throw;
    }
}

void loadSceneFile(Host& host, const std::string& path) {
    loadScene(host, JsonInput::parseFile(path), path);
}

namespace {
// A null `position` or `rotation` keeps what the template's root has from its file.
SceneNode* instantiateTemplate(Host& host, const Template& source, const vec3* position, const quat* rotation,
                               SceneNode* parent) {
    Loader loader(host);
    SceneNode* made = nullptr;
    try {
        const Json& j = host.templates().get(host, source.name);
        File& t = loader.file(host.templatePath(source.name));
        // Starts the chain with this template, so that one placing itself is caught at its first
        // placement.
        loader.placing(source.name);
        // Depth 1 keeps node() from registering the root when `parent` is null; the next line does
        // it for either case.
        made = &loader.node(t, j, "", parent, 1);
        t.addRoot(*made);
        // Placed before its components are created, so onCreate sees the world pose.
        if (position) made->setPosition(*position);
        if (rotation) made->setRotation(*rotation);
        loader.finish();
    } catch (const SceneError& e) {
        host.log().error(std::string("cannot instantiate template \"") + source.name + "\": " + e.what());
        for (SceneNode* n : loader.tops()) host.scene().destroy(*n);
        return nullptr;
    }
    return made;
}
}  // namespace

SceneNode* Scene::instantiate(const Template& source, vec3 position, quat rotation, SceneNode* parent) {
    return instantiateTemplate(*host_, source, &position, &rotation, parent);
}

SceneNode* Scene::instantiate(const Template& source, SceneNode* parent) {
    return instantiateTemplate(*host_, source, nullptr, nullptr, parent);
}

}  // namespace host
