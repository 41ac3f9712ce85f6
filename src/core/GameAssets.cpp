/*
 * Creates the asset registry on demand and checks its resource. A request through instance()
 * reuses the node remembered in _i or instantiates the registry template in the caller's scene.
 * check() goes through the same template on a separate host, then tries every entry of
 * kTemplateFields, the table that declare() also gives to the scene loader.
 */
#include "core/GameAssets.h"

#include "host/Host.h"
#include "host/Log.h"
#include "host/scene/FieldCodec.h"

host::Ref<GameAssets> GameAssets::_i;

namespace {

/// The last error the host logged: the reason it gave for a template that would not load.
std::string lastError(const host::Log& log) {
    const auto& lines = log.lines();
    // Newest line first, so an earlier error does not hide the latest one.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (it->level == host::LogLevel::Error) return it->text;
    return "unknown reason";
}

}  // namespace

// _i is shared by all hosts of the process, so a registry belonging to another host is not
// returned: a new one is made here and takes its place in _i.
GameAssets* GameAssets::instance(host::Host& host) {
    // A registry on its way out counts as gone, so the request after a destroy gets a fresh one.
    if (_i && &_i->host() == &host && !_i->node().pendingDestroy()) return _i.get();
    host::SceneNode* node = host.scene().instantiate(host::Template{kResourceName});
    if (!node) {
        host.log().error("GameAssets: the resource \"GameAssets\" cannot be loaded");
        return nullptr;
    }
    GameAssets* assets = node->getComponent<GameAssets>();
    if (!assets) {
        host.log().error("GameAssets: the resource \"GameAssets\" carries no GameAssets component");
        // _i is not set on this path, so without the destroy each further request would leave
        // another node behind.
        host.scene().destroy(*node);
        return nullptr;
    }
    _i = assets;
    return assets;
}

bool GameAssets::check(host::Host& host, std::string& error) {
    host::HostOptions options;
    options.assetsDir = host.options().assetsDir;
    // Has its own scene and log: lastError reads only what this check caused.
    host::Host probe(options);
    const std::string file = host.templatePath(kResourceName);
    host::SceneNode* node = probe.scene().instantiate(host::Template{kResourceName});
    if (!node) {
        error = "the asset registry cannot be loaded: " + lastError(probe.log());
        return false;
    }
    const GameAssets* assets = node->getComponent<GameAssets>();
    if (!assets) {
        error = file + ": the asset registry's node carries no GameAssets component";
        return false;
    }
    for (const auto& [name, member] : kTemplateFields) {
        const host::Template& source = assets->*member;
        if (!source) {
            error = file + ": the GameAssets field \"" + name + "\" names no template";
            return false;
        }
        // Stops at the first bad field, in table order, so `error` names just one.
        if (!probe.scene().instantiate(source)) {
            error = file + ": the GameAssets field \"" + name + "\" names \"" + source.name +
                    "\", which cannot be loaded: " + lastError(probe.log());
            return false;
        }
    }
    return true;
}

void GameAssets::declare(host::TypeBuilder<GameAssets>& t) {
    for (const auto& [name, member] : kTemplateFields) t.field(name, member);
}
