#pragma once
// Who queues at a vending machine: the machine sends it to its queue slot and starts its drink,
// and knows no more of it (the customer is one).
#include "host/Component.h"
#include "host/Object.h"
#include "host/SceneNode.h"
#include "host/Sequence.h"

class VendingVisitor : public host::Component {
public:
    /// The queue slot the machine assigned (the visitor's `target`).
    virtual host::Ref<host::SceneNode>& queueSlot() = 0;
    /// Walks to `slot`.
    virtual void GoTo(const host::SceneNode& slot) = 0;
    /// The drink, run by the machine that serves it.
    virtual host::Sequence UseVending() = 0;
};
