#include "host/files/SceneFile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>
#include <sstream>
#include <vector>

#include "host/Host.h"
#include "host/files/JsonInput.h"
#include "host/navigation/Navigation.h"
#include "host/scene/Scene.h"

namespace host {

namespace {

/// Templates placed inside templates, at most this deep.
constexpr int kMaxTemplateDepth = 16;
/// The farthest a node may be placed from its parent along any axis, world units (the gym spans
/// tens), and the least and most it may be scaled along any axis.
constexpr float kMaxCoordinate = 100000;
constexpr float kMinScale = 0.001f;
constexpr float kMaxScale = 1000;

/// 100000, 0.001: a limit as a message writes it.
std::string formatNumber(float v) {
    std::ostringstream text;
    text << v;
    return text.str();
}

bool isNodeKey(std::string_view key) {
    for (std::string_view k : {"name", "tag", "active", "position", "rotation", "scale", "components",
                               "children", "template", "nodes"})
        if (k == key) return true;
    return false;
}

/// The keys a change to a node inside a placed template may carry: all but its name (which the
/// template's own references go by), a template and further changes.
bool isChangeKey(std::string_view key) {
    return key != "name" && key != "template" && key != "nodes" && isNodeKey(key);
}

/// `key` as one step of a JSON pointer (RFC 6901): "~" and "/" escaped.
std::string pointerStep(std::string_view key) {
    std::string out;
    for (char ch : key) {
        if (ch == '~')
            out += "~0";
        else if (ch == '/')
            out += "~1";
        else
            out += ch;
    }
    return out;
}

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

    /// The read context of `path`, a field or node in this file. One context serves every read of
    /// the file: each read is over before the next begins, and its path is written into room the
    /// context already has, so reading a template's fields builds no strings or callbacks.
    const ReadContext& context(std::string_view path, std::string_view key = {}) const {
        if (!ctx_.resolve) {
            ctx_.file = name;
            ctx_.resolve = [this](std::string_view ref) -> SceneNode* {
                size_t slash = ref.find('/');
                std::string_view rootName = ref.substr(0, slash);
                for (auto& [rootNameHere, r] : roots)
                    if (rootNameHere == rootName)
                        return slash == std::string_view::npos ? r : r->find(ref.substr(slash + 1));
                return nullptr;
            };
        }
        ctx_.path.assign(path);
        if (!key.empty()) ctx_.path.append("/").append(key);
        return ctx_;
    }

private:
    mutable ReadContext ctx_;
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

    /// Makes the node `j` of file `f` at `path` in it under `parent`.
    SceneNode& node(File& f, const Json& j, std::string_view path, SceneNode* parent, int depth) {
        const size_t start = path_.size();
        path_.append(path);
        SceneNode& n = nodeAt(f, j, start, parent, depth);
        path_.resize(start);
        return n;
    }

    /// The outermost nodes made so far (each placed template's root among them), even those of a
    /// node that failed half way: destroying them undoes the load.
    const std::vector<SceneNode*>& tops() const { return tops_; }

    /// Sets the fields of every component made so far, then creates them.
    void finish() {
        for (const Pending& p : pending_) {
            const TypeInfo* info = p.component->typeInfo();
            const std::string_view at = std::string_view(pendingPaths_).substr(p.path, p.pathLength);
            for (auto it = p.fields->begin(); it != p.fields->end(); ++it) {
                if (it.key() == "type") continue;
                info->field(it.key())->read(*p.component, *it, p.file->context(at, it.key()));
            }
        }
        host_.scene().create(created_);
    }

private:
    struct Pending {
        Component* component;
        const Json* fields;
        /// The component entry's path: `pathLength` characters of pendingPaths_ from `path`.
        size_t path;
        size_t pathLength;
        const File* file;
    };

    /// The node's path in its file is path_ from `start` as it stands on entry. The paths of the
    /// node's parts and children are written after it in path_ and cut off again: no string is
    /// made for a path unless a read fails.
    SceneNode& nodeAt(File& f, const Json& j, size_t start, SceneNode* parent, int depth) {
        const size_t end = path_.size();
        struct Leave {
            int& level;
            std::string& path;
            size_t end;
            ~Leave() {
                --level;
                path.resize(end);
            }
        } leave{level_, path_, end};
        if (level_++ == 0) topParent_ = parent;
        auto here = [&] { return std::string_view(path_).substr(start, end - start); };
        if (!j.is_object()) f.context(here()).fail("a node object", j);
        for (auto it = j.begin(); it != j.end(); ++it)
            if (!isNodeKey(it.key()))
                f.context(here(), excerpt(it.key()))
                    .fail(
                        "a node key (name, tag, active, position, rotation, scale, components, children, "
                        "template or nodes), not \"" +
                        excerpt(it.key()) + "\"");
        const bool placed = j.contains("template");
        SceneNode* n;
        if (placed) {
            const std::string name = read<std::string>(f, j["template"], here(), "template");
            if (!plainName(name))
                f.context(here(), "template")
                    .fail("a template name of letters, digits, _ and -, not \"" + excerpt(name) + "\"");
            if (std::find(placing_.begin(), placing_.end(), name) != placing_.end())
                f.context(here(), "template")
                    .fail("a template that does not place itself; found the cycle " + cycle(name));
            if (depth >= kMaxTemplateDepth)
                f.context(here(), "template")
                    .fail("templates nested at most " + std::to_string(kMaxTemplateDepth) + " deep");
            const TemplateCache::Entry& source = templateEntry(f, name, here());
            File& inner = file(source.path);
            placing_.push_back(name);
            // The template's own paths start afresh, after this node's.
            n = &nodeAt(inner, source.json, path_.size(), parent, depth + 1);
            placing_.pop_back();
            inner.addRoot(*n);
        } else {
            if (!j.contains("name")) f.context(here()).fail("a node with a \"name\"");
            count(f, here());
            n = &host_.scene().createNode("", parent);
            if (parent == topParent_) tops_.push_back(n);
        }
        if (auto it = j.find("name"); it != j.end()) n->setName(read<std::string>(f, *it, here(), "name"));
        if (!parent && depth == 0) f.addRoot(*n);
        apply(f, j, *n, start, depth, placed);
        if (auto it = j.find("nodes"); it != j.end()) changeInside(f, *it, *n, start, depth, placed);
        return *n;
    }

    /// Sets what `j` says of node `n` (all but its name and template); `placed`: `n` is a placed
    /// template's root, whose components the entries change rather than add to.
    void apply(File& f, const Json& j, SceneNode& node, size_t start, int depth, bool placed) {
        const size_t end = path_.size();
        auto here = [&] { return std::string_view(path_).substr(start, end - start); };
        SceneNode* n = &node;
        if (auto it = j.find("tag"); it != j.end()) n->setTag(read<std::string>(f, *it, here(), "tag"));
        if (auto it = j.find("position"); it != j.end())
            n->setLocalPosition(readWithin(f, *it, here(), "position", -kMaxCoordinate, kMaxCoordinate));
        if (auto it = j.find("rotation"); it != j.end())
            n->setLocalRotation(eulerDegrees(read<vec3>(f, *it, here(), "rotation")));
        if (auto it = j.find("scale"); it != j.end())
            n->setLocalScale(readWithin(f, *it, here(), "scale", kMinScale, kMaxScale));
        if (auto it = j.find("active"); it != j.end()) n->setActive(read<bool>(f, *it, here(), "active"));
        if (auto it = j.find("components"); it != j.end()) components(f, *n, *it, start, placed);
        if (auto it = j.find("children"); it != j.end()) {
            if (!it->is_array()) f.context(here(), "children").fail("an array of nodes", *it);
            for (size_t i = 0; i < it->size(); ++i) {
                path_.resize(end);
                appendIndex("/children/", i);
                nodeAt(f, (*it)[i], start, n, depth);
            }
        }
    }

    /// A placement's changes to the nodes of its template, by their paths below its root: each
    /// change sets that node's fields as a placement sets its root's (a component entry changes
    /// the node's own component of that type, or adds one) and adds the children it lists.
    void changeInside(File& f, const Json& changes, SceneNode& root, size_t start, int depth, bool placed) {
        const size_t end = path_.size();
        auto here = [&] { return std::string_view(path_).substr(start, end - start); };
        if (!placed)
            f.context(here(), "nodes")
                .fail("\"nodes\" only beside \"template\": changes to the placed template's nodes");
        if (!changes.is_object())
            f.context(here(), "nodes")
                .fail("an object from node paths below the template's root to their changes", changes);
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            path_.resize(end);
            path_.append("/nodes/").append(pointerStep(it.key()));
            const std::string_view at = std::string_view(path_).substr(start);
            SceneNode* target = it.key().empty() ? nullptr : root.find(it.key());
            if (!target)
                f.context(at).fail("the path of a node below the template's root \"" + excerpt(root.name()) +
                                   "\", not \"" + excerpt(it.key()) + "\"");
            if (!it->is_object()) f.context(at).fail("an object of the node's changes", *it);
            for (auto key = it->begin(); key != it->end(); ++key)
                if (!isChangeKey(key.key()))
                    f.context(at, excerpt(key.key()))
                        .fail(
                            "a change of a node (tag, active, position, rotation, scale, components or "
                            "children), "
                            "not \"" +
                            excerpt(key.key()) + "\"");
            apply(f, *it, *target, start, depth, true);
        }
        path_.resize(end);
    }

    /// Writes "<prefix><i>" at the end of path_.
    void appendIndex(std::string_view prefix, size_t i) {
        char digits[24];
        const auto [last, ec] = std::to_chars(digits, digits + sizeof digits, i);
        path_.append(prefix).append(digits, static_cast<size_t>(last - digits));
    }

    /// A pose vector whose every component lies in [min, max]: a node a million units away or
    /// scaled to nothing (or mirrored) is no part of a gym, and the physics cannot place it.
    static vec3 readWithin(const File& f, const Json& j, std::string_view path, std::string_view key,
                           float min, float max) {
        const vec3 v = read<vec3>(f, j, path, key);
        for (int i = 0; i < 3; ++i)
            if (!(v[i] >= min && v[i] <= max))
                f.context(path, key).fail(
                    "an array of 3 numbers from " + formatNumber(min) + " to " + formatNumber(max), j);
        return v;
    }

    template <class T>
    static T read(const File& f, const Json& j, std::string_view path, std::string_view key) {
        T value{};
        FieldCodec<T>::read(j, value, f.context(path, key));
        return value;
    }

    const TemplateCache::Entry& templateEntry(const File& f, const std::string& name, std::string_view path) {
        try {
            return host_.templates().entry(host_, name);
        } catch (const SceneError& e) {
            f.context(path, "template").fail(std::string("a loadable template: ") + e.what());
        }
    }

    /// The component entries of node `n`, whose path is path_ from `start` (to its end now).
    void components(const File& f, SceneNode& n, const Json& list, size_t start, bool overrides) {
        const size_t nodeEnd = path_.size();
        path_.append("/components");
        const size_t listEnd = path_.size();
        if (!list.is_array())
            f.context(std::string_view(path_).substr(start)).fail("an array of components", list);
        for (size_t i = 0; i < list.size(); ++i) {
            const Json& entry = list[i];
            path_.resize(listEnd);
            appendIndex("/", i);
            const std::string_view at = std::string_view(path_).substr(start);
            if (!entry.is_object()) f.context(at).fail("a component object", entry);
            auto type = entry.find("type");
            if (type == entry.end() || !type->is_string())
                f.context(at, "type").fail("a component type name");
            const std::string& typeName = type->get_ref<const std::string&>();
            const TypeInfo* info = ComponentTypes::all().find(typeName);
            if (!info || !info->make)
                f.context(at, "type").fail("a known component type, not \"" + excerpt(typeName) + "\"");
            for (auto it = entry.begin(); it != entry.end(); ++it)
                if (it.key() != "type" && !(info->field(it.key()) && info->field(it.key())->isSceneField())) {
                    std::string known;
                    for (const FieldInfo& field : info->fields)
                        if (field.isSceneField()) known += (known.empty() ? "" : ", ") + field.name;
                    f.context(at, excerpt(it.key()))
                        .fail(info->name + " has no scene field \"" + excerpt(it.key()) + "\"" +
                              (known.empty() ? " (it has none)" : " (its fields: " + known + ")"));
                }
            Component* target = nullptr;
            if (overrides)
                for (auto& c : n.components())
                    if (c->typeInfo() == info) {
                        target = c.get();
                        break;
                    }
            if (!target) {
                count(f, at);
                target = &n.attach(info->make(), false);
                created_.push_back(target);
            }
            pending_.push_back({target, &entry, pendingPaths_.size(), at.size(), &f});
            pendingPaths_.append(at);
        }
        path_.resize(nodeEnd);
    }

    /// "A → B → A": the chain of templates being placed, from the first placement of `name`.
    std::string cycle(const std::string& name) const {
        std::string chain;
        for (auto it = std::find(placing_.begin(), placing_.end(), name); it != placing_.end(); ++it)
            chain += *it + " → ";
        return chain + name;
    }

    /// Counts one more node or component of this load, refusing the load past the limit
    /// (templates that place each other several times multiply fast).
    void count(const File& f, std::string_view path) {
        if (++parts_ > kMaxPartsPerLoad)
            f.context(path).fail("at most " + std::to_string(kMaxPartsPerLoad) +
                                 " nodes and components in one scene or template, counting those of every "
                                 "placed template; this one makes more");
    }

    Host& host_;
    /// Templates being placed, outermost first, to catch one that places itself.
    std::vector<std::string> placing_;
    /// Nodes and components made by this load so far.
    size_t parts_ = 0;
    /// How many node() calls are under way, and the parent the outermost one was given.
    int level_ = 0;
    SceneNode* topParent_ = nullptr;
    std::vector<SceneNode*> tops_;
    std::vector<std::unique_ptr<File>> files_;
    std::vector<Pending> pending_;
    /// The paths of the pending component entries, one after another.
    std::string pendingPaths_;
    /// The path of what is being read: the node's, then its parts' written after it.
    std::string path_;
    std::vector<Component*> created_;
};

}  // namespace

const TemplateCache::Entry& TemplateCache::entry(Host& host, std::string_view name) {
    if (auto it = loaded_.find(name); it != loaded_.end()) return it->second;
    if (!plainName(name))
        throw SceneError("\"" + excerpt(name) + "\" is not a template name (letters, digits, _ and -)");
    Entry e;
    e.path = host.templatePath(name);
    e.json = JsonInput::parseFile(e.path);
    return loaded_.emplace(std::string(name), std::move(e)).first->second;
}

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
SceneNode* instantiateTemplate(Host& host, const Template& source, const vec3* position, const quat* rotation,
                               SceneNode* parent) {
    Loader loader(host);
    SceneNode* made = nullptr;
    try {
        const TemplateCache::Entry& entry = host.templates().entry(host, source.name);
        File& t = loader.file(entry.path);
        loader.placing(source.name);
        made = &loader.node(t, entry.json, "", parent, 1);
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
