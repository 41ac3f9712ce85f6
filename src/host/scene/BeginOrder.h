#pragma once
// Who begins first. The begin pass calls onBegin in rising execution order (creation order among
// equals), so these few components set the stage for everything else.

namespace host {

struct BeginOrder {
    /// The save manager: loads the save into the registry before anything else begins on it.
    static constexpr int kSaveLoad = -1000;
    /// A script's time-0 registry writes: on top of the loaded save, before the game begins.
    static constexpr int kScriptPresets = kSaveLoad + 1;
    /// The camera manager: before the stations, so a machine that fills at begin can already focus.
    static constexpr int kCamera = -1;
    /// Every other component.
    static constexpr int kDefault = 0;
};

}  // namespace host
