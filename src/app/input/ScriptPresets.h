#pragma once
// A script's registry writes at time 0, applied as if the save had held them: after the save
// manager has loaded the save into the registry, before any other component begins.
#include <functional>

#include "host/scene/Component.h"

namespace app {

class ScriptPresets : public host::Component {
public:
    explicit ScriptPresets(std::function<void()> apply) : apply_(std::move(apply)) {}
    /// Just after the save manager, which loads the save in its own onBegin.
    int executionOrder() const override { return host::BeginOrder::kScriptPresets; }
    void onBegin() override { apply_(); }

private:
    /// Writes the time-0 values into the registry.
    std::function<void()> apply_;
};

}  // namespace app
