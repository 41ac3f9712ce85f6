/*
 * Tells from its tag whether a note still lies, and reports its payment through the callback.
 */
#include "stations/Banknote.h"

#include "host/scene/SceneNode.h"

bool Banknote::lying() const {
    return node().compareTag(kTag);
}

void Banknote::CashTaken() {
    if (onPaid) onPaid(value);
}
