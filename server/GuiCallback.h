#pragma once
#include <juce_core/juce_core.h>

class GraphNotice;

//==============================================================================
// The receiver side of change notices: views, windows, dialogs and some model objects mix it in
// and register with AddGuiCallback (GraphRequests.h) when they are built, and unregister with
// RemoveGuiCallback in their destructor. The broadcaster holds receivers by weak reference, so
// a receiver destroyed without unregistering is skipped and dropped at the next delivery.
//
// Notices arrive on the message thread, in the order they were posted, except the immediate
// notice of a removed processor slot (GraphTE::SendNoticeNow), which arrives on the thread that
// removes it. A receiver may register or unregister receivers, itself included, from inside
// HandleGuiNotice.
class GuiCallback
{
public:
    GuiCallback();
    // Every weak reference to this receiver reads null from here on.
    virtual ~GuiCallback();

    // One notice. The base does nothing.
    virtual void HandleGuiNotice(const GraphNotice& notice);

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(GuiCallback)
    JUCE_DECLARE_NON_COPYABLE(GuiCallback)
};
