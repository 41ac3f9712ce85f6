#include "host/files/SceneFile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "host/Host.h"
#include "host/files/JsonInput.h"
#include "host/navigation/Navigation.h"
#include "host/scene/Scene.h"

namespace host {

/// What a load makes, in the order its files say it: every node with its name, tag, pose and
/// activity, every component made, and every field a file sets with the JSON it sets it from,
/// all checked against the files once. Making it again (a template at each instantiation) walks
/// these steps, reading no JSON but the fields' values.
struct LoadPlan {
    enum class Kind : unsigned char { Node, Name, Tag, Position, Rotation, Scale, Active, Component };
    struct Step {
        Kind kind;
        /// The node the step is about, by the order the load makes them; for a new node, its
        /// parent (kUnder: the node the load is made under).
        size_t node;
        std::string text;  ///< the name or tag
        vec3 vector{0};    ///< the position or scale
        quat rotation{1, 0, 0, 0};
        bool active = false;
        const TypeInfo* type = nullptr;  ///< the component's type
    };
    static constexpr size_t kUnder = SIZE_MAX;
    /// A field a file sets: on the load's `component`-th component made, from `value`, which lies
    /// at `path` in file `file`.
    struct FieldRead {
        size_t component;
        const FieldInfo* field;
        const Json* value;
        std::string path;
        size_t file;
    };
    /// A file of the load and its roots, by the name each had in it: what its references name.
    struct FileRoots {
        std::string name;
        std::vector<std::pair<std::string, size_t>> roots;
    };
    std::vector<Step> steps;
    std::vector<FieldRead> reads;
    std::vector<FileRoots> files;
};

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

/// One file taking part in a load as it is planned: its place among the plan's files and its
/// roots, against which its references resolve.
struct File {
    std::string name;
    size_t index = 0;
    LoadPlan* plan = nullptr;
    /// Roots by the name they had in this file (a placement may rename a template's root later).
    void addRoot(const std::string& rootName, size_t node) {
        plan->files[index].roots.emplace_back(rootName, node);
    }

    /// The read context of `path`, a value or node in this file. One context serves every read of
    /// the file: each read is over before the next begins, and its path is written into room the
    /// context already has. What is read while planning (names, tags, poses) names no node.
    const ReadContext& context(std::string_view path, std::string_view key = {}) const {
        if (ctx_.file.empty()) ctx_.file = name;
        ctx_.path.assign(path);
        if (!key.empty()) ctx_.path.append("/").append(key);
        return ctx_;
    }

private:
    mutable ReadContext ctx_;
};

/// Plans a load: walks its files' nodes, checking every key and value, and writes down what the
/// load makes (see LoadPlan). Fields are checked to exist here and read when the plan is made.
class Planner {
public:
    explicit Planner(Host& host) : host_(host) {}

    /// Starts the chain of templates being placed (a template being instantiated by name).
    void placing(std::string name) { placing_.push_back(std::move(name)); }

    File& file(std::string name) {
        files_.push_back(std::make_unique<File>());
        File& f = *files_.back();
        f.name = name;
        f.index = plan_.files.size();
        f.plan = &plan_;
        plan_.files.push_back({std::move(name), {}});
        return f;
    }

    /// Plans the node `j` of file `f` at `path` in it under `parent` (a node planned before, or
    /// LoadPlan::kUnder); returns its index.
    size_t node(File& f, const Json& j, std::string_view path, size_t parent, int depth) {
        const size_t start = path_.size();
        path_.append(path);
        const size_t n = nodeAt(f, j, start, parent, depth);
        path_.resize(start);
        return n;
    }

    const std::string& nameOf(size_t node) const { return nodes_[node].name; }
    LoadPlan take() { return std::move(plan_); }

private:
    /// A node as planned: what later steps of the plan look it up by.
    struct Planned {
        std::string name;
        std::vector<size_t> children;
        /// Its components in the order made: their types and their indices in the load.
        std::vector<std::pair<const TypeInfo*, size_t>> components;
    };

    LoadPlan::Step& step(LoadPlan::Kind kind, size_t node) {
        plan_.steps.push_back({kind, node, {}});
        return plan_.steps.back();
    }

    /// The descendant of `from` at a relative path of child names, as SceneNode::find finds it.
    std::optional<size_t> find(size_t from, std::string_view relativePath) const {
        size_t node = from;
        while (!relativePath.empty()) {
            const size_t slash = relativePath.find('/');
            const std::string_view part = relativePath.substr(0, slash);
            std::optional<size_t> next;
            for (size_t c : nodes_[node].children)
                if (nodes_[c].name == part) {
                    next = c;
                    break;
                }
            if (!next) return std::nullopt;
            node = *next;
            relativePath =
                slash == std::string_view::npos ? std::string_view{} : relativePath.substr(slash + 1);
        }
        return node;
    }

    /// The node's path in its file is path_ from `start` as it stands on entry. The paths of the
    /// node's parts and children are written after it in path_ and cut off again: no string is
    /// made for a path unless a read fails or a field is set from it.
    size_t nodeAt(File& f, const Json& j, size_t start, size_t parent, int depth) {
        const size_t end = path_.size();
        struct Leave {
            std::string& path;
            size_t end;
            ~Leave() { path.resize(end); }
        } leave{path_, end};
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
        size_t n;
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
            n = nodeAt(inner, source.json, path_.size(), parent, depth + 1);
            placing_.pop_back();
            inner.addRoot(nodes_[n].name, n);
        } else {
            if (!j.contains("name")) f.context(here()).fail("a node with a \"name\"");
            count(f, here());
            n = nodes_.size();
            nodes_.emplace_back();
            if (parent != LoadPlan::kUnder) nodes_[parent].children.push_back(n);
            step(LoadPlan::Kind::Node, parent);
        }
        if (auto it = j.find("name"); it != j.end()) {
            nodes_[n].name = read<std::string>(f, *it, here(), "name");
            step(LoadPlan::Kind::Name, n).text = nodes_[n].name;
        }
        if (parent == LoadPlan::kUnder && depth == 0) f.addRoot(nodes_[n].name, n);
        apply(f, j, n, start, depth, placed);
        if (auto it = j.find("nodes"); it != j.end()) changeInside(f, *it, n, start, depth, placed);
        return n;
    }

    /// Plans what `j` says of node `n` (all but its name and template); `placed`: `n` is a placed
    /// template's root, whose components the entries change rather than add to.
    void apply(File& f, const Json& j, size_t n, size_t start, int depth, bool placed) {
        const size_t end = path_.size();
        auto here = [&] { return std::string_view(path_).substr(start, end - start); };
        if (auto it = j.find("tag"); it != j.end())
            step(LoadPlan::Kind::Tag, n).text = read<std::string>(f, *it, here(), "tag");
        if (auto it = j.find("position"); it != j.end())
            step(LoadPlan::Kind::Position, n).vector =
                readWithin(f, *it, here(), "position", -kMaxCoordinate, kMaxCoordinate);
        if (auto it = j.find("rotation"); it != j.end())
            step(LoadPlan::Kind::Rotation, n).rotation = eulerDegrees(read<vec3>(f, *it, here(), "rotation"));
        if (auto it = j.find("scale"); it != j.end())
            step(LoadPlan::Kind::Scale, n).vector = readWithin(f, *it, here(), "scale", kMinScale, kMaxScale);
        if (auto it = j.find("active"); it != j.end())
            step(LoadPlan::Kind::Active, n).active = read<bool>(f, *it, here(), "active");
        if (auto it = j.find("components"); it != j.end()) components(f, n, *it, start, placed);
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
    void changeInside(File& f, const Json& changes, size_t root, size_t start, int depth, bool placed) {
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
            const std::optional<size_t> target = it.key().empty() ? std::nullopt : find(root, it.key());
            if (!target)
                f.context(at).fail("the path of a node below the template's root \"" +
                                   excerpt(nodes_[root].name) + "\", not \"" + excerpt(it.key()) + "\"");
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
    void components(const File& f, size_t n, const Json& list, size_t start, bool overrides) {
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
            std::optional<size_t> target;
            if (overrides)
                for (const auto& [madeType, index] : nodes_[n].components)
                    if (madeType == info) {
                        target = index;
                        break;
                    }
            if (!target) {
                count(f, at);
                target = components_++;
                nodes_[n].components.emplace_back(info, *target);
                step(LoadPlan::Kind::Component, n).type = info;
            }
            for (auto it = entry.begin(); it != entry.end(); ++it)
                if (it.key() != "type")
                    plan_.reads.push_back(
                        {*target, info->field(it.key()), &*it, std::string(at) + "/" + it.key(), f.index});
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
    LoadPlan plan_;
    /// Templates being placed, outermost first, to catch one that places itself.
    std::vector<std::string> placing_;
    /// Nodes and components planned so far, counted together.
    size_t parts_ = 0;
    std::vector<Planned> nodes_;
    size_t components_ = 0;
    std::vector<std::unique_ptr<File>> files_;
    /// The path of what is being read: the node's, then its parts' written after it.
    std::string path_;
};

/// What a plan made: its nodes and components in order, and the outermost nodes (each placed
/// template's root among them), whose destruction undoes it.
struct Made {
    std::vector<SceneNode*> nodes;
    std::vector<SceneNode*> tops;
    std::vector<Component*> components;
};

/// Makes the plan's nodes and components under `parent`: nothing here can fail.
void makeNodes(Scene& scene, const LoadPlan& plan, SceneNode* parent, Made& made) {
    using Kind = LoadPlan::Kind;
    for (const LoadPlan::Step& s : plan.steps) {
        if (s.kind == Kind::Node) {
            const bool top = s.node == LoadPlan::kUnder;
            made.nodes.push_back(&scene.createNode("", top ? parent : made.nodes[s.node]));
            if (top) made.tops.push_back(made.nodes.back());
            continue;
        }
        SceneNode& n = *made.nodes[s.node];
        switch (s.kind) {
            case Kind::Name:
                n.setName(s.text);
                break;
            case Kind::Tag:
                n.setTag(s.text);
                break;
            case Kind::Position:
                n.setLocalPosition(s.vector);
                break;
            case Kind::Rotation:
                n.setLocalRotation(s.rotation);
                break;
            case Kind::Scale:
                n.setLocalScale(s.vector);
                break;
            case Kind::Active:
                n.setActive(s.active);
                break;
            case Kind::Component:
                made.components.push_back(&n.attach(s.type->make(), false));
                break;
            case Kind::Node:
                break;
        }
    }
}

/// Sets every field the plan's files set, in their order; a value that cannot be read (a
/// reference to no node, a wrong type) throws SceneError naming its file and path.
void setFields(const LoadPlan& plan, const Made& made) {
    std::vector<ReadContext> contexts(plan.files.size());
    for (size_t i = 0; i < plan.files.size(); ++i) {
        contexts[i].file = plan.files[i].name;
        contexts[i].resolve = [&roots = plan.files[i].roots, &made](std::string_view ref) -> SceneNode* {
            const size_t slash = ref.find('/');
            const std::string_view rootName = ref.substr(0, slash);
            for (const auto& [rootNameHere, r] : roots)
                if (rootNameHere == rootName)
                    return slash == std::string_view::npos ? made.nodes[r]
                                                           : made.nodes[r]->find(ref.substr(slash + 1));
            return nullptr;
        };
    }
    for (const LoadPlan::FieldRead& r : plan.reads) {
        ReadContext& context = contexts[r.file];
        context.path.assign(r.path);
        r.field->read(*made.components[r.component], *r.value, context);
    }
}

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

const LoadPlan& TemplateCache::plan(Host& host, std::string_view name) {
    auto it = loaded_.find(name);
    if (it == loaded_.end()) {
        entry(host, name);
        it = loaded_.find(name);
    }
    Entry& e = it->second;
    if (!e.plan) {
        Planner planner(host);
        File& t = planner.file(e.path);
        planner.placing(std::string(name));
        const size_t root = planner.node(t, e.json, "", LoadPlan::kUnder, 1);
        t.addRoot(planner.nameOf(root), root);
        e.plan = std::make_shared<const LoadPlan>(planner.take());
    }
    return *e.plan;
}

void loadScene(Host& host, const Json& scene, const std::string& file) {
    Planner planner(host);
    File& f = planner.file(file);
    ReadContext top = f.context("");
    if (!scene.is_object()) top.fail("a scene object {\"nodes\": [...]}", scene);
    for (auto it = scene.begin(); it != scene.end(); ++it)
        if (it.key() != "nodes")
            f.context("/" + excerpt(it.key()))
                .fail("only \"nodes\" at the top of a scene, not \"" + excerpt(it.key()) + "\"");
    auto nodes = scene.find("nodes");
    if (nodes == scene.end() || !nodes->is_array()) f.context("/nodes").fail("an array of nodes");
    for (size_t i = 0; i < nodes->size(); ++i)
        planner.node(f, (*nodes)[i], "/nodes/" + std::to_string(i), LoadPlan::kUnder, 0);
    const LoadPlan plan = planner.take();
    Made made;
    try {
        makeNodes(host.scene(), plan, nullptr, made);
        setFields(plan, made);
        host.scene().create(made.components);
        host.navigation().bake();
    } catch (...) {
        for (SceneNode* n : made.tops) host.scene().destroy(*n);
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
    Made made;
    try {
        const LoadPlan& plan = host.templates().plan(host, source.name);
        makeNodes(host.scene(), plan, parent, made);
        SceneNode* root = made.nodes.front();
        // Placed before its components are created, so onCreate sees the world pose.
        if (position) root->setPosition(*position);
        if (rotation) root->setRotation(*rotation);
        setFields(plan, made);
        host.scene().create(made.components);
        return root;
    } catch (const SceneError& e) {
        host.log().error(std::string("cannot instantiate template \"") + source.name + "\": " + e.what());
        for (SceneNode* n : made.tops) host.scene().destroy(*n);
        return nullptr;
    }
}
}  // namespace

SceneNode* Scene::instantiate(const Template& source, vec3 position, quat rotation, SceneNode* parent) {
    return instantiateTemplate(*host_, source, &position, &rotation, parent);
}

SceneNode* Scene::instantiate(const Template& source, SceneNode* parent) {
    return instantiateTemplate(*host_, source, nullptr, nullptr, parent);
}

}  // namespace host
