#pragma once
// An automatic door: opens while a customer stands in its trigger volume. The player and the
// trainers walk through without moving it.
#include "host/scene/Component.h"
#include "host/scene/Fields.h"
#include "host/scene/Object.h"

namespace host {
class Animator;
class SceneNode;
}  // namespace host

class AutomaticDoor : public host::Component {
public:
    /// Bool parameter of the door's animation controller that opens it.
    static constexpr const char* kOpenParameter = "Open";
    /// Only bodies with this tag move the door.
    static constexpr const char* kCustomerTag = "Customer";

    void onBegin() override;
    void onBodyStay(host::SceneNode& other) override;
    void onBodyExit(host::SceneNode& other) override;

    static void declare(host::TypeBuilder<AutomaticDoor>& t);

private:
    /// The door model's animation controller, on child 0 of child 0.
    host::Ref<host::Animator> anim;
};
