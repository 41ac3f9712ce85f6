/*
 * Enters the core component types in the host's shared type table, each under its own class name,
 * then calls tellSaveStoreTheKeys.
 */
#include "core/CoreTypeRegistration.h"

#include "core/AudioManager.h"
#include "core/BriefShow.h"
#include "core/ColorChanger.h"
#include "core/GManager.h"
#include "core/GameAssets.h"
#include "core/GlobalVariables.h"
#include "core/SaveManager.h"
#include "core/SaveSlots.h"
#include "host/scene/FieldCodec.h"

void registerCoreComponents() {
    auto& types = host::ComponentTypes::all();
    types.add<GlobalVariables>("GlobalVariables");
    // GlobalVariables::declare leaves the saved fields out; this adds them to the type entered
    // just above.
    types.extend<GlobalVariables>(declareSavedFields);
    types.add<SaveManager>("SaveManager");
    types.add<GManager>("GManager");
    types.add<GameAssets>("GameAssets");
    types.add<BriefShow>("BriefShow");
    types.add<AudioManager>("AudioManager");
    types.add<ColorChanger>("ColorChanger");
    tellSaveStoreTheKeys();
}
