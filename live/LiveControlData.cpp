#include "live/LiveControlData.h"

#include "server/RequestVocabulary.h"

LiveControlData::LiveControlData(LiveControlSurfaceData* owningSurface) : owner(owningSurface)
{
    SetTypeTag(DT_LIVE_CONTROL);
}

LiveControlData::~LiveControlData() = default;

int LiveControlData::GetDataType() const
{
    return DT_LIVE_CONTROL;
}

LiveControlData* LiveControlData::GetControl(int index) const
{
    return dynamic_cast<LiveControlData*>(GetChild(index));
}
