#pragma once
// The asset registry: the templates the game creates objects from at run time. It is not placed in
// the scene; the first request loads the template "GameAssets" and keeps the node it makes.
#include <array>
#include <string>
#include <utility>

#include "host/scene/Component.h"
#include "host/scene/Fields.h"
#include "host/scene/Object.h"

namespace host {
class Host;
}

class GameAssets : public host::Component {
public:
    /// One weight plate: a renderer for its colour and a ColorChanger.
    host::Template weightPlate;
    /// One banknote on the floor, tagged "Cash", with a collider the player's body touches.
    host::Template cash;
    /// The cash icon that flies to the cash counter.
    host::Template UICash;
    /// A male customer.
    host::Template customerMale;
    /// A female customer.
    host::Template customerFemale;
    /// A trainer.
    host::Template trainer;

    /// Resource name of the registry's own template.
    static constexpr const char* kResourceName = "GameAssets";
    /// The six template fields by name, for the scene loader and the start-up check.
    static constexpr std::array<std::pair<const char*, host::Template GameAssets::*>, 6> kTemplateFields{{
        {"weightPlate", &GameAssets::weightPlate},
        {"cash", &GameAssets::cash},
        {"UICash", &GameAssets::UICash},
        {"customerMale", &GameAssets::customerMale},
        {"customerFemale", &GameAssets::customerFemale},
        {"trainer", &GameAssets::trainer},
    }};

    /// The registry of this host's scene, created on the first request; null, after logging an
    /// error, when the resource cannot give one (callers then skip their work).
    static GameAssets* instance(host::Host& host);
    /// Whether the resource "GameAssets" loads, carries a GameAssets component and names six
    /// templates that load; otherwise `error` says what is wrong. Works on a scratch host, so the
    /// game's scene is left as it is.
    static bool check(host::Host& host, std::string& error);

    static void declare(host::TypeBuilder<GameAssets>& t);

private:
    /// The live registry, empty until first asked for.
    static host::Ref<GameAssets> _i;
};
