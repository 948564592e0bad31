#pragma once
#include "model/GraphTEObject.h"

#include <vector>

class AudioParticle;
class TrackData;

//==============================================================================
// The sends of a track's rack (or of a drum sound): a list of send tracks, each fed with a copy
// of the owner's audio scaled by an amount, and the point where the copies are taken, before the
// insert effects ("pre") or after them ("post").
//
// A send read from a file names its target by uid until the song resolves it
// (ResolveSendTarget); an unresolved send does nothing while processing and is not copied, but it
// keeps its uid and is written back, so that a song whose send track is missing does not lose the
// send on the next save.
//
// Locks: none of its own. The list changes under the graph server's lock (requests, undo,
// loading); the audio thread reads it inside the song render, which holds the same lock.
class SendTrackBroadcaster
{
public:
    // Send point values.
    static constexpr int sendPointPre = 1;
    static constexpr int sendPointPost = 2;

    // Send point 2 (post), no sends.
    SendTrackBroadcaster();
    ~SendTrackBroadcaster();

    void SetPreInserts()                    { sendPoint = sendPointPre; }
    void SetPostInserts()                   { sendPoint = sendPointPost; }
    bool IsPreInserts() const               { return sendPoint == sendPointPre; }
    bool IsPostInserts() const              { return sendPoint == sendPointPost; }
    int GetSendPoint() const                { return sendPoint; }

    // Number of entries, resolved or not.
    int GetSendCount() const                { return (int) sends.size(); }
    // The target, or null outside the list or for an unresolved entry.
    TrackData* GetSendTarget(int index) const;
    // The uid text read from the file ("" for a send made in the program or an index outside the
    // list).
    juce::String GetSendTargetUid(int index) const;
    // The amount (linear gain), 0 when negative or outside the list.
    double GetSendAmount(int index) const;
    // Stores the amount (0 for a negative one); nothing outside the list.
    void SetSendAmount(int index, double amount);
    // Index of the first entry whose target is that very object, -1 when none.
    int IndexOfSendTarget(const TrackData* track) const;
    // Null: nothing. Updates the amount of the entry whose target is that object, or appends a
    // new entry holding a reference to the track.
    void SetSend(TrackData* track, double amount);
    // Removes the first entry whose target has the track's uid (resolved entries only) and
    // releases its target.
    void RemoveSend(const TrackData* track);
    // Removes every entry, last first.
    void ClearSends();
    // ClearSends, then SetSend with each resolved entry of other in order (unresolved ones are
    // not copied). Copying from itself does nothing.
    void CopySendsFrom(const SendTrackBroadcaster& other);
    // The first entry whose pending uid equals the track's uid text gets the track as target.
    // Nothing for null or when no entry matches.
    void ResolveSendTarget(TrackData* track);

    // Reads from the owner's element: "pre_send" present (any value) gives point 1, else 2; each
    // child "send_track" appends an unresolved entry ("send_amount" default 0, negative read as
    // 0; "send_track_uid" default ""). The list is not cleared first. Nothing for null.
    void ReadXml(const juce::XmlElement* element);
    // Writes into the owner's element: "pre_send"="1" or "post_send"="1" (nothing for another
    // point), then one "send_track" child per entry with "send_track_uid" (the target's uid, or
    // the pending uid of an unresolved entry) and "send_amount". Nothing for null.
    void WriteXml(juce::XmlElement* element) const;

    // Audio thread; allocates nothing. For each entry with a target and an amount above 0 whose
    // target track has a rack that holds a chain with a slot, is not bypassed, whose track is not
    // disabled for processing, and that has an audio input jack at jackIndex: a copy of the audio
    // chain from the shared particle pool, scaled by the amount, is pushed into that jack. The
    // caller keeps the audio. Nothing for null audio; an exhausted pool skips the send.
    void ProcessSends(AudioParticle* audio, int jackIndex);

private:
    struct SendEntry
    {
        juce::ReferenceCountedObjectPtr<GraphTEObject> target;   // a TrackData
        TrackData* track = nullptr;                              // the same object, typed
        double amount = 0.0;
        juce::String pendingUid;
    };

    int sendPoint = sendPointPost;
    std::vector<SendEntry> sends;

    JUCE_DECLARE_NON_COPYABLE(SendTrackBroadcaster)
};
