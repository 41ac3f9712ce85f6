#pragma once
// Who queues at a vending machine: the machine sends it to its queue slot and starts its drink,
// and knows no more of it (the customer is one).
#include "host/scene/Component.h"
#include "host/scene/Object.h"
#include "host/scene/SceneNode.h"
#include "host/scene/Sequence.h"

class VendingVisitor : public host::Component {
public:
    /// The queue slot the machine assigned (the visitor's `target`).
    virtual host::Ref<host::SceneNode>& queueSlot() = 0;
    /// Walks to `slot`.
    virtual void GoTo(const host::SceneNode& slot) = 0;
    /// The drink, run by the machine that serves it.
    virtual host::Sequence UseVending() = 0;
};
