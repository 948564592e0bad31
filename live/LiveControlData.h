#pragma once
#include "model/ChildListData.h"

class LiveControlSurfaceData;

//==============================================================================
// One control of a live control surface (a button, knob, slider, pad, ...), or a container of
// further controls; a whole surface is itself a control of type "Surface"
// (LiveControlSurfaceData). The children are controls.
//
// Every control answers DT_LIVE_CONTROL as its data type; its type tag (the object type id) says
// which kind of surface it belongs to: 34 on a song's or the server's surface, 36 on a
// processor slot's, 38 on the drum machine's, 40 on the integrated device's.
//
// Locks: none of its own; changed on the message thread or under the graph server's lock.
class LiveControlData : public ChildListData
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<LiveControlData>;

    static constexpr int surfaceControlType = 1; // "Surface"

    // Control type 0, type tag DT_LIVE_CONTROL, the controls flag on. The owner is not owned.
    explicit LiveControlData(LiveControlSurfaceData* owningSurface);
    ~LiveControlData() override;

    // DT_LIVE_CONTROL.
    int GetDataType() const override;

    int GetControlType() const                      { return controlType; }
    void SetControlType(int type)                   { controlType = type; }
    LiveControlSurfaceData* GetOwnerSurface() const { return owner; }

    // The surface-wide flag that the surface copies to every control: the control sends its
    // oscillators' output.
    bool GetControlsFlag() const                    { return controlsFlag; }
    void SetControlsFlagValue(bool on)              { controlsFlag = on; }

    // The child at the index as a control, or null.
    LiveControlData* GetControl(int index) const;

private:
    int controlType = 0;
    LiveControlSurfaceData* owner = nullptr;
    bool controlsFlag = true;

    JUCE_DECLARE_NON_COPYABLE(LiveControlData)
};
