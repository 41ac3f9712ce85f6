#pragma once
// The bootstrap of each run: starts the analytics client, sets the frame-rate target and reports
// that play has started.
#include "host/scene/Component.h"
#include "host/scene/Object.h"

class GManager : public host::Component {
public:
    /// The registered bootstrap.
    static host::Ref<GManager> instance;
    /// Frames per second the game asks the host for.
    static constexpr int kTargetFrameRate = 60;
    /// Name of the one progression stage the game reports.
    static constexpr const char* kProgressionName = "00";

    void onCreate() override;
    void onBegin() override;
};
