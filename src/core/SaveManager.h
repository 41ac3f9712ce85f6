#pragma once
// Save slots: the values of the state registry that survive a restart, each under the key of its
// field, loaded when the game begins and saved every 10 seconds of play and when the application
// quits.
#include <cstddef>

#include "host/scene/Component.h"
#include "host/scene/Fields.h"
#include "host/scene/Object.h"

class SaveManager : public host::Component {
public:
    /// The registered save manager.
    static host::Ref<SaveManager> instance;
    /// Seconds of play between two autosaves.
    static constexpr float kAutosaveInterval = 10;
    /// Entries a stored station list keeps past the scene's last station (for a scene that lost
    /// some since the save); the rest are dropped at load with a warning.
    static constexpr size_t kSpareEntries = 64;
    /// Begins before every other component, so the registry and the stations begin on the loaded
    /// state.
    int executionOrder() const override { return host::BeginOrder::kSaveLoad; }
    void onCreate() override;
    void onBegin() override;
    void onFrame(float dt) override;
    void onQuit() override;

    /// Loads the slots into the registry; a missing key leaves its field as it is.
    void LoadValues();
    /// Saves the slots from the registry and the moment of the save (`kLastPlayedKey`), all in
    /// one transaction of the save store. The store takes a copy and writes it in the background;
    /// the save on quit waits until it is written.
    void SaveValues();

    static void declare(host::TypeBuilder<SaveManager>& t);

private:
    /// Seconds left until the next autosave.
    float counter = kAutosaveInterval;
};
