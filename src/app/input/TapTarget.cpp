/*
 * Finds HUD buttons, either by the name a script gives or by a point on the screen, and sends
 * clicks on them through GameInput. A name is tried first as one of the game's tap kinds and then
 * as a node path. A point is matched against button rectangles in drawing order, so the topmost
 * one wins. Failed name lookups return null with the reason in the caller's string, which lets the
 * script check refuse and the player merely warn.
 */
#include "app/input/TapTarget.h"

#include <cmath>

#include "host/Host.h"
#include "host/scene/FieldCodec.h"
#include "host/scene/Scene.h"

namespace app {

namespace {

/// The button a declared reference field of `c` names, or null.
host::UIButton* buttonOf(const ComponentLookup& lookup, const host::Component& c, const std::string& field) {
    // The reference is read in its JSON form, a string with "@" before a node path: "@HUD/Buy"
    // leads to the node HUD/Buy. Any other form, a bare "@" included, gives null.
    const host::FieldInfo* info = c.typeInfo() ? c.typeInfo()->field(field) : nullptr;
    if (!info) return nullptr;
    const host::Json ref = info->write(c);
    if (!ref.is_string()) return nullptr;
    const auto& text = ref.get_ref<const std::string&>();
    if (text.size() < 2 || text[0] != '@') return nullptr;
    host::SceneNode* node = lookup.scene().findPath(std::string_view(text).substr(1));
    return node ? node->getComponent<host::UIButton>() : nullptr;
}

/// Whether the declared field `field` of `c` reads `value` (a string such as an enumeration name).
bool reads(const host::Component& c, const std::string& field, const std::string& value) {
    const host::FieldInfo* info = c.typeInfo() ? c.typeInfo()->field(field) : nullptr;
    // The comparison is between JSON values, so a field written as a number does not equal the
    // same digits in a string.
    return info && info->write(c) == host::Json(value);
}

/// The last shown button in drawing order (parents before children, siblings in order) under
/// `node` whose rectangle holds `point`, or `hit` when there is none.
host::UIButton* lastHit(const host::SceneNode& node, host::vec2 point, host::UIButton* hit) {
    // An inactive node, or one about to be destroyed, hides its whole subtree; the hit found so
    // far is passed back unchanged.
    if (!node.activeSelf() || node.pendingDestroy()) return hit;
    if (host::UIButton* button = node.getComponent<host::UIButton>();
        button && TapTarget::rectOf(*button).contains(point))
        hit = button;
    // Children are visited after their parent and in order, each able to replace the hit, so what
    // is drawn last wins. Whether a button is interactable is not asked, so a disabled one still
    // covers a button beneath it.
    for (const host::SceneNode* child : node.children()) hit = lastHit(*child, point, hit);
    return hit;
}

}  // namespace

bool TapTarget::ScreenRect::contains(host::vec2 p) const {
    // Edges count as inside: a width of 40 around x = 100 takes 80 to 120.
    return std::abs(p.x - center.x) <= size.x * 0.5f && std::abs(p.y - center.y) <= size.y * 0.5f;
}

TapTarget::ScreenRect TapTarget::rectOf(const host::UIButton& button) {
    const host::SceneNode& node = button.node();
    ScreenRect r;
    r.center = host::vec2(node.position());
    if (const auto* rect = node.getComponent<host::UIRect>()) {
        // The zero as fourth component leaves the translation out, so an unrotated node gives just
        // its scale: a rect 100 wide under a scale of 2 covers 200. The absolute values keep a
        // mirrored node from getting a negative size, which would contain no point.
        const host::vec3 s = node.worldMatrix() * glm::vec4(1, 1, 0, 0);
        r.size = rect->size * host::vec2(std::abs(s.x), std::abs(s.y));
    }
    return r;
}

host::UIButton* TapTarget::buttonAt(const host::Scene& scene, host::vec2 point) {
    host::UIButton* hit = nullptr;
    // The hit carries over from root to root, so a button under a later root wins over one under
    // an earlier root.
    for (const host::SceneNode* root : scene.roots()) hit = lastHit(*root, point, hit);
    return hit;
}

// The button is returned even if it does not take the click; null means there was none at the
// point.
host::UIButton* TapTarget::tapAt(GameInput& input, host::vec2 point) {
    host::UIButton* button = buttonAt(input.host().scene(), point);
    if (button) input.click(*button);
    return button;
}

host::UIButton* TapTarget::resolve(const ComponentLookup& lookup, const std::string& target,
                                   std::string& problem) {
    for (const TapKind& kind : lookup.types().taps) {
        // Tests whether the target starts with the prefix. Once it does, the target is not tried
        // as a node path, so a wrong kind name ends in an error that lists the known ones.
        if (target.rfind(kind.prefix, 0) != 0) continue;
        const std::string name = target.substr(kind.prefix.size());
        std::string known;
        for (host::Component* c : lookup.all(kind.type, true)) {
            // The first component of that kind decides: if it has no button, the search ends
            // there. The kinds of those passed over are gathered for the error message.
            if (reads(*c, kind.kindField, name)) {
                if (host::UIButton* button = buttonOf(lookup, *c, kind.buttonField)) return button;
                problem = "\"" + target + "\": the " + kind.type + " has no button";
                return nullptr;
            }
            const host::FieldInfo* info = c->typeInfo()->field(kind.kindField);
            if (info) known += (known.empty() ? "" : ", ") + info->write(*c).dump();
        }
        problem = "\"" + target + "\": no " + kind.type + " of that kind in the scene" +
                  (known.empty() ? "" : " (it has " + known + ")");
        return nullptr;
    }
    host::SceneNode* node = lookup.scene().findPath(target);
    if (!node) {
        problem = "\"" + target + "\": no node at that path, and no kind such as \"upgrade:trainer\"";
        return nullptr;
    }
    host::UIButton* button = node->getComponent<host::UIButton>();
    if (!button) problem = "\"" + target + "\": the node carries no UIButton";
    return button;
}

void TapTarget::tap(GameInput& input, host::UIButton& button, const std::string& target,
                    const std::string& where) {
    host::Host& host = input.host();
    // These two tests exist to tell the script's author why a tap had no effect. Being hidden is
    // tested first, so a button both hidden and disabled is reported as hidden.
    if (!button.isActiveAndEnabled()) {
        host.log().warning(where + ": tap " + target + ": the button is hidden; nothing happens");
        return;
    }
    if (!button.interactable) {
        host.log().warning(where + ": tap " + target + ": the button is disabled; nothing happens");
        return;
    }
    input.click(button);
}

}  // namespace app
