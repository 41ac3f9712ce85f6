/*
 * Gathers the registration calls of the host and of each game area into one, adds the exercises
 * and the customer motions, and hands the resource check on to GameAssets.
 */
#include "app/Registry.h"

#include "characters/CharactersTypes.h"
#include "characters/Customer.h"
#include "core/CoreTypes.h"
#include "core/GameAssets.h"
#include "guidance/GuidanceTypes.h"
#include "host/HostTypes.h"
#include "player/PlayerTypes.h"
#include "stations/Exercises.h"
#include "stations/StationsTypes.h"

namespace app {

void registerAllComponents() {
    host::registerHostComponents();
    registerCoreComponents();
    registerPlayerComponents();
    registerStationsComponents();
    registerCharactersComponents();
    registerGuidanceComponents();
    registerExercises();
    Customer::registerMotions();
}

// Passes back the result of GameAssets::check and whatever it puts in `error`.
bool checkGameResources(host::Host& host, std::string& error) {
    return GameAssets::check(host, error);
}

}  // namespace app
