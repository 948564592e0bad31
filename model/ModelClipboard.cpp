#include "model/ModelClipboard.h"

#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/RequestVocabulary.h"

ModelClipboard::~ModelClipboard()
{
    const juce::ScopedLock sl(lock);
    copies.clear();
    listReference = nullptr;
}

//==============================================================================
void ModelClipboard::Add(GraphTEObject* object, bool append)
{
    const juce::ScopedLock sl(lock);
    if (! append)
        copies.clear();
    if (object != nullptr)
        copies.add(object);
}

void ModelClipboard::CopyTrack(const TrackData* track, int newKind)
{
    if (track == nullptr)
        return;

    TrackData::Ptr copy = new TrackData(track->GetType());
    copy->CopyTrackFrom(track);

    const juce::ScopedLock sl(lock);
    copies.clear();
    copies.add(copy.get());
    kind = newKind;
}

void ModelClipboard::CopySong(const SongData* song, int newKind)
{
    if (song == nullptr)
        return;

    SongData::Ptr copy = new SongData();
    copy->CopyFrom(song);

    const juce::ScopedLock sl(lock);
    copies.clear();
    copies.add(copy.get());
    kind = newKind;
}

void ModelClipboard::ReferenceList(ChildListData* list, int index)
{
    const juce::ScopedLock sl(lock);
    listReference = list;
    listIndex = index;
    kind = listReferenceKind;
}

//==============================================================================
int ModelClipboard::GetKind() const
{
    const juce::ScopedLock sl(lock);
    return kind;
}

int ModelClipboard::GetNumCopies() const
{
    const juce::ScopedLock sl(lock);
    return copies.size();
}

GraphTEObject* ModelClipboard::GetFirstObject(int askedKind) const
{
    const juce::ScopedLock sl(lock);
    return kind == askedKind ? copies.getFirst().get() : nullptr;
}

TrackData* ModelClipboard::GetTrack(int askedKind) const
{
    return dynamic_cast<TrackData*>(GetFirstObject(askedKind));
}

SongData* ModelClipboard::GetSong(int askedKind) const
{
    return dynamic_cast<SongData*>(GetFirstObject(askedKind));
}

ChildListData* ModelClipboard::GetListReference() const
{
    const juce::ScopedLock sl(lock);
    return listReference.get();
}

int ModelClipboard::GetListIndex() const
{
    const juce::ScopedLock sl(lock);
    return listIndex;
}

bool ModelClipboard::IsEmpty() const
{
    const juce::ScopedLock sl(lock);
    return kind != listReferenceKind && copies.isEmpty();
}

bool ModelClipboard::CanPasteAs(int askedKind) const
{
    if (IsEmpty())
        return false;

    const int stored = GetKind();
    if (stored == askedKind || askedKind == DT_STREAM_PROCESSOR)
        return true;

    const bool liveControlKind = askedKind == 34 || askedKind == 36 || askedKind == 38 || askedKind == 40;
    return liveControlKind && stored == DT_LIVE_CONTROL;
}

void ModelClipboard::Clear()
{
    const juce::ScopedLock sl(lock);
    copies.clear();
    copies.minimiseStorageOverheads();
    kind = 0;
}
