/*
 * Places a bobbing marker at the first goal and each frame decides whether it shows, until `done_`
 * latches and ends the work for this run.
 */
#include "guidance/FirstGoal.h"

#include "core/GlobalVariables.h"
#include "core/Show.h"
#include "guidance/ArrowIndicator.h"
#include "host/scene/FieldCodec.h"

void FirstGoal::onBegin() {
    if (goal) node().setPosition(goal->position());
    if (marker && marker->childCount() > 0) signHome_ = marker->child(0)->localPosition();
    show(marker, false);
    const GlobalVariables* g = GlobalVariables::instance.get();
    done_ = g && g->firstVendingServed;
}

void FirstGoal::onFrame(float dt) {
    if (done_) return;
    const GlobalVariables* g = GlobalVariables::instance.get();
    const ArrowIndicator* arrow = ArrowIndicator::instance.get();
    // Latched because the arrow can be hidden again later, and the marker must not return then.
    if ((g && g->firstVendingServed) || (arrow && arrow->arrow && arrow->arrow->activeSelf())) {
        done_ = true;
        show(marker, false);
        return;
    }
    // With no hint wired the marker stays hidden, as nothing tells when the card has gone.
    const bool shown = hint && !hint->activeSelf();
    show(marker, shown);
    if (!shown || !marker || marker->childCount() == 0) return;
    time_ += dt;
    marker->child(0)->setLocalPosition(signHome_ + ArrowIndicator::bob(time_));
}

void FirstGoal::declare(host::TypeBuilder<FirstGoal>& t) {
    t.field("hint", &FirstGoal::hint).field("marker", &FirstGoal::marker).field("goal", &FirstGoal::goal);
}
