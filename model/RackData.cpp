#include "model/RackData.h"
#include "model/MidiParticle.h"

#include "audio/AudioInterfaceProcessor.h"
#include "core/AppGlobals.h"
#include "core/NumericCompare.h"
#include "core/Options.h"
#include "core/XmlHelpers.h"
#include "hosting/InternalPlugin.h"
#include "hosting/StreamProcessorData.h"
#include "model/AudioParticle.h"
#include "model/ParticlePools.h"
#include "model/RackBankData.h"
#include "model/RenderCompletionCounter.h"
#include "model/SignalChainData.h"
#include "model/StereoSampleDelayQueue.h"
#include "model/VUMeterSink.h"
#include "server/DataVar.h"
#include "server/GraphRequests.h"
#include "server/RequestVocabulary.h"
#include "server/ServerServices.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace RackDataDetail
{
// Unity position and floor of the fader law of the rack's gain and send amounts.
constexpr double faderUnity = 0.8;
constexpr double faderMinimumDb = -50.0;
// Cuts closer than this to their ends count as at the end.
constexpr double cutTolerance = 0.0001;
// Room for the chain's audio outputs collected in one block (a chain has two).
constexpr int maxCollectedOutputs = 16;

// True when the text is a whole decimal number (optional sign).
bool IsIntegerText(const juce::String& text)
{
    auto t = text.trim();
    if (t.startsWithChar('-') || t.startsWithChar('+'))
        t = t.substring(1);
    return t.isNotEmpty() && t.containsOnly("0123456789");
}

// True when the text is a decimal floating-point number.
bool IsDoubleText(const juce::String& text)
{
    const auto t = text.trim();
    if (t.isEmpty() || ! t.containsOnly("0123456789+-.eE"))
        return false;
    const auto utf8 = t.toStdString();
    char* end = nullptr;
    std::strtod(utf8.c_str(), &end);
    return end != nullptr && *end == 0 && end != utf8.c_str();
}

int ReadInt(const juce::XmlElement& element, const char* name, int defaultValue)
{
    const auto text = element.getStringAttribute(name);
    if (! element.hasAttribute(name) || ! IsIntegerText(text))
        return defaultValue;
    return text.trim().getIntValue();
}

double ReadDouble(const juce::XmlElement& element, const char* name, double defaultValue)
{
    const auto text = element.getStringAttribute(name);
    if (! element.hasAttribute(name) || ! IsDoubleText(text))
        return defaultValue;
    const double value = text.trim().getDoubleValue();
    return std::isfinite(value) ? value : defaultValue;
}

// An integer read as a flag: above 0 is on.
bool ReadFlag(const juce::XmlElement& element, const char* name, bool defaultValue)
{
    return ReadInt(element, name, defaultValue ? 1 : 0) > 0;
}
} // namespace RackDataDetail

//==============================================================================
RackData::RackData(int type)
    : juce::ThreadPoolJob("Rack Thread"),
      automationSet(new AutomationSet()),
      delayQueue(std::make_unique<StereoSampleDelayQueue>())
{
    SetTypeTag(DT_RACK);
    SetName("Rack 1", false);
    SetRackType(type);
    if (IsMain())
        SetOutputChannels(0, 1);
    automationSet->SetParent(this);

    // Racks are timed one block now and then, at a random phase so that they do not all measure
    // in the same block.
    if (g_options.measure_track_performance)
    {
        const int n = juce::jmax((int) (0.1 * AudioInterfaceProcessor::GetSampleRate()), 44100);
        StartPerformanceMeasurement(n + juce::Random().nextInt(n));
    }
}

RackData::~RackData()
{
    ChildListData::Clear();
    automationSet = nullptr;
    delayQueue.reset();
    unknownChildren.clear();
}

int RackData::GetDataType() const
{
    return DT_RACK;
}

juce::ThreadPoolJob::JobStatus RackData::runJob()
{
    const int result = Process();
    if (result == 0 && completionCounter != nullptr)
        std::exchange(completionCounter, nullptr)->Signal();
    return result == 0 ? jobHasFinished : jobNeedsRunningAgain;
}

//==============================================================================
void RackData::StartPerformanceMeasurement(int intervalSamples)
{
    measureInterval = juce::jmax(1, intervalSamples);
    measureCounter = 0;
}

int RackData::Process()
{
    const bool feedsSends = GetSendCount() > 0 && sendsEnabled && ! IsNoSendInputRack() && ! IsMain();
    if (feedsSends && IsPreInserts())
        for (int j = 0; j < GetNumAudioInputs(); ++j)
            if (auto* held = PeekAudioInput(j))
                ProcessSends(held, j);

    double start = -1.0;
    if (measureInterval > 0 && g_options.measure_track_performance && measureCounter >= measureInterval)
    {
        start = juce::Time::getMillisecondCounterHiRes();
        measureCounter -= measureInterval;
    }
    if (measureInterval > 0)
        measureCounter += AudioInterfaceProcessor::GetBlockSize();

    int result = 0;
    SignalChainData::Ptr chain(GetFirstChain());
    if (chain != nullptr)
    {
        if (bypassed || frozen)
        {
            PassInputsToOutputsOf(this);
        }
        else
        {
            PassInputsTo(chain.get());
            result = chain->Render(std::exchange(chainContext, nullptr), chainRenderFlag);
        }
    }

    if (start >= 0.0)
        lastProcessDuration.store(juce::jmax(0.0, juce::Time::getMillisecondCounterHiRes() - start),
                                  std::memory_order_relaxed);

    if (result == 0 && chain != nullptr)
        PostProcess();
    return result;
}

void RackData::PostProcess()
{
    using namespace RackDataDetail;

    auto* chain = GetFirstChain();
    if (chain == nullptr)
        return;

    const int n = juce::jmax(GetNumAudioOutputs(), chain->GetNumAudioOutputs());
    std::array<AudioParticle*, maxCollectedOutputs> events {};
    int count = 0;
    for (int j = 0; j < n; ++j)
    {
        auto* event = chain->TakeAudioOutput(j);
        if (event == nullptr)
            continue;
        if (count < maxCollectedOutputs)
            events[(size_t) count++] = event;
        else
            ReleaseParticle(event);
    }

    // Every channel carries the sum of all channels.
    if (forceMono && count > 1)
    {
        for (int k = 1; k < count; ++k)
            events[0]->MixFrom(events[(size_t) k], false);
        for (int k = 1; k < count; ++k)
            events[(size_t) k]->CopyFrom(events[0]);
    }

    // Delay compensation runs the left and right events through the queue's two rings in place
    // (the same samples as passing them through its jacks, without a new particle per side);
    // the queue has nothing for further channels, which go silent while it delays.
    if (g_options.use_delay_compensation && delayQueue->GetCapacity() > 0)
    {
        const int sides = juce::jmin(count, 2);
        float* channels[2] = { nullptr, nullptr };
        int samples = 0;
        for (int j = 0; j < sides; ++j)
        {
            auto& buffer = events[(size_t) j]->GetBuffer();
            channels[j] = buffer.getWritePointer(0);
            samples = j == 0 ? events[0]->GetNumSamples() : juce::jmin(samples, events[(size_t) j]->GetNumSamples());
        }
        if (sides > 0)
        {
            juce::AudioBuffer<float> view(channels, sides, samples);
            delayQueue->ProcessBuffer(view, samples);
        }
        for (int j = 2; j < count; ++j)
            events[(size_t) j]->GetBuffer().clear();
    }

    for (int j = 0; j < count; ++j)
        PushAudioOutput(events[(size_t) j], j, true);

    ProcessOutputStage();

    const bool feedsSends = GetSendCount() > 0 && sendsEnabled && ! IsNoSendInputRack() && ! IsMain();
    if (feedsSends && IsPostInserts())
        for (int j = 0; j < GetNumAudioOutputs(); ++j)
            if (auto* held = PeekAudioOutput(j))
                ProcessSends(held, j);

    if (silencedBySendSolo || muteBySolo)
        SilenceOutputs();

    const int midiOutputs = juce::jmax(GetNumMidiOutputs(), chain->GetNumMidiOutputs());
    for (int m = 0; m < midiOutputs; ++m)
        if (auto* midiEvents = chain->TakeMidiOutput(m))
            PushMidiOutput(midiEvents, m);
}

void RackData::ProcessOutputStage()
{
    // The high- and low-cut filters, the repeaters and the spectrum analyser arrive with the
    // built-in effects; their place in the strip is before and after the meters.
    MeterSide(0);
    MeterSide(1);

    if (! g_shutting_down.load())
        if (auto* sink = VUMeterSink::Get())
            sink->PushLevels(DT_TRACK, DF_AUDIO_OUTPUT_VU, ownerId, ownerId, GetMeterLevel(0), GetMeterLevel(1));

    if (phaseInvert)
    {
        for (int side = 0; side < 2; ++side)
        {
            auto* event = PeekAudioOutput(side);
            if (event == nullptr || event->GetBuffer().hasBeenCleared())
                continue;
            auto* data = event->GetBuffer().getWritePointer(0);
            juce::FloatVectorOperations::negate(data, data, event->GetNumSamples());
        }
    }

    if (mute)
        SilenceOutputs();
}

void RackData::MeterSide(int side)
{
    auto& meter = meters[(size_t) side];
    meter = {};

    auto* event = PeekAudioOutput(side);
    if (event == nullptr || event->GetBuffer().hasBeenCleared())
        return;

    const int n = event->GetNumSamples();
    const auto* data = event->GetBuffer().getReadPointer(0);
    if (n <= 0)
        return;

    const auto range = juce::FloatVectorOperations::findMinAndMax(data, n);
    meter.lowest = range.getStart();
    meter.highest = range.getEnd();
    for (int start = 0; start < n && meter.numPeaks < maxMeterPeaks; start += meterStep)
    {
        const auto stretch = juce::FloatVectorOperations::findMinAndMax(data + start, juce::jmin(meterStep, n - start));
        meter.peaks[(size_t) meter.numPeaks++] = juce::jmax(std::abs(stretch.getStart()), std::abs(stretch.getEnd()));
    }
}

double RackData::GetMeterLevel(int side) const
{
    if (! juce::isPositiveAndBelow(side, 2))
        return 0.0;
    const auto& meter = meters[(size_t) side];
    return (double) juce::jmax(std::abs(meter.lowest), std::abs(meter.highest));
}

int RackData::GetNumMeterPeaks(int side) const
{
    return juce::isPositiveAndBelow(side, 2) ? meters[(size_t) side].numPeaks : 0;
}

float RackData::GetMeterPeak(int side, int index) const
{
    if (! juce::isPositiveAndBelow(side, 2) || ! juce::isPositiveAndBelow(index, meters[(size_t) side].numPeaks))
        return 0.0f;
    return meters[(size_t) side].peaks[(size_t) index];
}

void RackData::SilenceOutputs()
{
    for (int j = 0; j < GetNumAudioOutputs(); ++j)
        ReleaseParticle(TakeAudioOutput(j));
    for (int m = 0; m < GetNumMidiOutputs(); ++m)
        ReleaseParticle(TakeMidiOutput(m));
}

//==============================================================================
void RackData::SetRackType(int type)
{
    rackType = type;
    CreateAudioInputJacks(IsNoteRack() || IsAudioRack() ? 2 : 0);
    CreateMidiInputJacks(IsNoteRack() ? 1 : 0);
    CreateMidiOutputJacks(IsNoteRack() ? 1 : 0);
    CreateAudioOutputJacks(2);
    // The new output jacks take the strip's level and balance.
    SetAudioOutputGains(gain);
    SetStereoBalance(pan);
}

void RackData::SetGain(double newGain)
{
    gain = newGain;
    SetAudioOutputGains(newGain);
}

void RackData::SetPan(double p)
{
    pan = juce::jlimit(-1.0, 1.0, p);
    SetStereoBalance(p);
}

void RackData::SetLowCut(double x)
{
    lowCut = juce::jlimit(0.0, 1.0, juce::jmin(highCut - cutGap, x));
}

void RackData::SetHighCut(double x)
{
    highCut = juce::jlimit(0.0, 1.0, juce::jmax(lowCut + cutGap, x));
}

void RackData::ReleaseNotesWhenSilent()
{
    if (mute || muteBySolo)
        ReleaseHeldNotes(true);
}

void RackData::SetMute(bool on)
{
    if (on == mute)
        return;
    mute = on;
    PostGuiNotice(DT_TRACK, DF_MUTE);
    ReleaseNotesWhenSilent();
}

void RackData::SetSolo(bool on)
{
    if (on == solo)
        return;
    solo = on;
    PostGuiNotice(DT_TRACK, DF_SOLO);
    if (on)
    {
        mute = false;
        muteBySolo = false;
    }
}

void RackData::SetMuteBySolo(bool on)
{
    if (IsMain())
        return;
    muteBySolo = on;
    ReleaseNotesWhenSilent();
}

void RackData::SetOutputChannels(int left, int right)
{
    outputChannelLeft = left;
    outputChannelRight = right < 0 ? left : right;
}

void RackData::SetChainFlag(int value)
{
    chainFlag = value;
    for (int i = 0; i < GetNumChildren(); ++i)
        if (auto* chain = GetChain(i))
            chain->SetChainFlag(value);
}

void RackData::SetOwnerId(int id)
{
    ownerId = id;
    for (int i = 0; i < GetNumChildren(); ++i)
        if (auto* chain = GetChain(i))
            chain->SetOwnerTrackIndex(id);
}

void RackData::SetDelayCompensation(int delay, int blockSize)
{
    compensationDelay = delay;
    if (delay + blockSize != delayQueue->GetCapacity())
        delayQueue->SetDelay(blockSize, delay);
}

int RackData::GetLatency() const
{
    int latency = 0;
    for (int i = 0; i < GetNumChildren(); ++i)
        if (auto* chain = GetChain(i))
            if (! chain->IsSoloSafe())
                latency = juce::jmax(latency, chain->GetLatency());
    return latency;
}

//==============================================================================
void RackData::SetValue(int dataFunction, int index, const DataVar& value, bool recordAutomation)
{
    using namespace RackDataDetail;

    if (recordAutomation)
        ServerRecordAutomationFor(this, DT_RACK, dataFunction, value.GetDouble(), -1);

    switch (dataFunction)
    {
        case DF_POST_GAIN:
            SetGain(FaderPositionToGain(value.GetDouble(), faderUnity, faderMinimumDb));
            break;
        case DF_SOLO:
            if (auto* bank = dynamic_cast<RackBankData*>(GetParent()))
                bank->SetRackSolo(this, value.GetBool());
            break;
        case DF_MUTE:
            SetMute(value.GetBool());
            break;
        case DF_PAN:
            SetPan(value.GetDouble() * 2.0 - 1.0);
            break;
        case DF_FILTER_LOW_CUT:
            SetLowCut(value.GetDouble());
            break;
        case DF_FILTER_HIGH_CUT:
            SetHighCut(value.GetDouble());
            break;
        case DF_SEND_AMOUNT:
            SetSendAmount(index, FaderPositionToGain(value.GetDouble(), faderUnity, faderMinimumDb));
            break;
        case DF_PAN_LOGARITHMIC:
            SetPan(ApplyBipolarDbCurve(value.GetDouble() * 2.0 - 1.0));
            break;
        default:
            break;
    }
}

DataVar RackData::GetValue(int dataFunction, int index)
{
    using namespace RackDataDetail;

    switch (dataFunction)
    {
        case DF_POST_GAIN:          return DataVar::FromDouble(GainToFaderPosition(gain, faderUnity, faderMinimumDb));
        case DF_SOLO:               return DataVar::FromBool(solo);
        case DF_MUTE:               return DataVar::FromBool(mute);
        case DF_PAN:                return DataVar::FromDouble((pan + 1.0) * 0.5);
        case DF_FILTER_LOW_CUT:     return DataVar::FromDouble(lowCut);
        case DF_FILTER_HIGH_CUT:    return DataVar::FromDouble(highCut);
        case DF_SEND_AMOUNT:
            return DataVar::FromDouble(GainToFaderPosition(GetSendAmount(index), faderUnity, faderMinimumDb));
        case DF_PAN_LOGARITHMIC:    return DataVar::FromDouble((InvertBipolarDbCurve(pan) + 1.0) * 0.5);
        case DF_REPEATER_PARAMETER: return DataVar::FromDouble(GetRepeaterParameter(index));
        default:                    return {};
    }
}

double RackData::GetRepeaterParameter(int index) const
{
    juce::ignoreUnused(index);
    return 0.0;
}

juce::String RackData::GetRepeaterParameterName(int index) const
{
    juce::ignoreUnused(index);
    return {};
}

//==============================================================================
void RackData::ResetAutomation()
{
    for (int i = 0; i < automationSet->GetNumCurves(); ++i)
        if (auto curve = automationSet->GetCurve(i))
            curve->ClearTarget();
    automationSet->Clear();
}

//==============================================================================
void RackData::SaveUnfreezeValues()
{
    unfreezeGain = gain;
    unfreezePan = pan;
    unfreezeLowCut = lowCut;
    unfreezeHighCut = highCut;
    hasUnfreezeValues = true;
}

void RackData::BeginFreeze()
{
    frozen = true;
    if (auto* chain = GetFirstChain())
        for (int i = 0; i < chain->GetNumChildren(); ++i)
            if (auto* slot = chain->GetSlot(i))
                slot->Freeze();
}

void RackData::Unfreeze()
{
    using namespace RackDataDetail;

    if (! frozen)
        return;
    frozen = false;

    if (hasUnfreezeValues)
    {
        SetGain(std::pow(10.0, (GainToDecibels(unfreezeGain) + GainToDecibels(gain)) / 20.0));
        SetPan(juce::jlimit(-1.0, 1.0, pan + unfreezePan));
        SetLowCut(lowCut > unfreezeLowCut + cutTolerance ? lowCut : unfreezeLowCut);
        SetHighCut(highCut < unfreezeHighCut - cutTolerance ? highCut : unfreezeHighCut);
        // The values are used up: a later freeze of this rack that stores none must not apply
        // them a second time.
        hasUnfreezeValues = false;
    }

    if (auto* chain = GetFirstChain())
        for (int i = 0; i < chain->GetNumChildren(); ++i)
            if (auto* slot = chain->GetSlot(i))
                slot->Unfreeze();
}

//==============================================================================
void RackData::CopyChainSettingsFrom(const RackData* other, int flag)
{
    juce::ignoreUnused(flag);
    if (other == nullptr || other == this)
        return;

    const int count = juce::jmin(GetNumChildren(), other->GetNumChildren());
    for (int i = 0; i < count; ++i)
    {
        auto* mine = GetChain(i);
        auto* theirs = other->GetChain(i);
        if (mine != nullptr && theirs != nullptr)
            mine->CopySettingsFrom(*theirs);
    }

    // An input chain copied from the other rack names the chain at the same place here; one that
    // would close a loop is dropped.
    for (int i = 0; i < GetNumChildren(); ++i)
    {
        auto* chain = GetChain(i);
        auto* target = chain != nullptr ? chain->GetTargetChain() : nullptr;
        if (target == nullptr)
            continue;
        auto* local = IndexOfChildObject(target) >= 0 ? target : GetChain(other->IndexOfChildObject(target));
        chain->SetTargetChain(this, nullptr);
        if (local != nullptr)
            chain->SetTargetChain(this, local);
    }
}

void RackData::PrepareFirstChain(double sampleRate, int blockSize)
{
    if (auto* chain = GetFirstChain())
        chain->PrepareToPlay(sampleRate, blockSize);
}

//==============================================================================
SignalChainData* RackData::GetChain(int index) const
{
    return dynamic_cast<SignalChainData*>(GetChild(index));
}

void RackData::InsertSignalChain(SignalChainData* chain, int index)
{
    if (chain == nullptr)
        return;

    SignalChainData::Ptr held(chain);
    chain->SetParent(this);
    chain->SetChainFlag(chainFlag);

    bool anotherSoloed = false;
    for (int i = 0; i < GetNumChildren(); ++i)
    {
        auto* other = GetChain(i);
        if (other == nullptr || other == chain)
            continue;
        if (chain->GetSolo() && ! other->GetSolo())
            other->SetMuteBySolo(true);
        anotherSoloed = anotherSoloed || other->GetSolo();
    }
    if (anotherSoloed && ! chain->GetSolo())
        chain->SetMuteBySolo(true);

    if (IndexOfChildObject(chain) < 0)
    {
        if (index < 0)
            AppendChild(chain);
        else
            InsertChildAt(chain, index);
    }

    // The input chain must be a chain of this rack that is not fed from this one.
    if (auto* target = chain->GetTargetChain())
        if (IndexOfChildObject(target) < 0 || target == chain || IsUpstreamOf(chain, target))
            chain->SetTargetChain(this, nullptr);

    SelectChild(IndexOfChildObject(chain), true);
}

SignalChainData* RackData::AddSignalChainForPlugin(const juce::PluginDescription& description, int index)
{
    SignalChainData::Ptr chain;
    int pluginKind = 0;
    if (IsNoteRack())
    {
        chain = new SignalChainData(SignalChainData::instrumentChainFlag);
        pluginKind = 19;
    }
    else if (IsAudioRack())
    {
        chain = new SignalChainData(SignalChainData::audioChainFlag);
        pluginKind = 20;
    }
    else
    {
        return nullptr;
    }

    chain->SetOwnerTrackIndex(ownerId);
    chain->AddPlugin(pluginKind, &description, 0, -1);
    chain->SetName("Signal Chain", false);
    InsertSignalChain(chain.get(), index);
    return chain.get();
}

bool RackData::LoadChainFile(const juce::String& path)
{
    if (path.isEmpty())
    {
        SignalChainData::Ptr chain;
        if (IsAudioRack())
            chain = new SignalChainData(SignalChainData::audioChainFlag);
        else if (IsNoteRack())
            chain = new SignalChainData(SignalChainData::instrumentChainFlag);
        if (chain != nullptr)
        {
            chain->SetOwnerTrackIndex(ownerId);
            InsertSignalChain(chain.get(), -1);
        }
        return false;
    }

    if (! juce::File::isAbsolutePath(path))
        return false;
    const juce::File file(path);
    if (! file.existsAsFile())
        return false;

    auto root = ReadXmlFile(file);
    if (root == nullptr || ! root->hasTagName("signal_chain"))
        return false;

    SignalChainData::Ptr chain = new SignalChainData(0);
    chain->ReadXml(root.get(), file.getParentDirectory(), nullptr);
    chain->SetName(file.getFileNameWithoutExtension(), true);
    chain->SetTargetChain(this, nullptr);
    chain->ClearPendingTargets();
    chain->SetOwnerTrackIndex(ownerId);
    InsertSignalChain(chain.get(), -1);
    return true;
}

void RackData::RemoveChild(int index, bool keepPlace)
{
    juce::ignoreUnused(keepPlace);
    RemoveChain(index, false);
}

void RackData::RemoveChain(int index, bool release)
{
    juce::ignoreUnused(release);

    const int position = index < 0 ? GetSelectedIndex() : index;
    SignalChainData::Ptr chain(GetChain(position));
    if (chain == nullptr || chain->IsSoloSafe())
        return;

    for (int i = 0; i < GetNumChildren(); ++i)
        if (auto* other = GetChain(i))
            if (other != chain.get() && other->GetTargetChain() == chain.get())
                other->SetTargetChain(this, nullptr);

    SetChainSolo(false, position);
    ChildListData::RemoveChildAt(position, false);
}

bool RackData::MoveChild(int from, int to)
{
    return MoveChain(from, to);
}

bool RackData::MoveChain(int from, int to)
{
    auto* a = GetChain(from);
    auto* b = GetChain(to);
    if (a == nullptr || b == nullptr || a->IsSoloSafe() || b->IsSoloSafe())
        return false;
    return ChildListData::MoveChild(from, to);
}

void RackData::SetChainSolo(bool on, int index)
{
    if (auto* chain = GetChain(index))
        if (chain->GetSolo() != on)
            chain->SetSolo(on);
    UpdateChainSoloMutes();
}

void RackData::UpdateChainSoloMutes()
{
    bool anySoloed = false;
    for (int i = 0; i < GetNumChildren(); ++i)
        if (auto* chain = GetChain(i))
            if (! chain->IsSoloSafe() && chain->GetSolo())
                anySoloed = true;

    for (int i = 0; i < GetNumChildren(); ++i)
        if (auto* chain = GetChain(i))
            if (! chain->IsSoloSafe())
                chain->SetMuteBySolo(anySoloed && ! chain->GetSolo());
}

bool RackData::IsUpstreamOf(const SignalChainData* chain, const SignalChainData* other) const
{
    if (chain == nullptr || other == nullptr)
        return false;

    // Bounded walk: a link loop made elsewhere must not hang the check.
    const SignalChainData* link = other->GetTargetChain();
    for (int steps = 0; link != nullptr && steps <= GetNumChildren(); ++steps)
    {
        if (link == chain)
            return true;
        link = link->GetTargetChain();
    }
    return false;
}

void RackData::NameChainFromContents(SignalChainData* chain)
{
    if (chain == nullptr || IndexOfChildObject(chain) < 0 || chain->GetNameSetByUser())
        return;

    if (chain->IsInstrumentChain())
    {
        if (auto* slot = chain->GetSlot(chain->GetSelectedIndex()))
            chain->SetName(slot->GetName(), false);
        else if (auto* input = chain->GetTargetChain())
            chain->SetName(">>" + input->GetName(), false);
    }
    else if (chain->IsAudioChain())
    {
        if (auto* slot = chain->GetSlot(0))
            chain->SetName(slot->GetName(), false);
    }
}

bool RackData::HasAnySlot() const
{
    for (int i = 0; i < GetNumChildren(); ++i)
        if (auto* chain = GetChain(i))
            for (int j = 0; j < chain->GetNumChildren(); ++j)
                if (chain->GetSlot(j) != nullptr)
                    return true;
    return false;
}

StreamProcessorData* RackData::FindSlotByInternalType(int type) const
{
    if (type == -1)
        return nullptr;

    for (int i = 0; i < GetNumChildren(); ++i)
        if (auto* chain = GetChain(i))
            for (int j = 0; j < chain->GetNumChildren(); ++j)
                if (auto* slot = chain->GetSlot(j))
                    if (slot->IsInternalPlugin())
                        if (auto* plugin = dynamic_cast<InternalPlugin*>(slot->GetPluginInstance()))
                            if (plugin->GetInternalPluginType() == type)
                                return slot;
    return nullptr;
}

StreamProcessorData* RackData::FindSlotByFile(const juce::String& file) const
{
    if (file.isEmpty())
        return nullptr;

    for (int i = 0; i < GetNumChildren(); ++i)
        if (auto* chain = GetChain(i))
            for (int j = 0; j < chain->GetNumChildren(); ++j)
                if (auto* slot = chain->GetSlot(j))
                    if (! slot->IsInternalPlugin() && slot->GetKind() != StreamProcessorData::kindNone
                        && slot->GetDescription().fileOrIdentifier == file)
                        return slot;
    return nullptr;
}

StreamProcessorData* RackData::GetFirstChainSelectedSlot() const
{
    if (auto* chain = GetFirstChain())
    {
        const int selected = chain->GetSelectedIndex();
        return selected >= 0 ? chain->GetSlot(selected) : nullptr;
    }
    return nullptr;
}

void RackData::SetupSubTrackChannels(StreamProcessorData* slot, int firstChannel, int secondChannel)
{
    if (auto* chain = GetFirstChain())
    {
        chain->SetSubTrackMasterInstrument(slot);
        chain->SetSubTrackAudioChannel1(firstChannel);
        chain->SetSubTrackAudioChannel2(secondChannel);
    }
}

int RackData::GetSubTrackAudioChannel1() const
{
    auto* chain = GetFirstChain();
    return chain != nullptr ? chain->GetSubTrackAudioChannel1() : -1;
}

int RackData::GetSubTrackAudioChannel2() const
{
    auto* chain = GetFirstChain();
    return chain != nullptr ? chain->GetSubTrackAudioChannel2() : -1;
}

void RackData::SetSubTrackAudioChannel1(int channel)
{
    if (auto* chain = GetFirstChain())
        chain->SetSubTrackAudioChannel1(channel);
}

void RackData::SetSubTrackAudioChannel2(int channel)
{
    if (auto* chain = GetFirstChain())
        chain->SetSubTrackAudioChannel2(channel);
}

bool RackData::IsFirstProcessorMarked() const
{
    if (! IsNoteRack())
        return false;
    auto* slot = GetFirstChainSelectedSlot();
    return slot != nullptr && slot->GetMpeEnabled();
}

void RackData::SetJackRampLength(int samples)
{
    const int blockSize = AudioInterfaceProcessor::GetBlockSize();
    SetOutputRampEnds(samples, blockSize);
    if (auto* chain = GetFirstChain())
        for (int i = 0; i < chain->GetNumChildren(); ++i)
            if (auto* slot = chain->GetSlot(i))
                slot->SetOutputRampEnds(samples, blockSize);
}

void RackData::SnapJackGains()
{
    ResetOutputRamps();
    if (auto* chain = GetFirstChain())
        for (int i = 0; i < chain->GetNumChildren(); ++i)
            if (auto* slot = chain->GetSlot(i))
                slot->ResetOutputRamps();
}

//==============================================================================
GraphTEObject* RackData::FindByUid(const juce::String& uidText, bool select)
{
    if (automationSet->GetUidText() == uidText)
        return this;

    for (int i = 0; i < automationSet->GetNumCurves(); ++i)
    {
        auto curve = automationSet->GetCurve(i);
        if (curve != nullptr && curve->GetUidText() == uidText)
        {
            if (select)
                automationSet->SelectChild(i, true);
            return curve.get();
        }
    }

    if (GetUidText() == uidText)
        return this;

    for (int i = 0; i < GetNumChildren(); ++i)
    {
        SignalChainData::Ptr chain(GetChain(i));
        if (chain == nullptr)
            continue;

        if (chain->GetUidText() == uidText)
        {
            if (select)
                SelectChild(i, true);
            return chain.get();
        }

        for (int j = 0; j < chain->GetNumChildren(); ++j)
        {
            auto* slot = chain->GetSlot(j);
            if (slot == nullptr)
                continue;
            if (auto* found = slot->FindByUid(uidText))
            {
                SelectChild(i, true);
                chain->SelectChild(j, true);
                return found;
            }
        }
    }
    return nullptr;
}

//==============================================================================
void RackData::CopyFrom(const GraphTEObject* other)
{
    auto* source = dynamic_cast<const RackData*>(other);
    if (source == nullptr || source == this)
        return;

    ChildListData::CopyFrom(source);
    SetRackType(source->rackType);
    SetGain(source->gain);
    SetPan(source->pan);
    transpose = source->transpose;
    mute = source->mute;
    solo = source->solo;
    lowCut = source->lowCut;
    highCut = source->highCut;
    phaseInvert = source->phaseInvert;
    outputChannelLeft = source->outputChannelLeft;
    outputChannelRight = source->outputChannelRight;
    outputLeft = source->outputLeft;
    outputRight = source->outputRight;
    auxOutputLeft = source->auxOutputLeft;
    auxOutputRight = source->auxOutputRight;

    ChildListData::Clear();
    for (int i = 0; i < source->GetNumChildren(); ++i)
    {
        auto* sourceChain = source->GetChain(i);
        if (sourceChain == nullptr)
            continue;

        SignalChainData::Ptr copy = new SignalChainData(sourceChain->GetSignalChainType());
        copy->CopyFrom(sourceChain);
        if (copy->GetSelectedIndex() != sourceChain->GetSelectedIndex())
            copy->ReleaseHeldNotes(true);
        copy->SetParent(this);
        AppendChild(copy.get());
    }

    // A copied input link names the source rack's chain; it is moved to the copy of that chain,
    // so the two racks never feed each other.
    for (int i = 0; i < GetNumChildren(); ++i)
    {
        auto* copy = GetChain(i);
        auto* sourceTarget = copy != nullptr ? copy->GetTargetChain() : nullptr;
        if (sourceTarget == nullptr)
            continue;
        const int targetIndex = source->IndexOfChildObject(sourceTarget);
        copy->SetTargetChain(this, nullptr);
        if (targetIndex >= 0)
            copy->SetTargetChain(this, GetChain(targetIndex));
    }

    SetStoredSelectedIndex(source->GetStoredSelectedIndex());
    CopySendsFrom(*source);
    automationSet->CopyFrom(source->automationSet.get());
}

//==============================================================================
bool RackData::ReadXml(const juce::XmlElement* element)
{
    return ReadXml(element, {});
}

void RackData::WriteXml(juce::XmlElement* element) const
{
    WriteXml(element, {});
}

bool RackData::ReadXml(const juce::XmlElement* element, const juce::File& songFolder)
{
    using namespace RackDataDetail;

    if (element == nullptr)
        return false;

    ChildListData::Clear();
    unknownChildren.clear();
    if (! ChildListData::ReadXml(element))
        return false;

    const auto& e = *element;
    SetRackType(ReadInt(e, "rack_type", rackType));
    phaseInvert = ReadFlag(e, "phase_invert_audio_output", phaseInvert);
    SetGain(ReadDouble(e, "gain", gain));

    hasUnfreezeValues = e.hasAttribute("unfeeze_post_gain");
    if (hasUnfreezeValues)
    {
        unfreezeGain = ReadDouble(e, "unfeeze_post_gain", unfreezeGain);
        unfreezePan = ReadDouble(e, "unfreeze_pan", unfreezePan);
        unfreezeLowCut = ReadDouble(e, "unfreeze_low_cut", unfreezeLowCut);
        unfreezeHighCut = ReadDouble(e, "unfreeze_high_cut", unfreezeHighCut);
    }

    forceMono = ReadFlag(e, "force_mono", forceMono);

    const double olderCut = ReadDouble(e, "filter_low_high_cut", 0.0);
    if (olderCut > 0.0)
        SetLowCut(olderCut);
    else if (olderCut < 0.0)
        SetHighCut(olderCut);

    SetLowCut(ReadDouble(e, "filter_low_cut", lowCut));
    SetHighCut(ReadDouble(e, "filter_high_cut", highCut));
    transpose = ReadInt(e, "transpose", transpose);

    SetMuteBySolo(ReadInt(e, "mute_by_solo", muteBySolo ? 1 : 0) > 0);
    SetMute(ReadInt(e, "mute", mute ? 1 : 0) > 0);
    SetSolo(ReadInt(e, "solo", solo ? 1 : 0) > 0);

    SetOutputChannels(ReadInt(e, "audio_output_channel_left", outputChannelLeft),
                      ReadInt(e, "audio_output_channel_right", outputChannelRight));
    outputLeft = ReadInt(e, "audio_output_left", outputLeft);
    outputRight = ReadInt(e, "audio_output_right", outputRight);
    auxOutputLeft = ReadInt(e, "audio_output_aux1_left", auxOutputLeft);
    auxOutputRight = ReadInt(e, "audio_output_aux1_right", auxOutputRight);

    SetPan(e.hasAttribute("pan") ? ReadDouble(e, "pan", pan) : ReadDouble(e, "pan_linear", pan));

    // A second read of the same rack replaces its sends rather than adding to them.
    ClearSends();
    SendTrackBroadcaster::ReadXml(element);

    for (auto* child : e.getChildIterator())
    {
        if (child->hasTagName("signal_chain"))
        {
            SignalChainData::Ptr chain = new SignalChainData(0);
            chain->ReadXml(child, songFolder, nullptr);
            chain->SetOwnerTrackIndex(ownerId);
            InsertSignalChain(chain.get(), -1);
        }
        else if (child->hasTagName("automation_set"))
        {
            automationSet->ReadXml(child);
        }
        else if (! child->hasTagName("send_track"))
        {
            unknownChildren.add(new juce::XmlElement(*child));
        }
    }

    // Input links between the chains, stored by uid.
    for (int i = 0; i < GetNumChildren(); ++i)
    {
        auto* chain = GetChain(i);
        if (chain == nullptr || chain->GetPendingTargetUid().isEmpty())
            continue;
        const int targetIndex = FindChildIndexByUid(chain->GetPendingTargetUid());
        if (auto* target = GetChain(targetIndex))
        {
            chain->SetTargetChain(this, target);
            if (chain->GetTargetChain() == target)
                chain->ClearPendingTargets();
        }
    }

    SelectChild(0, true);
    return true;
}

void RackData::WriteXml(juce::XmlElement* element, const juce::File& songFolder) const
{
    if (element == nullptr)
        return;

    ChildListData::WriteXml(element);
    element->setAttribute("gain", FormatXmlDouble(gain));
    if (frozen || hasUnfreezeValues)
    {
        element->setAttribute("unfeeze_post_gain", FormatXmlDouble(unfreezeGain));
        element->setAttribute("unfreeze_pan", FormatXmlDouble(unfreezePan));
        element->setAttribute("unfreeze_low_cut", FormatXmlDouble(unfreezeLowCut));
        element->setAttribute("unfreeze_high_cut", FormatXmlDouble(unfreezeHighCut));
    }
    if (pan != 0.0)
        element->setAttribute("pan_linear", FormatXmlDouble(pan));
    element->setAttribute("force_mono", forceMono ? 1 : 0);
    element->setAttribute("filter_low_cut", FormatXmlDouble(lowCut));
    element->setAttribute("filter_high_cut", FormatXmlDouble(highCut));
    element->setAttribute("transpose", transpose);
    element->setAttribute("solo", solo ? 1 : 0);
    element->setAttribute("mute_by_solo", muteBySolo ? 1 : 0);
    element->setAttribute("mute", mute ? 1 : 0);
    if (outputChannelLeft >= 0)
    {
        element->setAttribute("audio_output_channel_left", outputChannelLeft);
        element->setAttribute("audio_output_channel_right", outputChannelRight);
    }
    element->setAttribute("audio_output_left", outputLeft);
    element->setAttribute("audio_output_right", outputRight);
    element->setAttribute("audio_output_aux1_left", auxOutputLeft);
    element->setAttribute("audio_output_aux1_right", auxOutputRight);
    element->setAttribute("rack_type", rackType);
    element->setAttribute("phase_invert_audio_output", phaseInvert ? 1 : 0);

    SendTrackBroadcaster::WriteXml(element);

    for (int i = 0; i < GetNumChildren(); ++i)
        if (auto* chain = GetChain(i))
            if (auto chainElement = chain->WriteXml(i, songFolder))
                element->addChildElement(chainElement.release());

    automationSet->WriteXml(element->createNewChildElement("automation_set"));

    for (auto* child : unknownChildren)
        element->addChildElement(new juce::XmlElement(*child));
}
