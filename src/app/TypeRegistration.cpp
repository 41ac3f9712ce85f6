/*
 * Calls the registration function of the host and of each game area in turn, then those for
 * exercises and customer motions, so that a program needs one call for all of them.
 */
#include "app/TypeRegistration.h"

#include "characters/CharactersTypeRegistration.h"
#include "characters/Customer.h"
#include "core/CoreTypeRegistration.h"
#include "core/GameAssets.h"
#include "guidance/GuidanceTypeRegistration.h"
#include "host/HostTypeRegistration.h"
#include "player/PlayerTypeRegistration.h"
#include "stations/Exercises.h"
#include "stations/StationsTypeRegistration.h"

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

// The verdict and the text in `error` come straight from GameAssets::check.
bool checkGameResources(host::Host& host, std::string& error) {
    return GameAssets::check(host, error);
}

}  // namespace app
