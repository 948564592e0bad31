#include "live/LiveControlSurfaceData.h"

#include "server/RequestVocabulary.h"

LiveControlSurfaceData::LiveControlSurfaceData(int surfaceKind) : LiveControlData(nullptr)
{
    SetControlType(surfaceControlType);
    SetTypeTag(surfaceKind);
}

LiveControlSurfaceData::~LiveControlSurfaceData() = default;

int LiveControlSurfaceData::GetDataType() const
{
    return DT_LIVE_CONTROL_SURFACE;
}

void LiveControlSurfaceData::SetControlsFlag(bool on)
{
    SetControlsFlagValue(on);
    SetControlsFlagOfChildren(on);
}

void LiveControlSurfaceData::SetControlsFlagOfChildren(bool on)
{
    for (int i = 0; i < GetNumChildren(); ++i)
        if (auto* control = GetControl(i))
            control->SetControlsFlagValue(on);
}
