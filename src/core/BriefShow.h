#pragma once
// A moment's note that shows when its node appears in play and goes by itself a few seconds later:
// the banner of an area that opens, the "Hired!" badge over new staff. A node that is there as the
// game loads (staff hired in an earlier game) shows no note.
#include "host/scene/Component.h"
#include "host/scene/Fields.h"

class BriefShow : public host::Component {
public:
    /// Scene: seconds the node stays shown.
    float seconds = 2.5f;

    /// Host time up to which a node is there as the game loads, not appearing in play, seconds.
    static constexpr double kLoading = 0.1;

    /// Starts the countdown, or hides the node at once while the game loads.
    void onEnabled() override;
    /// Hides the node once its time is up.
    void onFrame(float dt) override;

    static void declare(host::TypeBuilder<BriefShow>& t);

private:
    float left_ = 0;
};
