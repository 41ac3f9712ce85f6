/*
 * Holds the program's single HandedDown record, built on the first call with its entries null.
 */
#include "core/HandedDown.h"

HandedDown& handedDown() {
    static HandedDown above;
    return above;
}
