#include "model/ClipPatternData.h"

#include "server/GraphRequests.h"
#include "server/RequestVocabulary.h"

ClipPatternData::ClipPatternData(int patternType)
    : PatternData(patternType)
{
    SetTagName("clip_pattern");
}

ClipPatternData::ClipPatternData(const ClipPatternData* other)
    : ClipPatternData(other != nullptr ? other->GetPatternType() : 0)
{
    CopyClipFrom(other, true);
}

ClipPatternData::~ClipPatternData() = default;

void ClipPatternData::CopyClipFrom(const ClipPatternData* other, bool deep)
{
    if (other == nullptr || other == this)
        return;

    CopyPatternFrom(other, deep);

    sceneIndex = other->sceneIndex;
    trimToDefaultSize = other->trimToDefaultSize;
    frozen = other->frozen;

    if (frozen)
    {
        unfrozenPlayStart = other->unfrozenPlayStart;
        unfrozenRegionStart = other->unfrozenRegionStart;
        unfrozenRegionEnd = other->unfrozenRegionEnd;
    }

    if (IsLooping())
        SetBeatRange(GetStartBeat(), GetStartBeat() + GetLoopLengthBeats());
}

void ClipPatternData::StopPlayback()
{
    PatternData::StopPlayback();
    launched = false;
    PostGuiNotice(DT_PATTERN, DF_STOP);
}
