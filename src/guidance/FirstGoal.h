#pragma once
// A new player's first goal: the moment the "Drag to move" card goes, a marker like the guidance's
// arrow stands over the serve zone where the first customer will be served, until the guidance's
// own arrow first points somewhere. It never touches the arrow or the guidance's steps.
#include "host/Math.h"
#include "host/scene/Component.h"
#include "host/scene/Fields.h"
#include "host/scene/Object.h"
#include "host/scene/SceneNode.h"

class FirstGoal : public host::Component {
public:
    /// Scene: the "Drag to move" card; the marker shows once it has gone.
    host::Ref<host::SceneNode> hint;
    /// Scene: the marker, a node under this one; its first child bobs.
    host::Ref<host::SceneNode> marker;
    /// Scene: where the first goal is (the serve zone's marker on the floor); the marker stands there.
    host::Ref<host::SceneNode> goal;

    /// A save in which the guidance has begun needs no first goal.
    void onBegin() override;
    /// Shows the marker once the card has gone, and hides it for good when the arrow first shows.
    void onFrame(float dt) override;

    static void declare(host::TypeBuilder<FirstGoal>& t);

private:
    bool done_ = false;
    float time_ = 0;
    host::vec3 signHome_{0, 0, 0};
};
