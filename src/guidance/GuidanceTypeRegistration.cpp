/*
 * Adds the guidance components to the host's type table, each under its class name;
 * `focusAndPoint` is a free function and needs no entry.
 */
#include "guidance/GuidanceTypeRegistration.h"

#include "guidance/ArrowIndicator.h"
#include "guidance/CamManager.h"
#include "guidance/FirstGoal.h"
#include "guidance/MoveHint.h"
#include "host/scene/FieldCodec.h"

void registerGuidanceComponents() {
    auto& types = host::ComponentTypes::all();
    types.add<CamManager>("CamManager");
    types.add<ArrowIndicator>("ArrowIndicator");
    types.add<MoveHint>("MoveHint");
    types.add<FirstGoal>("FirstGoal");
}
