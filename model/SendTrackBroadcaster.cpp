#include "model/SendTrackBroadcaster.h"

#include "core/XmlHelpers.h"
#include "model/AudioParticle.h"
#include "model/ParticlePools.h"
#include "model/RackData.h"
#include "model/TrackData.h"

SendTrackBroadcaster::SendTrackBroadcaster() = default;

SendTrackBroadcaster::~SendTrackBroadcaster()
{
    ClearSends();
}

TrackData* SendTrackBroadcaster::GetSendTarget(int index) const
{
    if (! juce::isPositiveAndBelow(index, GetSendCount()))
        return nullptr;
    return sends[(size_t) index].track;
}

juce::String SendTrackBroadcaster::GetSendTargetUid(int index) const
{
    if (! juce::isPositiveAndBelow(index, GetSendCount()))
        return {};
    return sends[(size_t) index].pendingUid;
}

double SendTrackBroadcaster::GetSendAmount(int index) const
{
    if (! juce::isPositiveAndBelow(index, GetSendCount()))
        return 0.0;
    return juce::jmax(0.0, sends[(size_t) index].amount);
}

void SendTrackBroadcaster::SetSendAmount(int index, double amount)
{
    if (! juce::isPositiveAndBelow(index, GetSendCount()))
        return;
    sends[(size_t) index].amount = juce::jmax(0.0, amount);
}

int SendTrackBroadcaster::IndexOfSendTarget(const TrackData* track) const
{
    if (track == nullptr)
        return -1;
    for (size_t i = 0; i < sends.size(); ++i)
        if (sends[i].track == track)
            return (int) i;
    return -1;
}

void SendTrackBroadcaster::SetSend(TrackData* track, double amount)
{
    if (track == nullptr)
        return;

    const int index = IndexOfSendTarget(track);
    if (index >= 0)
    {
        sends[(size_t) index].amount = juce::jmax(0.0, amount);
        return;
    }

    SendEntry entry;
    entry.target = track;
    entry.track = track;
    entry.amount = juce::jmax(0.0, amount);
    sends.push_back(std::move(entry));
}

void SendTrackBroadcaster::RemoveSend(const TrackData* track)
{
    if (track == nullptr)
        return;

    for (auto it = sends.begin(); it != sends.end(); ++it)
    {
        if (it->target != nullptr && it->target->GetUid() == track->GetUid())
        {
            sends.erase(it);
            if (sends.size() < sends.capacity() / 2)
                sends.shrink_to_fit();
            return;
        }
    }
}

void SendTrackBroadcaster::ClearSends()
{
    while (! sends.empty())
        sends.pop_back();
}

void SendTrackBroadcaster::CopySendsFrom(const SendTrackBroadcaster& other)
{
    if (&other == this)
        return;

    ClearSends();
    for (const auto& entry : other.sends)
        if (entry.track != nullptr)
            SetSend(entry.track, entry.amount);
}

void SendTrackBroadcaster::ResolveSendTarget(TrackData* track)
{
    if (track == nullptr)
        return;

    const auto uidText = track->GetUidText();
    for (auto& entry : sends)
    {
        if (entry.pendingUid.isNotEmpty() && entry.pendingUid == uidText)
        {
            if (entry.track != track)
            {
                entry.target = track;
                entry.track = track;
            }
            return;
        }
    }
}

void SendTrackBroadcaster::ReadXml(const juce::XmlElement* element)
{
    if (element == nullptr)
        return;

    sendPoint = element->hasAttribute("pre_send") ? sendPointPre : sendPointPost;

    for (auto* child : element->getChildWithTagNameIterator("send_track"))
    {
        SendEntry entry;
        entry.amount = juce::jmax(0.0, child->getDoubleAttribute("send_amount", 0.0));
        entry.pendingUid = child->getStringAttribute("send_track_uid");
        sends.push_back(std::move(entry));
    }
}

void SendTrackBroadcaster::WriteXml(juce::XmlElement* element) const
{
    if (element == nullptr)
        return;

    if (sendPoint == sendPointPre)
        element->setAttribute("pre_send", 1);
    else if (sendPoint == sendPointPost)
        element->setAttribute("post_send", 1);

    for (const auto& entry : sends)
    {
        const auto uidText = entry.target != nullptr ? entry.target->GetUidText() : entry.pendingUid;
        auto* child = element->createNewChildElement("send_track");
        child->setAttribute("send_track_uid", uidText);
        child->setAttribute("send_amount", FormatXmlDouble(entry.amount));
    }
}

void SendTrackBroadcaster::ProcessSends(AudioParticle* audio, int jackIndex)
{
    if (audio == nullptr || jackIndex < 0)
        return;

    for (const auto& entry : sends)
    {
        if (entry.track == nullptr || ! (entry.amount > 0.0))
            continue;

        auto* rack = entry.track->GetRack();
        if (rack == nullptr || ! rack->HasAnySlot() || rack->IsBypassed()
            || entry.track->IsProcessingDisabled() || jackIndex >= rack->GetNumAudioInputs())
            continue;

        auto* copy = ObtainAudioParticleChain(audio);
        if (copy == nullptr)
            continue;

        const auto gain = (float) entry.amount;
        for (auto* particle = copy; particle != nullptr; particle = GetNextAudioParticle(particle))
        {
            auto& buffer = particle->GetBuffer();
            buffer.applyGain(0, 0, particle->GetNumSamples(), gain);
        }

        rack->PushAudioInput(copy, jackIndex);
    }
}
