#pragma once

//==============================================================================
// Implemented by a hosted plug-in proxy that queues parameter changes off the message thread:
// BroadcastParameterChanges hands the queued changes to the parameter listeners. Called on the
// message thread.
class BroadcastParameterChangesCallback
{
public:
    virtual void BroadcastParameterChanges() = 0;
    virtual ~BroadcastParameterChangesCallback() = default;
};
