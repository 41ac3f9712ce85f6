#include "app/Registry.h"

#include "characters/CharactersTypes.h"
#include "core/CoreTypes.h"
#include "guidance/GuidanceTypes.h"
#include "host/HostTypes.h"
#include "player/PlayerTypes.h"
#include "stations/StationsTypes.h"

namespace app {

void registerAllComponents() {
    host::registerHostComponents();
    registerCoreComponents();
    registerPlayerComponents();
    registerStationsComponents();
    registerCharactersComponents();
    registerGuidanceComponents();
}

}  // namespace app
