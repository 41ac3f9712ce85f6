#include "stations/Banknote.h"

#include "host/SceneNode.h"
#include "stations/Equipment.h"

bool Banknote::lying() const {
    return node().compareTag(kTag);
}

void Banknote::CashTaken() {
    if (pile) pile->NotePaid(value);
}
