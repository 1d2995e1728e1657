#pragma once

#include "model/Controller_data.h"
#include "model/NodePath.h"

// What a run needs from the connection: the block it edits and reads, and the two ways a node
// goes to the ECU. The connection hands one out (EcuConnection::LinkForRuns); tests give a fake
// or the simulated ECU.
class RunLink
{
public:
    virtual ~RunLink() = default;
    virtual CONTROLLER_BLOCK& Block() = 0;
    // Each returns false when the frame could not be queued.
    virtual bool SendNode(NodePath path) = 0;
    virtual bool RequestNode(NodePath path) = 0;
};
