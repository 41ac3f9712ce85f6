/*
 * Every search compares the name in a component's type info, walking either the scene's component
 * list or one node's own components. The registry path chains the other methods: first finds the
 * registry, entries reads a list field from it as JSON, and onNode picks the component on each
 * node named there. Nothing is cached, so a call sees the scene as it stands.
 */
#include "app/ComponentLookup.h"

#include "host/Log.h"
#include "host/scene/FieldCodec.h"

namespace app {

bool ComponentLookup::isA(const host::Component& c, std::string_view type) {
    // The comparison is exact, and a component without type info matches no name.
    const host::TypeInfo* info = c.typeInfo();
    return info && info->name == type;
}

host::Component* ComponentLookup::onNode(const host::SceneNode& node, std::string_view type) {
    for (const auto& c : node.components())
        if (isA(*c, type)) return c.get();
    return nullptr;
}

void ComponentLookup::writeFields(host::Component& c, const host::Json& values,
                                  const host::ReadContext& where) {
    const host::TypeInfo* info = c.typeInfo();
    if (!values.is_object()) where.fail("an object of field names and values", values);
    // Fields are written one by one, so when a later name fails, the earlier ones already hold
    // their new values.
    for (auto it = values.begin(); it != values.end(); ++it) {
        // Each key gets its own copy of the context, so an error under path "a" for key "cash" is
        // reported at "a/cash".
        host::ReadContext field = where;
        field.path = where.path + "/" + host::excerpt(it.key());
        const host::FieldInfo* f = info ? info->field(it.key()) : nullptr;
        if (!f)
            field.fail((info ? info->name : std::string("the component")) + " has no field \"" +
                       host::excerpt(it.key()) + "\"");
        if (!f->isSceneField())
            field.fail("\"" + host::excerpt(it.key()) + "\" is a run-time value of " + info->name +
                       " and cannot be set");
        f->read(c, it.value(), field);
    }
}

std::vector<host::Component*> ComponentLookup::all(std::string_view type, bool includeInactive) const {
    std::vector<host::Component*> out;
    for (host::Component* c : scene_.components()) {
        const host::SceneNode& n = c->node();
        // Nodes awaiting destruction are left out even with includeInactive.
        if (n.pendingDestroy() || (!includeInactive && !n.activeInHierarchy())) continue;
        if (isA(*c, type)) out.push_back(c);
    }
    return out;
}

host::Component* ComponentLookup::first(std::string_view type) const {
    for (host::Component* c : scene_.components()) {
        const host::SceneNode& n = c->node();
        if (n.activeInHierarchy() && !n.pendingDestroy() && isA(*c, type)) return c;
    }
    return nullptr;
}

const RegistryList* ComponentLookup::listOf(std::string_view type) const {
    for (const RegistryList& list : types_.lists)
        if (list.type == type) return &list;
    return nullptr;
}

std::vector<host::Component*> ComponentLookup::entries(const RegistryList& list) const {
    std::vector<host::Component*> out;
    host::Component* reg = registry();
    // A registry found by name has type info, so only the field lookup can come back null.
    const host::FieldInfo* field = reg ? reg->typeInfo()->field(list.field) : nullptr;
    if (!field) return out;
    // The list is read back through its declaration: every item is "@path" of a node, or null.
    const host::Json items = field->write(*reg);
    if (!items.is_array()) return out;
    for (const host::Json& item : items) {
        host::SceneNode* node = nullptr;
        if (item.is_string()) {
            const auto& text = item.get_ref<const std::string&>();
            if (!text.empty() && text[0] == '@') node = scene_.findPath(std::string_view(text).substr(1));
        }
        // The null keeps positions aligned: three items give three entries even if the second
        // names no node.
        out.push_back(node ? onNode(*node, list.type) : nullptr);
    }
    return out;
}

}  // namespace app
