#include "audio/device/Metronome.h"

#include "audio/AudioInterfaceProcessor.h"
#include "core/FolderHelpers.h"
#include "core/NumericCompare.h"
#include "core/Options.h"
#include "model/ParticlePools.h"
#include "model/SongData.h"
#include "server/GraphRequests.h"
#include "server/RequestVocabulary.h"
#include "server/ServerAccessors.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace MetronomeDetail
{
    constexpr int clickNote = 60;
    constexpr int accentNote = 62;
    constexpr int clickChannel = 1;
    constexpr double maxClickSeconds = 2.0;
    constexpr int eventsPerClick = 3;
    // Bytes a MidiBuffer stores per three-byte event: the sample position, the size, the bytes.
    constexpr int bytesPerEvent = (int) (sizeof(int32_t) + sizeof(uint16_t) + 3);
    constexpr int pendingCapacityBytes = Metronome::maxPendingClicks * eventsPerClick * bytesPerEvent;
    // The fader law of the click's level.
    constexpr double faderUnity = 0.8;
    constexpr double faderMinimumDb = -50.0;
}

Metronome::Metronome()
{
    onPlay = g_options.metronome_active_on_play;
    onRecord = g_options.metronome_active_on_record;
    pendingEvents.ensureSize((size_t) MetronomeDetail::pendingCapacityBytes);
    LoadClick();
}

Metronome::~Metronome() = default;

void Metronome::LoadClick()
{
    const auto skins = GetSkinsFolder();
    if (skins == juce::File())
        return;
    const auto file = skins.getChildFile("click.wav");
    if (!file.existsAsFile())
        return;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(file.createInputStream().release(), true));
    if (reader == nullptr)
        return;

    juce::BigInteger notes;
    notes.setRange(0, 128, true);
    addSound(new juce::SamplerSound("click", *reader, notes, MetronomeDetail::clickNote, 0.0, 0.0,
                                      MetronomeDetail::maxClickSeconds));
    addVoice(new juce::SamplerVoice());
    setNoteStealingEnabled(true);
    setCurrentPlaybackSampleRate(AudioInterfaceProcessor::GetSampleRate());
    CreateAudioOutputJacks(2);

    // The render buffer holds the largest block, so that a change of the engine block size on the
    // audio thread only changes its length.
    renderBuffer.setSize(1, maxBlockSize);
    renderBuffer.clear();
    ready = true;
}

//==============================================================================
void Metronome::PlayClick(bool accent, int sampleOffset)
{
    if (!ready)
        return;
    if (pendingEvents.data.size() + MetronomeDetail::eventsPerClick * MetronomeDetail::bytesPerEvent
            > MetronomeDetail::pendingCapacityBytes)
        return;

    using namespace MetronomeDetail;
    pendingEvents.addEvent(juce::MidiMessage::noteOff(clickChannel, clickNote), 0);
    pendingEvents.addEvent(juce::MidiMessage::noteOff(clickChannel, accentNote), 0);
    pendingEvents.addEvent(juce::MidiMessage::noteOn(clickChannel, accent ? accentNote : clickNote, 1.0f),
                            juce::jmax(0, sampleOffset));
}

void Metronome::Render(bool force)
{
    if (!ready || !(onPlay || onRecord || force))
        return;

    const auto* song = ServerGetSong(-1);
    if (song == nullptr)
        return;

    // To come with the song transport: the song also runs while it counts in
    // (SongData::IsRecordClipsMode), and it records by SongData::IsRecording. Until then the
    // click runs while the song plays and follows the on-play option only.
    RenderBlock(song->IsPlaying(), false, force);
}

void Metronome::RenderBlock(bool songRuns, bool songRecords, bool force)
{
    if (!ready || !(onPlay || onRecord || force) || !songRuns)
        return;

    const int blockSize = AudioInterfaceProcessor::GetBlockSize();
    if (blockSize <= 0 || blockSize > maxBlockSize)
        return;

    if (blockSize != renderBlockSize)
    {
        setCurrentPlaybackSampleRate(AudioInterfaceProcessor::GetSampleRate());
        renderBuffer.setSize(1, blockSize, false, false, true);
        renderBlockSize = blockSize;
    }

    renderBuffer.clear();
    if (g_options.metronome_active_on_play
        || (songRecords && (g_options.metronome_active_on_record || force)))
    {
        renderNextBlock(renderBuffer, pendingEvents, 0, blockSize);
        pendingEvents.clear();
    }

    const float* samples = renderBuffer.getReadPointer(0);
    for (int i = 0; i < GetNumAudioOutputs(); ++i)
        PushAudioOutput(ObtainAudioParticle(samples, blockSize), i, true);
}

//==============================================================================
void Metronome::SetOnPlay(bool on)
{
    g_options.metronome_active_on_play = on;
    if (on == onPlay)
        return;
    onPlay = on;
    PostGuiNotice(DT_METRONOME, DF_ACTIVE);
}

void Metronome::SetOnRecord(bool on)
{
    g_options.metronome_active_on_record = on;
    if (on == onRecord)
        return;
    onRecord = on;
    PostGuiNotice(DT_METRONOME, DF_ACTIVE);
}

void Metronome::SetVolume(double newVolume)
{
    volume = newVolume;
    g_options.metronome_volume = newVolume;
    SetJackLevels(FaderPositionToGain(newVolume, MetronomeDetail::faderUnity, MetronomeDetail::faderMinimumDb));
}
