#pragma once
#include "live/LiveControlData.h"

//==============================================================================
// A whole live control surface: a control of type "Surface" whose children are the controls.
// Songs and the graph server own surfaces of kind DT_LIVE_CONTROL_SURFACE (35); processor slots
// 37 (39 for the drum machine), the integrated device plug-in 41.
//
// Locks: none of its own; changed on the message thread or under the graph server's lock.
class LiveControlSurfaceData : public LiveControlData
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<LiveControlSurfaceData>;

    // No owner, control type "Surface", the type tag the surface kind.
    explicit LiveControlSurfaceData(int surfaceKind);
    ~LiveControlSurfaceData() override;

    // DT_LIVE_CONTROL_SURFACE.
    int GetDataType() const override;

    //==========================================================================
    // The controls flag: whether the surface's controls send their oscillators' output. The
    // surface keeps it and copies it to its direct children.

    // Stores the flag and gives it to every direct child.
    void SetControlsFlag(bool on);
    // Gives the flag to every direct child, the surface's own flag unchanged (a song that stops
    // being the selected one switches its controls off this way).
    void SetControlsFlagOfChildren(bool on);
    // Copies the stored flag to the direct children again.
    void ApplyControlsFlag()                        { SetControlsFlagOfChildren(GetControlsFlag()); }

    // The request DF_SEND_OSCILLATORS_OUT_DEFAULT sets and reads the flag through these.
    void SetSendOscillatorsOut(bool on)             { SetControlsFlag(on); }
    bool GetSendOscillatorsOut() const              { return GetControlsFlag(); }

private:
    JUCE_DECLARE_NON_COPYABLE(LiveControlSurfaceData)
};
