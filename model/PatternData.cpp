#include "model/PatternData.h"
#include "server/GraphTE.h"

#include "audio/AudioInterfaceProcessor.h"
#include "audio/AudioMemoryPlayer.h"
#include "audio/AudioStreamPlayer.h"
#include "hosting/StreamProcessorData.h"
#include "core/XmlHelpers.h"
#include "core/XmlTextParser.h"
#include "model/AudioEnvelopeData.h"
#include "model/ClipPaletteSource.h"
#include "model/ClipSceneListData.h"
#include "model/KeyChangeList.h"
#include "model/RackData.h"
#include "model/SwingPreset.h"
#include "model/TrackData.h"
#include "server/GraphRequests.h"
#include "server/RequestVocabulary.h"
#include "server/ServerServices.h"
#include "core/AppGlobals.h"
#include "gui/InterfaceScaler.h"
#include "core/MusicalTime.h"
#include "core/WorkerThreadPool.h"
#include "core/NumericCompare.h"
#include "core/SessionLogger.h"
#include "core/Options.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace PatternDataDetail
{
constexpr double tolerance = 1.0e-4;
constexpr int standardRowHeightAtScaleOne = 40;
constexpr int packedNoteRecordSize = 24;

// The audio attributes of an audio pattern, in the order they are written.
const char* const audioAttributeNames[] = {
    "default_file_bpm", "audio_file", "audio_file_original_bpm", "timestretching", "preserve_pitch",
    "audio_pitch", "fine_audio_pitch_offset", "audio_gain", "audio_pan", "reverse_audio", "icon_name",
    "block_audio_quick_load", "force_streaming_audio", "key_string", "audio_file_length_beats"
};

// Every attribute the pattern reads or writes itself (the audio ones above too).
const char* const ownAttributeNames[] = {
    "version", "build_number", "name", "name_set_by_user", "description", "color", "uid", "selected",
    "color_index", "low_note", "high_note", "time_signature_numerator", "time_signature_denominator",
    "default_note_size", "start_beat", "end_beat", "loop", "start_playing_on_transport",
    "loop_start_beat", "loop_end_beat", "loop_play_start", "active", "play_mutual_exclusive",
    "pattern_type", "play_back_ratio", "original_file_bpm", "viewport_start", "viewport_end",
    "viewport_lower_bound", "viewport_upper_bound", "grid_size", "snap_to_grid", "show_step_sequencer",
    "last_note_automation_function", "loop_xfade_length", "use_adaptive_grid", "use_triplets", "locked",
    "accent", "icon_name", "fade_in_beat", "fade_out_beat"
};

const char* const ownChildNames[] = {
    "scale_lock", "key_change_list", "note", "notes", "drum_sound_automation_set", "pattern_envelope",
    "envelope", "timeline_envelope", "automation_set"
};

bool IsAudioAttributeName(const juce::String& name)
{
    for (const auto* known : audioAttributeNames)
        if (name == known)
            return true;
    return false;
}

// A decimal number (infinities included); not a number, empty text or trailing characters: false.
bool ParsePatternDouble(const juce::String& text, double& result)
{
    const auto t = text.trim();
    if (t.isEmpty() || ! t.containsOnly("0123456789+-.eEinfINFtyTY"))
        return false;
    const auto utf8 = t.toStdString();
    char* end = nullptr;
    const double value = std::strtod(utf8.c_str(), &end);
    if (end == utf8.c_str() || *end != 0 || std::isnan(value))
        return false;
    result = value;
    return true;
}

// Missing or malformed: the current value.
double ReadPatternDouble(const juce::XmlElement& element, const char* name, double current)
{
    double value = current;
    if (element.hasAttribute(name) && ParsePatternDouble(element.getStringAttribute(name), value))
        return value;
    return current;
}

int ReadPatternInt(const juce::XmlElement& element, const char* name, int current)
{
    if (! element.hasAttribute(name))
        return current;
    auto t = element.getStringAttribute(name).trim();
    const auto digits = (t.startsWithChar('-') || t.startsWithChar('+')) ? t.substring(1) : t;
    if (digits.isEmpty() || ! digits.containsOnly("0123456789") || digits.length() > 10)
        return current;
    const auto value = t.getLargeIntValue();
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return current;
    return (int) value;
}

bool ReadPatternBool(const juce::XmlElement& element, const char* name, bool current)
{
    return element.hasAttribute(name) ? element.getBoolAttribute(name, current) : current;
}

// An int attribute read as "true when above 0".
bool ReadPatternPositiveInt(const juce::XmlElement& element, const char* name, bool current)
{
    return ReadPatternInt(element, name, current ? 1 : 0) > 0;
}

juce::CriticalSection& TestSongFolderLock()
{
    static juce::CriticalSection lock;
    return lock;
}

juce::File& TestSongFolderStore()
{
    static juce::File folder;
    return folder;
}

juce::uint32 ReadLittleEndian32(const juce::uint8* bytes)
{
    return (juce::uint32) bytes[0] | ((juce::uint32) bytes[1] << 8) | ((juce::uint32) bytes[2] << 16)
           | ((juce::uint32) bytes[3] << 24);
}

double ReadLittleEndianDouble(const juce::uint8* bytes)
{
    juce::uint64 bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | bytes[i];
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

double LimitBetween(double lower, double upper, double x)
{
    return std::max(lower, std::min(upper, x));
}
} // namespace PatternDataDetail

//==============================================================================
PatternData::PatternData(int type)
    : juce::ThreadPoolJob("PatternDataJob"),
      patternType(type)
{
    Initialise();
}

PatternData::~PatternData()
{
    if (g_worker_thread_pool != nullptr)
        g_worker_thread_pool->RemoveJob(this);

    if (automationSet != nullptr && automationSet->GetParent() == this)
        automationSet->SetParent(nullptr);
    keyChanges.reset();
    drumSoundAutomationSets.clear();
    automationSet = nullptr;
    semitones = nullptr;
    renderEnvelope.reset();
    timelineEnvelope.reset();
    patternEnvelope.reset();
    scaleLock = nullptr;
}

void PatternData::Initialise()
{
    tagName = "pattern";
    SetTypeTag(DT_PATTERN);

    if (patternType == midiPattern)
        EnableZoomLimit();

    scaleLock = new ScaleLockData();
    patternEnvelope = std::make_unique<AudioEnvelopeData>();
    timelineEnvelope = std::make_unique<AudioEnvelopeData>();
    timelineEnvelope->SetRelativeRelease();
    renderEnvelope = std::make_unique<AudioEnvelopeData>();
    semitones = new SemitoneArray();

    automationSet = new AutomationSet();
    automationSet->SetParent(this);

    keyChanges = MakeKeyChangeList();

    loopStartBeat = 0.0;
    loopEndBeat = GetLengthBeats();
    loop = (patternType == drumPattern);

    for (auto& cursor : noteCursors)
        cursor = -1;

    const int standardRow = juce::roundToInt(PatternDataDetail::standardRowHeightAtScaleOne * InterfaceScaler::GetScaleFactor());
    ComputeKeyHeightLimits(standardRow, standardRow, minimumKeyHeight, maximumKeyHeight);

    random.setSeed(242);
    UpdateVisiblePitchCount();

    for (auto& value : controllerStartValues)
        value = -1.0;
}

void PatternData::ComputeKeyHeightLimits(int standardRowHeight, int secondRowHeight, int& minimum, int& maximum)
{
    minimum = juce::jmax(secondRowHeight / 2, standardRowHeight / 4);
    maximum = 2 * standardRowHeight;
}

void PatternData::SetKeyHeightLimits(int minimum, int maximum)
{
    minimumKeyHeight = minimum;
    maximumKeyHeight = maximum;
}

//==============================================================================
double PatternData::GetLengthBeats() const
{
    return juce::jmax(0.0, endBeat - startBeat);
}

void PatternData::SetLoopRegion(double start, double end, double playStart)
{
    loopStartBeat = start;
    loopEndBeat = end;
    loopPlayStart = playStart;
}

void PatternData::SetPlayFlags(bool isPlaying, bool isStartQueued, bool isStopQueued)
{
    playing = isPlaying;
    startQueued = isStartQueued;
    stopQueued = isStopQueued;
}

double PatternData::GetFadeInLength() const
{
    return timelineEnvelope->GetAttackPoint().position - timelineEnvelope->GetStartPoint().position;
}

double PatternData::GetFadeOutLength() const
{
    return timelineEnvelope->GetReleasePoint().position - timelineEnvelope->GetSustainPoint().position;
}

void PatternData::DeselectAllNotes()
{
    semitones->DeselectAll();
}

//==============================================================================
void PatternData::CopyPatternFrom(const PatternData* source, bool deep)
{
    if (source == nullptr || source == this)
        return;

    GraphTEObject::CopyFrom(source);

    if (source->bpm > 0.0)
        bpm = source->bpm;

    timeSignatureNumerator = source->timeSignatureNumerator;
    timeSignatureDenominator = source->timeSignatureDenominator;

    // The source's audio player: shared, or a new one of its kind with its settings and file.
    if (audioPlayer == nullptr && source->audioPlayer != nullptr)
    {
        if (! deep)
        {
            audioPlayer = source->audioPlayer;
        }
        else
        {
            BaseAudioPlayer::Ptr copy;
            if (source->audioPlayer->IsInMemory())
                copy = new AudioMemoryPlayer(bpm);
            else
                copy = new AudioStreamPlayer(bpm);
            copy->CopySettingsFrom(*source->audioPlayer);
            audioPlayer = copy;
        }
        audioFilePath = source->audioFilePath;
    }

    startBeat = source->startBeat;
    endBeat = source->endBeat;
    playBackRatio = source->playBackRatio;
    originalFileBpm = source->originalFileBpm;

    if (source->IsFrozen() && source->unfrozenRegionEnd > source->unfrozenRegionStart)
    {
        loopPlayStart = source->unfrozenPlayStart;
        loopStartBeat = source->unfrozenRegionStart;
        loopEndBeat = source->unfrozenRegionEnd;
    }
    else
    {
        loopPlayStart = source->loopPlayStart;
        loopStartBeat = source->loopStartBeat;
        loopEndBeat = source->loopEndBeat;
    }

    locked = source->locked;
    stepSequencerMode = source->stepSequencerMode;
    colourSource = source->colourSource;
    patternEnvelope->CopyFrom(source->patternEnvelope.get());
    timelineEnvelope->CopyFrom(source->timelineEnvelope.get());
    loopXfadeLength = source->loopXfadeLength;
    loop = source->loop;
    active = source->active;
    playMutualExclusive = source->playMutualExclusive;
    audioFileLengthBeats = source->audioFileLengthBeats;
    useAdaptiveGrid = source->useAdaptiveGrid;
    useTriplets = source->useTriplets;
    ViewportData::CopyFrom(*source);
    selectionStart = source->selectionStart;
    selectionEnd = source->selectionEnd;
    lowNote = source->lowNote;
    highNote = source->highNote;
    lowNoteBound = source->lowNoteBound;
    highNoteBound = source->highNoteBound;
    trackIndex = source->trackIndex;
    defaultNoteSize = source->defaultNoteSize;
    patternType = source->patternType;
    gridSize = source->gridSize;
    snapToGrid = source->snapToGrid;
    swingEnabled = source->swingEnabled;
    swingPreset = source->swingPreset;
    colorIndex = source->colorIndex;
    iconName = source->iconName;
    defaultFileBpm = source->defaultFileBpm;
    blockAudioQuickLoad = source->blockAudioQuickLoad;
    forceStreamingAudio = source->forceStreamingAudio;
    reverseAudio = source->reverseAudio;
    flagAfterSavedRegion = source->flagAfterSavedRegion;
    accent = source->accent;

    // What is kept as read travels with the copy, so a copied pattern writes what its source does.
    keptAudioAttributes = source->keptAudioAttributes;
    keptForeignAttributes = source->keptForeignAttributes;
    keptForeignChildren.clear();
    for (auto* child : source->keptForeignChildren)
        keptForeignChildren.add(new juce::XmlElement(*child));

    if (deep)
    {
        if (semitones == nullptr || semitones == source->semitones)
            semitones = new SemitoneArray();
        semitones->CopyFrom(*source->semitones);

        if (automationSet == nullptr || automationSet == source->automationSet)
        {
            automationSet = new AutomationSet();
            automationSet->SetParent(this);
        }
        if (source->automationSet != nullptr)
            automationSet->CopyFrom(source->automationSet.get());

        drumSoundAutomationSets.clear();
        for (auto* set : source->drumSoundAutomationSets)
        {
            AutomationSet::Ptr copy = new AutomationSet();
            copy->MarkAsDrumSoundSet();
            copy->CopyFrom(set);
            drumSoundAutomationSets.add(copy);
        }
    }
    else
    {
        semitones = source->semitones;
        if (source->automationSet != nullptr)
            automationSet = source->automationSet;
        drumSoundAutomationSets = source->drumSoundAutomationSets;
    }

    UpdateVisiblePitchCount();
}

void PatternData::SetBpm(double newBpm)
{
    if (std::abs(newBpm - bpm) >= 1.0e-4)
    {
        // A file that is not stretched keeps its speed: its beat positions follow the tempo.
        if (IsAudioPattern() && audioPlayer != nullptr && ! audioPlayer->IsStretchEnabled() && bpm > 0.0)
            ScaleTime(newBpm / bpm);
        bpm = newBpm;
        if (automationSet != nullptr)
            automationSet->SetTempo(newBpm);
    }

    if (audioPlayer != nullptr)
        audioPlayer->SetSongTempo(newBpm);
}

void PatternData::AttachToTrack(TrackData* track, int index)
{
    if (track == nullptr)
        return;

    trackIndex = track->GetIndex();
    attachIndex = index;
    ownerTrack = track;
}

TrackData* PatternData::GetOwnerTrack() const
{
    return dynamic_cast<TrackData*>(ownerTrack.get());
}

//==============================================================================
// XML.

void PatternData::SetTestSongFolder(const juce::File& folder)
{
    const juce::ScopedLock sl(PatternDataDetail::TestSongFolderLock());
    PatternDataDetail::TestSongFolderStore() = folder;
}

juce::File PatternData::GetTestSongFolder()
{
    const juce::ScopedLock sl(PatternDataDetail::TestSongFolderLock());
    return PatternDataDetail::TestSongFolderStore();
}

bool PatternData::IsInTestSongFolder(const juce::File& songFolder)
{
    const auto testFolder = GetTestSongFolder();
    if (testFolder == juce::File() || songFolder == juce::File())
        return false;
    return songFolder == testFolder || songFolder.isAChildOf(testFolder);
}

bool PatternData::IsKnownAttribute(const juce::String& name) const
{
    for (const auto* known : PatternDataDetail::ownAttributeNames)
        if (name == known)
            return true;
    return PatternDataDetail::IsAudioAttributeName(name);
}

bool PatternData::IsKnownChild(const juce::String& tag)
{
    for (const auto* known : PatternDataDetail::ownChildNames)
        if (tag == known)
            return true;
    return false;
}

juce::File PatternData::ResolveAudioFilePath(const juce::String& storedName, const juce::File& songFolder,
                                             const SampleFinder& findInSampleCollection)
{
    const auto name = storedName.trim();
    if (name.isEmpty())
        return {};
    if (juce::File::isAbsolutePath(name) && juce::File(name).existsAsFile())
        return juce::File(name);

    // The last component, whichever separator the file was saved with.
    const auto fileName = name.fromLastOccurrenceOf("/", false, false).fromLastOccurrenceOf("\\", false, false);
    if (fileName.isEmpty() || fileName == "." || fileName == "..")
        return {};

    juce::File candidate;
    if (songFolder != juce::File())
    {
        candidate = songFolder.getChildFile("Audio Files").getChildFile(fileName);
        if (candidate.existsAsFile())
            return candidate;
    }

    if (findInSampleCollection)
    {
        const auto found = findInSampleCollection(fileName);
        if (found != juce::File())
            return found;
    }

    if (candidate != juce::File())
        return candidate;
    return juce::File::isAbsolutePath(name) ? juce::File(name) : juce::File();
}

int PatternData::ReadPackedNotes(const juce::XmlElement& notesElement, SemitoneArray& store)
{
    using namespace PatternDataDetail;
    const int count = ReadPatternInt(notesElement, "count", 0);
    if (count <= 0)
        return 0;

    juce::MemoryBlock data;
    if (! data.fromBase64Encoding(notesElement.getAllSubText().trim()))
    {
        LogSessionMessage("Packed notes are not readable; " + juce::String(count) + " notes skipped",
                          "PatternData::ReadPackedNotes()");
        return 0;
    }

    const auto available = (int) (data.getSize() / (size_t) packedNoteRecordSize);
    const int readable = juce::jmin(count, available);
    if (readable < count)
        LogSessionMessage("Packed notes hold " + juce::String(available) + " of " + juce::String(count)
                              + " records; the missing ones are skipped",
                          "PatternData::ReadPackedNotes()");

    const auto* bytes = static_cast<const juce::uint8*>(data.getData());
    for (int i = 0; i < readable; ++i)
    {
        const auto* record = bytes + i * packedNoteRecordSize;
        const double start = ReadLittleEndianDouble(record);
        const double end = ReadLittleEndianDouble(record + 8);
        const juce::uint32 word = ReadLittleEndian32(record + 16);

        NoteData::Ptr note = new NoteData();
        note->Move(start, true);
        note->SetEnd(end);
        note->SetVelocity(juce::jlimit(1, 127, (int) (word & 0x7f)));
        note->SetActive((word & 0x80) != 0);
        note->SetSemitone((int) ((word >> 8) & 0x7f));
        store.AddNote(note.get());
    }
    return readable;
}

bool PatternData::ReadPatternXml(const juce::XmlElement* element, const juce::File& songFolder, double songBpm)
{
    using namespace PatternDataDetail;

    // 1. The song's tempo first.
    if (songBpm > 0.0)
        SetBpm(songBpm);

    // 2. Base attributes; without them only the loop flag and the change mark.
    if (! GraphTEObject::ReadXml(element))
    {
        MarkChanged();
        return false;
    }
    const auto& e = *element;

    // 3.
    const bool inTestSongFolder = IsInTestSongFolder(songFolder);

    // 4.
    const auto* uidBytes = GetUid().getRawData();
    random.setSeed((juce::int64) (((juce::uint32) uidBytes[0] << 24) | ((juce::uint32) uidBytes[1] << 16)
                                  | ((juce::uint32) uidBytes[2] << 8) | (juce::uint32) uidBytes[3]));
    scaleLock->ReadXml(element);
    DeselectAllNotes();

    // 5 - 6.
    SetColorIndex(ReadPatternInt(e, "color_index", -1));
    // Pitches outside MIDI's range index no row of any editor: limited to it.
    lowNote = juce::jlimit(0, 127, ReadPatternInt(e, "low_note", lowNote));
    highNote = juce::jlimit(0, 127, ReadPatternInt(e, "high_note", highNote));

    // 7.
    if (std::isinf(GetUpperBound()))
        ViewportData::SetUpperBound(GetContentLengthBeats());

    // 8.
    ChangeTimeSignature(ReadPatternInt(e, "time_signature_numerator", timeSignatureNumerator),
                        ReadPatternInt(e, "time_signature_denominator", timeSignatureDenominator));

    // 9.
    defaultNoteSize = ReadPatternDouble(e, "default_note_size", defaultNoteSize);
    locked = ReadPatternBool(e, "locked", locked);
    playBackRatio = ReadPatternDouble(e, "play_back_ratio", playBackRatio);
    originalFileBpm = ReadPatternDouble(e, "original_file_bpm", originalFileBpm);
    startBeat = ReadPatternDouble(e, "start_beat", startBeat);
    endBeat = ReadPatternDouble(e, "end_beat", endBeat);
    if (std::isinf(startBeat))
        startBeat = 0.0;
    if (std::isinf(endBeat))
        endBeat = 1.0;

    // 10 - 12.
    startPlayingOnTransport = ReadPatternDouble(e, "start_playing_on_transport", startPlayingOnTransport ? 1.0 : 0.0) > 0.0;
    loopStartBeat = ReadPatternDouble(e, "loop_start_beat", loopStartBeat);
    loopEndBeat = ReadPatternDouble(e, "loop_end_beat", loopEndBeat);
    loopPlayStart = ReadPatternDouble(e, "loop_play_start", loopPlayStart);
    active = ReadPatternPositiveInt(e, "active", active);
    playMutualExclusive = ReadPatternPositiveInt(e, "play_mutual_exclusive", playMutualExclusive);
    useAdaptiveGrid = ReadPatternBool(e, "use_adaptive_grid", useAdaptiveGrid);
    useTriplets = ReadPatternPositiveInt(e, "use_triplets", useTriplets);

    // 13.
    ViewportData::ReadXml(element);
    if (loopEndBeat > GetUpperBound())
    {
        ViewportData::SetUpperBound(loopEndBeat);
        SetEnd(loopEndBeat);
    }

    // 14 - 16. A grid step not above 0 would stall every editor that walks the grid: it is kept.
    SetGridSize(ReadPatternDouble(e, "grid_size", gridSize));
    snapToGrid = ReadPatternBool(e, "snap_to_grid", snapToGrid);
    showStepSequencer = ReadPatternBool(e, "show_step_sequencer", showStepSequencer);
    loopXfadeLength = ReadPatternDouble(e, "loop_xfade_length", loopXfadeLength);
    if (inTestSongFolder)
    {
        SetBlockAudioQuickLoad(ReadPatternBool(e, "block_audio_quick_load", blockAudioQuickLoad));
        SetForceStreamingAudio(ReadPatternBool(e, "force_streaming_audio", forceStreamingAudio));
    }
    iconName = e.getStringAttribute("icon_name", iconName);

    // 17 - 18.
    lastNoteAutomationFunction = DataFunctionIdFromText(e.getStringAttribute("last_note_automation_function", "DF_INVALID"));
    keyChanges->ReadXml(element);

    // 19. Older files store the timeline fades as lengths.
    if (e.hasAttribute("fade_in_beat"))
    {
        const double fadeIn = ReadPatternDouble(e, "fade_in_beat", 0.0);
        const auto startPoint = timelineEnvelope->GetStartPoint();
        timelineEnvelope->SetAttackPoint(startPoint.position + fadeIn, 1.0);
    }
    if (e.hasAttribute("fade_out_beat"))
    {
        const double fadeOut = ReadPatternDouble(e, "fade_out_beat", 0.0);
        const auto releasePoint = timelineEnvelope->GetReleasePoint();
        timelineEnvelope->SetSustainPoint(releasePoint.position - fadeOut, 1.0);
    }

    // 20. Children in document order; what is not ours is kept.
    keptForeignChildren.clear();
    for (auto* child : e.getChildIterator())
    {
        const auto tag = child->getTagName();
        if (tag == "note")
        {
            NoteData::Ptr note = new NoteData();
            if (note->ReadXml(child))
                AddNote(note.get());
        }
        else if (tag == "notes")
        {
            ReadPackedNotes(*child, *semitones);
        }
        else if (tag == "drum_sound_automation_set")
        {
            AutomationSet::Ptr set = new AutomationSet();
            set->MarkAsDrumSoundSet();
            set->SetTempo(bpm);
            set->ReadXml(child);
            drumSoundAutomationSets.add(set);
        }
        else if (tag == "pattern_envelope" || tag == "envelope")
        {
            patternEnvelope->ReadXml(child, 1.0);
        }
        else if (tag == "timeline_envelope")
        {
            timelineEnvelope->ReadXml(child, 1.0);
        }
        else if (! IsKnownChild(tag) && ! child->isTextElement())
        {
            keptForeignChildren.add(new juce::XmlElement(*child));
        }
    }

    // 21 - 22.
    if (IsNotePattern())
    {
        accent = ReadPatternDouble(e, "accent", accent);
        semitones->TrimAdjacentOverlaps();
        UpdateVisiblePitchCount();
        SetViewportUpperBound(GetUpperBound());
    }
    else if (IsAudioPattern())
    {
        ReadAudioAttributes(e, songFolder, inTestSongFolder);
    }

    // 23 - 24.
    if (auto* setElement = e.getChildByName("automation_set"))
    {
        automationSet->SetTempo(bpm);
        automationSet->ReadXml(setElement);
        automationSet->SetParent(this);
    }
    DeselectAllNotes();

    // 25. Drum velocities of files before format 6 were stored on the linear scale.
    if (IsDrumPattern() && GetLoadedVersion() < 6)
        semitones->ApplyVelocityCurve();

    // Attributes this class does not know, in the order read.
    keptForeignAttributes.clear();
    for (int i = 0; i < e.getNumAttributes(); ++i)
    {
        const auto name = e.getAttributeName(i);
        if (! IsKnownAttribute(name))
            keptForeignAttributes.set(name, e.getAttributeValue(i));
    }

    // 26 - 27.
    SetLooping(ReadPatternPositiveInt(e, "loop", loop));
    MarkChanged();
    NotifyChanged(true);
    return true;
}

void PatternData::ReadAudioAttributes(const juce::XmlElement& e, const juce::File& songFolder, bool inTestSongFolder)
{
    using namespace PatternDataDetail;
    audioFileLengthBeats = ReadPatternDouble(e, "audio_file_length_beats", GetUpperBound());
    defaultFileBpm = ReadPatternDouble(e, "default_file_bpm", defaultFileBpm);
    keyString = e.getStringAttribute("key_string", keyString);
    reverseAudio = ReadPatternBool(e, "reverse_audio", false);
    audioFilePath = e.getStringAttribute("audio_file");

    loadFilePath = audioFilePath;
    loadTimestretching = ReadPatternBool(e, "timestretching", false);
    loadPreservePitch = ReadPatternBool(e, "preserve_pitch", false);
    loadFileTempo = ReadPatternDouble(e, "audio_file_original_bpm", 0.0);
    loadPitchRatio = ReadPatternDouble(e, "audio_pitch", 1.0);
    loadFinePitchOffset = ReadPatternDouble(e, "fine_audio_pitch_offset", 0.0);
    loadGain = ReadPatternDouble(e, "audio_gain", GetAudioGain());
    loadPan = ReadPatternDouble(e, "audio_pan", GetAudioPan());
    loadReverse = reverseAudio;

    // Until the player loads the file, its attributes are kept as read, so a saved song keeps them.
    keptAudioAttributes.clear();
    if (audioFilePath.isEmpty())
        return;
    for (const auto* name : audioAttributeNames)
    {
        const juce::String attribute(name);
        const bool testFolderOnly = attribute == "block_audio_quick_load" || attribute == "force_streaming_audio";
        if (e.hasAttribute(attribute) && (inTestSongFolder || ! testFolderOnly))
            keptAudioAttributes.set(attribute, e.getStringAttribute(attribute));
    }

    // A file that loads replaces what was kept by the player's own values.
    const auto file = ResolveAudioFilePath(audioFilePath, songFolder, {});
    LoadAudioFile(file.getFullPathName(), true, loadGain, loadPan, bpm, loadTimestretching, loadPreservePitch,
                  loadFileTempo, loadPitchRatio, loadFinePitchOffset, loadReverse, false);
}

void PatternData::WriteAudioAttributes(juce::XmlElement& element, const juce::File& songFolder,
                                       juce::Array<juce::File>& referencedFiles, bool inTestSongFolder) const
{
    if (audioPlayer != nullptr)
    {
        element.setAttribute("default_file_bpm", FormatXmlDouble(defaultFileBpm));
        element.setAttribute("audio_file", GetAudioFileReference(songFolder, &referencedFiles));
        element.setAttribute("audio_file_original_bpm", FormatXmlDouble(audioPlayer->GetFileTempo()));
        element.setAttribute("timestretching", audioPlayer->IsStretchEnabled() ? 1 : 0);
        element.setAttribute("preserve_pitch", audioPlayer->IsPreservePitch() ? 1 : 0);
        element.setAttribute("audio_pitch", FormatXmlDouble(audioPlayer->GetPitchRatio()));
        element.setAttribute("fine_audio_pitch_offset", FormatXmlDouble(audioPlayer->GetFineTune()));
        element.setAttribute("audio_gain", FormatXmlDouble(audioPlayer->GetGain()));
        element.setAttribute("audio_pan", FormatXmlDouble(audioPlayer->GetPan()));
        element.setAttribute("reverse_audio", reverseAudio ? 1 : 0);
        element.setAttribute("icon_name", iconName);
        if (inTestSongFolder && blockAudioQuickLoad)
            element.setAttribute("block_audio_quick_load", 1);
        if (inTestSongFolder && forceStreamingAudio)
            element.setAttribute("force_streaming_audio", 1);
        element.setAttribute("key_string", keyString);
        return;
    }

    for (const auto* name : PatternDataDetail::audioAttributeNames)
    {
        const juce::String attribute(name);
        const bool testFolderOnly = attribute == "block_audio_quick_load" || attribute == "force_streaming_audio";
        if (testFolderOnly && ! inTestSongFolder)
            continue;
        if (keptAudioAttributes.containsKey(attribute))
            element.setAttribute(attribute, keptAudioAttributes.getValue(attribute, {}));
    }
}

std::unique_ptr<juce::XmlElement> PatternData::WritePatternXml(const juce::File& songFolder,
                                                               juce::Array<juce::File>& referencedFiles,
                                                               bool copyFlag) const
{
    juce::ignoreUnused(copyFlag);

    // 1 - 2.
    const bool inTestSongFolder = IsInTestSongFolder(songFolder);
    auto element = std::make_unique<juce::XmlElement>(tagName);
    auto& e = *element;
    GraphTEObject::WriteXml(element.get());
    scaleLock->WriteXml(element.get());

    // 3.
    e.setAttribute("color_index", colorIndex);
    e.setAttribute("low_note", lowNote);
    e.setAttribute("high_note", highNote);
    e.setAttribute("time_signature_numerator", timeSignatureNumerator);
    e.setAttribute("time_signature_denominator", timeSignatureDenominator);
    e.setAttribute("default_note_size", FormatXmlDouble(defaultNoteSize));
    e.setAttribute("start_beat", FormatXmlDouble(startBeat));
    e.setAttribute("end_beat", FormatXmlDouble(endBeat));
    e.setAttribute("loop", loop ? 1 : 0);
    e.setAttribute("start_playing_on_transport", startPlayingOnTransport ? 1 : 0);
    e.setAttribute("loop_start_beat", FormatXmlDouble(loopStartBeat));
    e.setAttribute("loop_end_beat", FormatXmlDouble(loopEndBeat));
    e.setAttribute("loop_play_start", FormatXmlDouble(loopPlayStart));
    e.setAttribute("active", active ? 1 : 0);
    e.setAttribute("play_mutual_exclusive", playMutualExclusive ? 1 : 0);
    e.setAttribute("pattern_type", patternType);
    e.setAttribute("play_back_ratio", FormatXmlDouble(playBackRatio));
    e.setAttribute("original_file_bpm", FormatXmlDouble(originalFileBpm));
    ViewportData::WriteXml(element.get());
    e.setAttribute("grid_size", FormatXmlDouble(gridSize));
    e.setAttribute("snap_to_grid", snapToGrid ? 1 : 0);
    e.setAttribute("show_step_sequencer", showStepSequencer ? 1 : 0);
    if (lastNoteAutomationFunction != 0)
        e.setAttribute("last_note_automation_function", DataFunctionText(lastNoteAutomationFunction));

    // 4.
    e.addChildElement(patternEnvelope->WriteXml("pattern_envelope", 1.0).release());
    e.addChildElement(timelineEnvelope->WriteXml("timeline_envelope", 1.0).release());

    // 5.
    e.setAttribute("loop_xfade_length", FormatXmlDouble(loopXfadeLength));
    e.setAttribute("use_adaptive_grid", useAdaptiveGrid ? 1 : 0);
    e.setAttribute("use_triplets", useTriplets ? 1 : 0);
    e.setAttribute("locked", locked ? 1 : 0);
    keyChanges->WriteXml(element.get());

    // 6.
    if (IsMidiPattern())
    {
        semitones->WriteXml(element.get());
    }
    else if (IsDrumPattern())
    {
        e.setAttribute("accent", FormatXmlDouble(accent));
        semitones->WriteXml(element.get());
    }
    else if (IsAudioPattern())
    {
        WriteAudioAttributes(e, songFolder, referencedFiles, inTestSongFolder);
    }

    // 7.
    automationSet->WriteXml(e.createNewChildElement("automation_set"));
    for (auto* set : drumSoundAutomationSets)
        set->WriteXml(e.createNewChildElement("drum_sound_automation_set"));

    // What was read and not understood, after our own.
    for (int i = 0; i < keptForeignAttributes.size(); ++i)
        if (! e.hasAttribute(keptForeignAttributes.getAllKeys()[i]))
            e.setAttribute(keptForeignAttributes.getAllKeys()[i], keptForeignAttributes.getAllValues()[i]);
    for (auto* child : keptForeignChildren)
        e.addChildElement(new juce::XmlElement(*child));

    return element;
}

std::unique_ptr<juce::XmlElement> PatternData::CreatePatternXml() const
{
    juce::Array<juce::File> files;
    return WritePatternXml({}, files, false);
}

void PatternData::AddNote(NoteData* note)
{
    if (note == nullptr)
        return;
    if (std::abs(note->GetLength()) < PatternDataDetail::tolerance)
        note->SetEnd(note->GetStart() + (defaultNoteSize > 0.0 ? defaultNoteSize : 0.25));
    semitones->AddNote(note);
    MarkChanged();
}

//==============================================================================
// Placement and the loop region.

double PatternData::MoveStartKeepingLength(double x, bool absolute)
{
    const double oldStart = startBeat;
    const double oldEnd = endBeat;
    const double oldLength = oldEnd - oldStart;

    if (! absolute)
        x += startBeat;
    startBeat = x < 0.0 ? 0.0 : x;
    SetEndBeat(oldStart < oldEnd ? startBeat + oldLength : oldEnd, true);
    return startBeat;
}

void PatternData::SetLengthBeats(double length)
{
    if (length > 0.0)
        endBeat = startBeat + length;
}

void PatternData::SetStartBeat(double x, bool keepEnvelope)
{
    if (x == startBeat)
        return;

    const double s = startBeat;
    const double e = endBeat;

    // 1. The timeline fades follow a start moved to the right.
    if (! keepEnvelope && x > s)
    {
        auto& env = *timelineEnvelope;
        const double fadeIn = GetFadeInLength();
        const double fadeOut = GetFadeOutLength();
        const double cut = x - s;
        auto removeFadeIn = [&env]
        {
            env.SetAttackPoint(0.0, 1.0);
            env.SetAttackControlPoint(0.0, 0.5);
        };

        if (x < s + fadeIn && fadeIn > 0.0)
        {
            const auto attack = env.GetAttackPoint();
            env.SetAttackPoint(juce::jmax(0.0, attack.position - cut), attack.level);
            const auto control = env.GetAttackControlPoint();
            if (control.enabled && control.position <= cut)
                env.SetAttackControlPoint(0.0, 0.5);
        }
        else if (x < e - fadeOut)
        {
            removeFadeIn();
        }
        else if (fadeOut > 0.0)
        {
            const auto sustain = env.GetSustainPoint();
            env.SetSustainPoint(x - (e - fadeOut) + sustain.position, sustain.level);
            const auto control = env.GetReleaseControlPoint();
            if (control.enabled && e + control.position <= x)
                env.SetReleaseControlPoint(0.0, 0.5);
            removeFadeIn();
        }
    }

    // 2 - 4. The content stays in place on the timeline.
    const double b = juce::jmax(x, 0.0);
    const double shift = s >= 0.0 ? b - s : 0.0;

    if (loop)
    {
        startBeat = b;
        const double length = GetLoopLengthBeats();
        double p = loopPlayStart + shift;
        if (loopEndBeat <= p)
            p = loopStartBeat + WrapToRange(p - loopStartBeat, length);
        else if (loopStartBeat <= loopPlayStart)
            p = loopStartBeat + std::abs(WrapToRange(p - loopStartBeat, length));
        SetLoopPlayStart(p);
    }
    else if (loopPlayStart + shift < 0.0)
    {
        startBeat = s - loopPlayStart;
        loopPlayStart = 0.0;
    }
    else
    {
        loopPlayStart += shift;
        startBeat = b;
    }

    // 5.
    UpdateViewportUpperBound();
}

void PatternData::SetEndBeat(double x, bool keepEnvelope)
{
    if (x == endBeat)
        return;

    const double s = startBeat;
    const double e = endBeat;

    if (! keepEnvelope && x < e)
    {
        auto& env = *timelineEnvelope;
        const double fadeIn = GetFadeInLength();
        const double fadeOut = GetFadeOutLength();
        auto removeFadeOut = [&env]
        {
            env.SetSustainPoint(0.0, 1.0);
            env.SetReleaseControlPoint(0.0, 0.0);
            env.SetReleasePoint(0.0, 0.0);
        };

        const auto attack = env.GetAttackPoint();
        if (x < s + fadeIn && fadeIn > 0.0 && attack.position > 0.0)
        {
            env.SetAttackPoint(x - s, attack.level);
            const auto control = env.GetAttackControlPoint();
            if (control.enabled && control.position > x - s)
                env.SetAttackControlPoint(0.0, 0.5);
            removeFadeOut();
        }
        else if (x < e - fadeOut)
        {
            removeFadeOut();
        }
        else if (fadeOut > 0.0 && env.GetSustainPoint().position != 0.0)
        {
            const auto sustain = env.GetSustainPoint();
            env.SetSustainPoint(e - x + sustain.position, sustain.level);
            const auto control = env.GetReleaseControlPoint();
            if (control.enabled && e + control.position > x)
                env.SetReleaseControlPoint(0.0, 0.0);
        }
    }

    endBeat = x;
    UpdateViewportUpperBound();
    MarkChanged();
}

void PatternData::SetLoopStartBeat(double x, bool keepEnd)
{
    const double length = GetLoopLengthBeats();
    if (x >= loopEndBeat && ! keepEnd)
        loopEndBeat = x + length;
    loopStartBeat = (IsAudioPattern() && HasAudioPlayer() && x < 0.0) ? 0.0 : x;

    if (GetLoopLengthBeats() <= 0.0)
        return;
    if (loop)
        SetLoopPlayStart(loopStartBeat);
    MarkChanged();
}

void PatternData::SetLoopEndBeat(double x, bool keepStart)
{
    const double length = GetLoopLengthBeats();
    if (x <= loopStartBeat && ! keepStart)
    {
        x = juce::jmin(x, GetUpperBound());
        loopStartBeat = x - length;
    }
    loopEndBeat = x;

    if (GetLoopLengthBeats() <= 0.0)
        return;
    if (loop && loopEndBeat < loopPlayStart)
        loopPlayStart = loopStartBeat;
    MarkChanged();
}

void PatternData::SetLoopLength(double length)
{
    if (loop)
        SetViewportUpperBound(length);
    SetLoopEndBeat(loopStartBeat + length, false);
}

void PatternData::MoveLoopRegion(double x)
{
    const double length = GetLoopLengthBeats();
    x = PatternDataDetail::LimitBetween(GetLowerBound(), GetUpperBound() - length, x);
    loopStartBeat = x;
    loopEndBeat = x + length;
    if (loop)
        SetLoopPlayStart(loopStartBeat);
    MarkChanged();
}

void PatternData::MoveLoopRegionLeft()
{
    const double length = GetLoopLengthBeats();
    if (loopStartBeat - length < 0.0)
        return;

    loopStartBeat -= length;
    loopEndBeat -= length;

    if (std::abs(GetLength() - length) < PatternDataDetail::tolerance)
        ViewportData::ScrollTo(loopStartBeat);
    else if (loopStartBeat < GetStart())
        SetStart(loopStartBeat);
    MarkChanged();
}

void PatternData::MoveLoopRegionRight()
{
    const double length = GetLoopLengthBeats();
    if (loopEndBeat + length > GetUpperBound())
        return;

    loopStartBeat += length;
    loopEndBeat += length;

    if (std::abs(GetLength() - length) < PatternDataDetail::tolerance)
    {
        ViewportData::ScrollTo(loopStartBeat);
    }
    else
    {
        if (loopStartBeat < GetStart())
            SetStart(loopStartBeat);
        if (loopEndBeat > GetEnd())
            SetEnd(loopEndBeat);
    }
    MarkChanged();
}

void PatternData::SetLoopPlayStart(double x)
{
    if (std::abs(x - loopPlayStart) < PatternDataDetail::tolerance)
        return;
    loopPlayStart = juce::jmax(0.0, juce::jmin(loopEndBeat, x));
    SetPasteMarker(loopPlayStart);
}

void PatternData::SetLooping(bool on)
{
    const bool wasOn = loop;
    if (on)
    {
        if (loopEndBeat == 0.0)
        {
            loopStartBeat = 0.0;
            loopEndBeat = GetLengthBeats();
            loopPlayStart = 0.0;
        }
        if (loopEndBeat <= loopPlayStart)
            loopPlayStart = loopEndBeat;
    }
    loop = on;

    juce::ignoreUnused(wasOn);
    if (! on)
        UpdateViewportUpperBound();
}

void PatternData::MakeOpenEnded()
{
    stopQueued = false;
    endBeat = openEndedBeat;
}

void PatternData::ShiftAllNotes(double delta, double wrapLength)
{
    semitones->ShiftAll(delta, wrapLength);
}

bool PatternData::IsEmptyPattern() const
{
    return semitones->IsEmpty() && automationSet->GetNumCurves() == 0 && ! HasAudioPlayer();
}

double PatternData::GetContentLengthBeats() const
{
    if (IsNotePattern())
        return semitones->GetMaxEnd();
    return 0.0;
}

//==============================================================================
// Editor view.

PatternData::Extent PatternData::GetPitchAndTimeExtent() const
{
    Extent extent;
    semitones->GetExtent(extent.earliest, extent.latest, extent.lowest, extent.highest);

    const juce::ScopedLock sl(recordedNotesLock);
    for (auto* note : recordedNotes)
    {
        const int pitch = SemitoneArray::ClampPitch(note->GetSemitone());
        extent.lowest = juce::jmin(extent.lowest, pitch);
        extent.highest = juce::jmax(extent.highest, pitch);
    }
    return extent;
}

int PatternData::NearestVisiblePitch(int pitch) const
{
    pitch = juce::jlimit(lowNoteBound, highNoteBound, pitch);
    for (int distance = 0; distance <= 127; ++distance)
    {
        if (pitch - distance >= lowNoteBound && IsPitchAllowed(pitch - distance))
            return pitch - distance;
        if (pitch + distance <= highNoteBound && IsPitchAllowed(pitch + distance))
            return pitch + distance;
    }
    return pitch;
}

int PatternData::StepRows(int pitch, int rows) const
{
    const int direction = rows < 0 ? -1 : 1;
    for (int passed = 0; passed < std::abs(rows);)
    {
        const int next = pitch + direction;
        if (next < lowNoteBound || next > highNoteBound)
            break;
        pitch = next;
        if (IsPitchAllowed(pitch))
            ++passed;
    }
    return pitch;
}

void PatternData::RecomputeKeyHeight()
{
    if (viewHeight > 0 && visiblePitchCount > 0)
        keyHeight = PatternDataDetail::LimitBetween(minimumKeyHeight, maximumKeyHeight, (double) viewHeight / visiblePitchCount);
    else
        keyHeight = 0.0;
}

void PatternData::ZoomToNotes(bool fitTime)
{
    const auto extent = GetPitchAndTimeExtent();
    double s = extent.earliest, e = extent.latest;
    int lo = extent.lowest, hi = extent.highest;
    if (e - s <= 0.0)
        return;

    if (hi - lo <= 11)
    {
        const int widen = (12 - (hi - lo)) / 2;
        lo -= widen;
        hi += widen;
    }
    if (GetUpperBound() <= 0.0)
        SetViewportUpperBound(e);
    if (fitTime)
    {
        SetStart(juce::jmax(GetLowerBound(), s - 0.25));
        if (e + 0.25 > GetUpperBound())
            SetViewportUpperBound(e + 0.25);
        SetEnd(e + 0.25);
    }

    lowNote = NearestVisiblePitch(juce::jmax(lowNoteBound, lo - 2));
    highNote = NearestVisiblePitch(juce::jmin(highNoteBound, hi + 2));
    UpdateVisiblePitchCount();
    RecomputeKeyHeight();
}

void PatternData::ZoomAll()
{
    const auto extent = GetPitchAndTimeExtent();
    int newLow = lowNote, newHigh = highNote;
    if (extent.highest >= extent.lowest)
    {
        const int range = extent.highest - extent.lowest;
        const double half = juce::jmax(range, 12) / 2.0;
        const int centre = extent.lowest + range / 2;
        newLow = juce::jlimit(lowNoteBound, highNoteBound, centre - juce::roundToInt(half) - 2);
        newHigh = juce::jlimit(lowNoteBound, highNoteBound, centre + juce::roundToInt(half) + 3);
    }

    auto showRange = [this](double from, double to)
    {
        SetStart(from);
        SetEnd(to);
    };
    auto nearly = [](double a, double b) { return std::abs(a - b) < PatternDataDetail::tolerance; };

    if (loop && nearly(GetStart(), loopStartBeat) && nearly(GetEnd(), loopEndBeat))
    {
        if (! (nearly(GetStart(), GetLowerBound()) && nearly(GetEnd(), GetUpperBound())))
            showRange(GetLowerBound(), GetUpperBound());
        if (! IsDrumPattern())
        {
            lowNote = newLow;
            highNote = newHigh;
        }
        UpdateVisiblePitchCount();
        return;
    }

    if (loop)
        showRange(loopStartBeat, loopEndBeat);
    else
        showRange(GetLowerBound(), GetUpperBound());
    if (! IsDrumPattern())
    {
        lowNote = newLow;
        highNote = newHigh;
    }
    keyHeight = 0.0;
    UpdateVisiblePitchCount();
}

void PatternData::SetViewWidth(int pixels)
{
    if (pixels != viewWidth)
        viewWidth = juce::jmax(pixels, 100);
}

void PatternData::SetViewHeight(int pixels)
{
    if (pixels == viewHeight || pixels <= 0)
        return;
    const int height = juce::jmax(pixels, 100);

    if (keyHeight == 0.0)
    {
        const int oldHeight = viewHeight == 0 ? height : viewHeight;
        keyHeight = PatternDataDetail::LimitBetween(minimumKeyHeight, maximumKeyHeight,
                                                    (double) oldHeight / juce::jmax(1, visiblePitchCount));
    }
    viewHeight = height;

    if (keyHeight > 0.0 && ! IsDrumPattern())
    {
        double stacked = 0.0;
        for (int n = highNote; n >= 1; --n)
        {
            if (! IsPitchAllowed(n))
                continue;
            stacked += keyHeight;
            if (std::ceil(stacked) > height)
            {
                lowNote = n;
                break;
            }
        }
    }
    UpdateVisiblePitchCount();
}

void PatternData::ZoomInPianoRoll()
{
    const int rows = visiblePitchCount;
    if (rows <= 0 || viewHeight <= 0 || minimumKeyHeight >= maximumKeyHeight)
        return;

    const int k = juce::jlimit(minimumKeyHeight, maximumKeyHeight,
                               juce::roundToInt(juce::roundToInt((double) viewHeight / rows) * 1.5));
    if (k <= 0)
        return;
    const int b = std::abs(viewHeight / k - rows) / 2;
    const int newLow = StepRows(lowNote, b);
    const int newHigh = StepRows(highNote, -b);
    if (newLow <= newHigh)
    {
        lowNote = newLow;
        highNote = newHigh;
    }
    keyHeight = 0.0;
    UpdateVisiblePitchCount();
}

void PatternData::ZoomOutPianoRoll()
{
    const int rows = visiblePitchCount;
    if (rows <= 0 || viewHeight <= 0)
        return;

    const int c = juce::roundToInt((double) viewHeight / rows);
    if (minimumKeyHeight >= c)
        return;
    const int k = juce::jlimit(minimumKeyHeight, maximumKeyHeight, juce::roundToInt(c * 2.0 / 3.0));
    if (k <= 0)
        return;
    const int b = juce::jmax(1, std::abs(viewHeight / k - rows) / 2);
    lowNote = StepRows(lowNote, -b);
    highNote = StepRows(highNote, b);
    keyHeight = 0.0;
    UpdateVisiblePitchCount();
}

void PatternData::ZoomPitchRange(double factor)
{
    int c = juce::roundToInt((highNote - lowNote) * factor * 0.5);
    if (factor > 1.0)
        c = -c;
    const int newLow = juce::jlimit(lowNoteBound, highNoteBound, lowNote + c);
    const int newHigh = juce::jlimit(lowNoteBound, highNoteBound, highNote - c);
    // A range turned inside out would show nothing: the narrowest view is one row.
    lowNote = juce::jmin(newLow, newHigh);
    highNote = juce::jmax(newLow, newHigh);
    UpdateVisiblePitchCount();
    RecomputeKeyHeight();
}

void PatternData::FitViewportToNotes()
{
    if (! IsNotePattern())
        return;
    const auto extent = GetPitchAndTimeExtent();
    if (extent.highest < extent.lowest)
        return;

    if (extent.latest > GetUpperBound())
        SetViewportUpperBound(extent.latest);
    if (extent.earliest < GetStart())
        SetStart(juce::jmax(GetLowerBound(), extent.earliest));
    if (extent.latest > GetEnd())
        SetEnd(extent.latest);

    lowNote = juce::jmin(lowNote, juce::jmax(lowNoteBound, extent.lowest));
    highNote = juce::jmax(highNote, juce::jmin(highNoteBound, extent.highest));
    UpdateVisiblePitchCount();
}

bool PatternData::HasSavedRegion() const
{
    return savedRegionStart >= 0.0 && savedRegionEnd >= 0.0;
}

void PatternData::SaveRegion()
{
    savedRegionStart = selectionStart;
    savedRegionEnd = selectionEnd;
}

int PatternData::CopySavedRegionToSelection()
{
    if (! HasSavedRegion())
        return 0;
    if (std::abs(selectionStart - savedRegionStart) < PatternDataDetail::tolerance)
        return 0;
    if (std::abs((savedRegionEnd - savedRegionStart) - GetSelectionLength()) >= PatternDataDetail::tolerance)
        return 0;
    semitones->CopyRange(savedRegionStart, savedRegionEnd, selectionStart);
    return 1;
}

//==============================================================================
// Pitch range and scale lock.

void PatternData::SetLowNote(int pitch)
{
    if (pitch == lowNote)
        return;
    int c = juce::jlimit(lowNoteBound, highNoteBound, pitch);
    if (IsScaleLockActive() && ! IsPitchAllowed(c))
        c = StepToAllowedPitch(c, c > lowNote);
    lowNote = c;
    pitchScrollOffset = 0.0;
    UpdateVisiblePitchCount();
}

void PatternData::SetHighNote(int pitch)
{
    if (pitch == highNote)
        return;
    int c = juce::jlimit(lowNoteBound, highNoteBound, pitch);
    if (IsScaleLockActive() && ! IsPitchAllowed(c))
        c = StepToAllowedPitch(c, c > lowNote);
    const bool changed = c != highNote;
    highNote = c;
    pitchScrollOffset = 0.0;
    UpdateVisiblePitchCount();
    if (changed)
        PostGuiNotice(DT_PATTERN, DF_VIEWPORT_NOTE_HIGH);
}

void PatternData::MoveNoteRange(int top)
{
    if (top == highNote)
        return;
    const int oldLow = lowNote, oldHigh = highNote;

    if (! IsScaleLockActive())
    {
        const int h = highNote - lowNote;
        highNote = juce::jlimit(h, 127, top);
        lowNote = highNote - h;
    }
    else
    {
        highNote = juce::jmin(StepToAllowedPitch(top, top < highNote), 127);
        lowNote = highNote + OffsetForAllowedSteps(highNote, 1 - visiblePitchCount);
        if (lowNote < 0)
        {
            lowNote = 0;
            highNote = OffsetForAllowedSteps(0, visiblePitchCount - 1);
        }
    }

    if (lowNote != oldLow || highNote != oldHigh)
        PostGuiNotice(DT_PATTERN, DF_VIEWPORT_NOTE_LOW);
}

void PatternData::SetLowNoteBound(int pitch)
{
    if (IsDrumPattern())
        lowNoteBound = juce::jlimit(0, 127, pitch);
}

void PatternData::SetHighNoteBound(int pitch)
{
    if (IsDrumPattern())
        highNoteBound = juce::jlimit(0, 127, pitch);
}

void PatternData::SetDrumPitchRange(bool on)
{
    if (on)
    {
        SetLowNoteBound(firstDrumNote);
        SetHighNoteBound(firstDrumNote + 7);
        lowNote = firstDrumNote;
        highNote = firstDrumNote + 7;
    }
    else
    {
        SetLowNoteBound(0);
        SetHighNoteBound(127);
    }
    UpdateVisiblePitchCount();
}

bool PatternData::IsPitchAllowed(int pitch) const
{
    if (scaleLock == nullptr)
        return true;
    return ! scaleLock->IsActive() || scaleLock->IsNoteInScale(pitch);
}

int PatternData::StepToAllowedPitch(int pitch, bool flag) const
{
    if (! IsScaleLockActive())
        return pitch;
    const int step = ((flag && IsDrumPattern()) || (! flag && ! IsDrumPattern())) ? 1 : -1;
    int q = pitch;
    while (! IsPitchAllowed(q) && q >= 1 && q <= 126)
        q += step;
    return IsPitchAllowed(q) ? q : pitch;
}

int PatternData::CountAllowedSteps(int from, int to) const
{
    if (! IsScaleLockActive())
        return to - from;
    const int direction = to < from ? -1 : 1;
    int count = 0;
    for (int q = from; q != to;)
    {
        q += direction;
        if (IsPitchAllowed(q))
            ++count;
    }
    return direction * count;
}

int PatternData::OffsetForAllowedSteps(int from, int n) const
{
    if (! IsScaleLockActive())
        return n;
    const int direction = n <= 0 ? -1 : 1;
    int offset = 0;
    for (int passed = 0; passed < std::abs(n);)
    {
        if (std::abs(offset + direction) > 127)
            break;
        offset += direction;
        if (IsPitchAllowed(from + offset))
            ++passed;
    }
    return offset;
}

int PatternData::GetScaleStepsPerOctave() const
{
    return IsScaleLockActive() ? scaleLock->GetNoteCount() : 12;
}

int PatternData::UpdateVisiblePitchCount()
{
    if (IsScaleLockActive())
    {
        int count = 0;
        for (int p = lowNote; p <= highNote; ++p)
            if (IsPitchAllowed(p))
                ++count;
        visiblePitchCount = count;
    }
    else
    {
        visiblePitchCount = juce::jmax(highNote - lowNote + 1, 1);
    }
    return highNote;
}

void PatternData::SetScaleLock(const ScaleLockData& settings)
{
    scaleLock->CopyFrom(&settings);
    DeselectAllNotes();

    if (IsScaleLockActive())
    {
        int low = lowNote;
        while (! IsPitchAllowed(low) && low < highNote - 1)
            ++low;
        int high = highNote;
        while (! IsPitchAllowed(high) && high > low + 1)
            --high;
        if (low < high - 1)
        {
            SetLowNote(low);
            SetHighNote(high);
        }
        DeselectAllNotes();
    }
    UpdateVisiblePitchCount();
}

void PatternData::SetScaleLockActive(bool on)
{
    if (scaleLock == nullptr || scaleLock->IsActive() == on)
        return;
    scaleLock->SetActive(on);
    if (on)
        DeselectAllNotes();
    UpdateVisiblePitchCount();
}

void PatternData::ApplyScaleChange(const ScaleLockData& settings)
{
    if (! settings.IsActive() || ! IsScaleLockActive())
        return;
    if (settings.GetRootKey() == scaleLock->GetRootKey() && settings.GetMode() == scaleLock->GetMode())
        return;

    const auto notes = semitones->GetAllNotes();
    for (int i = 0; i < notes->GetCount(); ++i)
    {
        NoteData::Ptr note = notes->GetNote(i);
        const int pitch = note->GetSemitone();
        const int degree = scaleLock->GetAbsoluteDegree(pitch);
        const int newPitch = juce::jlimit(0, 127, settings.TransposeInScale(settings.GetRootKey() % 12, degree));
        if (newPitch == pitch)
            continue;
        semitones->Remove(note.get());
        note->SetSemitone(newPitch);
        semitones->AddNote(note.get());
    }

    SetScaleLock(settings);
    MarkChanged();
    NotifyChanged();
}

//==============================================================================
// Time signature, grid, selection, paste marker.

void PatternData::ChangeTimeSignature(int numerator, int denominator)
{
    if (numerator == timeSignatureNumerator && denominator == timeSignatureDenominator)
        return;
    // A bar of no beats (or a beat of no length) cannot be drawn or divided: refused.
    if (numerator <= 0 || denominator <= 0)
    {
        LogSessionMessage("Time signature " + juce::String(numerator) + "/" + juce::String(denominator) + " refused",
                          "PatternData::ChangeTimeSignature()");
        return;
    }

    const int oldNumerator = timeSignatureNumerator;
    auto convert = [oldNumerator, numerator](double length)
    {
        return (double) std::lround(length / oldNumerator) * numerator;
    };
    const double newLoop = convert(GetLoopLengthBeats());
    const double newSelection = convert(GetSelectionLength());
    const double newView = convert(GetLength());
    const double newBounds = convert(GetUpperBound() - GetLowerBound());

    timeSignatureNumerator = numerator;
    timeSignatureDenominator = denominator;
    if (denominator == 4)
        gridSize = 0.25;
    else if (denominator == 8)
        gridSize = 0.125;
    else if (denominator == 16)
        gridSize = 0.0625;

    if (! IsDrumPattern())
        return;

    if (newBounds > 0.0)
        SetViewportUpperBound(GetLowerBound() + newBounds);
    if (newLoop > 0.0)
        SetLoopEndBeat(loopStartBeat + newLoop, false);
    if (newView > 0.0)
        SetEnd(GetStart() + newView);
    selectionStart = 0.0;
    if (newSelection > 0.0)
    {
        SetViewportUpperBound(selectionStart + newSelection);
        selectionEnd = selectionStart + newSelection;
    }
    else
    {
        SetStart(0.0);
        SetViewportUpperBound(numerator);
        selectionEnd = numerator;
        SetEnd(numerator);
    }
}

double PatternData::GetBeatsPerBar() const
{
    if (timeSignatureDenominator == 0)
        return 0.0;
    return 4.0 / timeSignatureDenominator * timeSignatureNumerator;
}

void PatternData::SetSelectionStartBeat(double beat)
{
    selectionStart = PatternDataDetail::LimitBetween(GetLowerBound(), GetUpperBound(), beat);
}

void PatternData::SetSelectionEndBeat(double beat)
{
    selectionEnd = PatternDataDetail::LimitBetween(GetLowerBound(), GetUpperBound(), beat);
}

void PatternData::SetPasteMarker(double beat)
{
    if (std::abs(beat - pasteMarker) < PatternDataDetail::tolerance)
        return;
    pasteMarker = PatternDataDetail::LimitBetween(GetLowerBound(), GetUpperBound(), beat);
    PostGuiNotice(DT_PATTERN, DF_PASTE_MARKER);
}

bool PatternData::IsStepSequencerMode() const
{
    if (IsDrumPattern())
        return true;
    return IsMidiPattern() && stepSequencerMode;
}

//==============================================================================
// Viewport overrides.

double PatternData::SetViewportStart(double x)
{
    const double width = GetLength();
    if (IsAudioPattern() && HasAudioPlayer())
        x = PatternDataDetail::LimitBetween(0.0, juce::jmax(GetUpperBound() - width, 0.0), x);
    if (GetUpperBound() >= x + width)
        return ViewportData::ScrollTo(x);
    return ViewportData::ScrollTo(juce::jmax(GetLowerBound(), GetUpperBound() - width));
}

void PatternData::SetViewportUpperBound(double x)
{
    const double oldBound = GetUpperBound();
    const double newBound = juce::jmax(x, 0.0);
    ViewportData::SetUpperBound(newBound);

    // The visible range stays inside its bounds, as reading repairs it: otherwise a saved view
    // would read back as another.
    if (GetEnd() > newBound)
        SetEnd(newBound);
    if (GetEnd() <= GetStart())
        SetStart(GetLowerBound());

    if (patternEnvelope == nullptr)
        return;
    const auto sustain = patternEnvelope->GetSustainPoint();
    const auto release = patternEnvelope->GetReleasePoint();
    const double tol = PatternDataDetail::tolerance;
    const bool atEdge = std::abs(sustain.position) < tol || std::abs(sustain.position - oldBound) < tol;
    if (atEdge && std::abs(sustain.position - release.position) < tol)
    {
        patternEnvelope->SetSustainPoint(newBound, 1.0);
        patternEnvelope->SetReleasePoint(newBound, 0.0);
    }
}

void PatternData::UpdateViewportUpperBound()
{
    if (! IsMidiPattern() || HasAudioPlayer())
        return;
    SetLowerBound(0.0);
    SetViewportUpperBound(juce::jmax(loopEndBeat, GetContentLengthBeats() + 4.0));
}

//==============================================================================
// Note editing.

namespace PatternEditingDetail
{
// The drum sounds a drum pattern can address until the drum sampler arrives.
constexpr int drumSoundCountWithoutSampler = 16;

// The start on the grid: the remainder below half a grid rounds down, above it up.
double SnapStartToGrid(double x, double grid)
{
    const double r = std::fmod(x, grid);
    if (r != 0.0)
        x += (r > grid / 2.0) ? grid - r : -r;
    return x;
}

// A focus note and a note differ when their uids differ (copies of a note keep its uid).
bool IsOtherThanFocus(const NoteData* note, const NoteData* focus)
{
    return focus == nullptr || note->GetUid() != focus->GetUid();
}
} // namespace PatternEditingDetail

NoteData* PatternData::AddNewNote(int pitch, double start, double end)
{
    if (! IsNotePattern())
        return nullptr;
    NoteData::Ptr note = new NoteData();
    note->SetSemitone(SemitoneArray::ClampPitch(pitch));
    note->SetStart(start);
    note->SetEnd(end);
    AddNote(note.get());
    return note.get();
}

void PatternData::RemoveNote(int pitch, int index)
{
    if (auto* note = semitones->GetNoteAt(pitch, index))
        if (! note->IsRecording())
            semitones->RemoveAt(pitch, index);
    MarkChanged();
}

void PatternData::RemoveSelectedNotes()
{
    semitones->RemoveSelected();
    ReleaseAllNotes(0.0);
    MarkChanged();
}

void PatternData::MoveNotesToPitch(int pitch)
{
    semitones->RemoveSemitone(pitch);
    MarkChanged();
}

void PatternData::MoveNoteToPitch(int pitchA, int pitchB)
{
    semitones->SwapSemitones(pitchA, pitchB);
    MarkChanged();
}

void PatternData::GlueSelectedNotes()
{
    semitones->JoinSelected();
    MarkChanged();
}

void PatternData::QuantizeNotes(double strength, double grid)
{
    semitones->QuantizeSelected(grid, strength);
    // A quantised note may pass its neighbour: the rows stay sorted for the searches.
    semitones->SortAll();
    MarkChanged();
}

void PatternData::TrimAdjacentOverlaps()
{
    semitones->TrimAdjacentOverlaps();
    MarkChanged();
}

void PatternData::NudgeSelectedNotesStart(double delta)
{
    const auto selected = semitones->GetSelectedNotes();
    for (int i = 0; i < selected->GetCount(); ++i)
        selected->GetNote(i)->SetStart(selected->GetNote(i)->GetStart() + delta);
    MarkChanged();
}

void PatternData::NudgeSelectedNotesEnd(double delta)
{
    const auto selected = semitones->GetSelectedNotes();
    for (int i = 0; i < selected->GetCount(); ++i)
        selected->GetNote(i)->SetEnd(selected->GetNote(i)->GetEnd() + delta);
    MarkChanged();
}

void PatternData::SetSelectedNotesLength(double length)
{
    if (length > 0.0)
    {
        const auto selected = semitones->GetSelectedNotes();
        for (int i = 0; i < selected->GetCount(); ++i)
            selected->GetNote(i)->SetEnd(selected->GetNote(i)->GetStart() + length);
        semitones->ResolveSelectedOverlaps();
    }
    MarkChanged();
}

bool PatternData::MoveSelectedNotes(NoteData* focus, double x, bool absolute, bool snap)
{
    using namespace PatternEditingDetail;
    bool flag = ! absolute && x != 0.0;
    const bool snapping = snap && gridSize > 0.0;
    double d = 0.0;

    NoteData::Ptr keepFocus(focus);
    if (focus != nullptr)
    {
        if (absolute)
        {
            if (snapping)
                x = SnapStartToGrid(x, gridSize);
            const double oldStart = focus->GetStart();
            focus->Move(x, true);
            flag = flag || focus->GetStart() != x;
            d = x - oldStart;
        }
        else
        {
            focus->Move(x, false);
        }
    }

    const auto selected = semitones->GetSelectedNotes();
    for (int i = 0; i < selected->GetCount(); ++i)
    {
        auto* note = selected->GetNote(i);
        if (! IsOtherThanFocus(note, focus))
            continue;
        if (absolute)
        {
            note->Move(note->GetStart() + d, true);
            flag = flag || note->GetStart() != x;
        }
        else
        {
            const double target = note->GetStart() + x;
            note->Move(snapping ? SnapStartToGrid(target, gridSize) : target, true);
        }
    }

    MarkChanged();
    return flag;
}

bool PatternData::MoveSelectedNotesAndNotify(NoteData* focus, double x, bool absolute, bool snap)
{
    const bool flag = MoveSelectedNotes(focus, x, absolute, snap);
    NotifyChanged(true);
    return flag;
}

bool PatternData::SetSelectedNotesStart(double x)
{
    NoteData::Ptr focus = semitones->GetFocusNote();
    if (focus == nullptr)
    {
        MarkChanged();
        return false;
    }
    const double amount = x - focus->GetStart();
    focus->SetStart(x);
    bool flag = focus->GetStart() != x;
    const auto selected = semitones->GetSelectedNotes();
    for (int i = 0; i < selected->GetCount(); ++i)
    {
        auto* note = selected->GetNote(i);
        if (! PatternEditingDetail::IsOtherThanFocus(note, focus.get()))
            continue;
        note->SetStart(note->GetStart() + amount);
        flag = flag || amount != 0.0;
    }
    MarkChanged();
    return flag;
}

bool PatternData::SetSelectedNotesEnd(double x)
{
    NoteData::Ptr focus = semitones->GetFocusNote();
    if (focus == nullptr)
    {
        MarkChanged();
        return false;
    }
    const double amount = x - focus->GetEnd();
    focus->SetEnd(x);
    bool flag = focus->GetEnd() != x;
    const auto selected = semitones->GetSelectedNotes();
    for (int i = 0; i < selected->GetCount(); ++i)
    {
        auto* note = selected->GetNote(i);
        if (! PatternEditingDetail::IsOtherThanFocus(note, focus.get()))
            continue;
        note->SetEnd(note->GetEnd() + amount);
        flag = flag || amount != 0.0;
    }
    MarkChanged();
    return flag;
}

void PatternData::GetTransposeRange(bool drum, int firstDrumNote, int drumSoundCount, int& low, int& high)
{
    low = 0;
    high = SemitoneArray::numSemitones - 1;
    if (! drum)
        return;
    // No drum sounds leave an empty range: nothing can move.
    low = juce::jlimit(0, high, firstDrumNote);
    high = juce::jmin(high, firstDrumNote + drumSoundCount - 1);
}

void PatternData::TransposeTo(int a, int b, bool ignoreScale)
{
    if (! IsNotePattern())
        return;
    if (! ignoreScale && scaleLock != nullptr)
    {
        a = scaleLock->GetAbsoluteDegree(a);
        b = scaleLock->GetAbsoluteDegree(b);
    }
    TransposeSelectedNotes(a - b, false, ignoreScale);
}

void PatternData::TransposeSelectedNotes(int steps, bool all, bool ignoreScale)
{
    if (! IsNotePattern())
        return;
    ReleaseAllNotes(0.0);
    int low = 0, high = 0;
    GetTransposeRange(IsDrumPattern(), firstDrumNote, PatternEditingDetail::drumSoundCountWithoutSampler, low, high);
    semitones->TransposeNotes(steps, all, low, high, ignoreScale ? nullptr : scaleLock.get());
    MarkChanged();
    NotifyChanged(true);
}

void PatternData::TransposeSelectedNotesByOctaves(int semitoneCount)
{
    TransposeSelectedNotes(semitoneCount, false, true);
}

void PatternData::SetSelectedNotesProperty(int dataFunction, const DataVar& value)
{
    if (! IsNotePattern())
        return;
    const auto selected = semitones->GetSelectedNotes();
    for (int i = 0; i < selected->GetCount(); ++i)
    {
        auto* note = selected->GetNote(i);
        switch (dataFunction)
        {
            case DF_PAN:
            case DF_PAN_LOGARITHMIC:   note->SetPan(value.GetDouble()); break;
            case DF_VELOCITY:          note->SetVelocity(value.GetInt()); break;
            case DF_FILTER_LOW_CUT:    note->SetFilterLowCut(value.GetDouble()); break;
            case DF_FILTER_HIGH_CUT:   note->SetFilterHighCut(value.GetDouble()); break;
            case DF_REVERSE:           note->SetReverse(value.GetBool()); break;
            case DF_PITCH_OFFSET:      note->SetPitchOffset(value.GetInt()); break;
            case DF_SUB_DIVIDE:        note->SetSubDivision(value.GetInt()); break;
            case DF_PUSH_PULL:         note->SetStart(value.GetDouble()); break;
            case DF_VELOCITY_JITTER:   note->SetVelocityJitter(value.GetDouble()); break;
            case DF_PAN_JITTER:        note->SetPanJitter(value.GetDouble()); break;
            case DF_PROBABILITY:       note->SetProbability(value.GetDouble()); break;
            default:                   break;
        }
        PostGuiNotice(DT_NOTE, dataFunction);
    }
    if (dataFunction == DF_PUSH_PULL)
    {
        // The overlap rules work on sorted rows.
        semitones->SortAll();
        semitones->ResolveSelectedOverlaps();
        MarkChanged();
    }
}

void PatternData::SetNoteVelocity(NoteData* note, int v, bool absolute)
{
    if (note != nullptr)
    {
        note->SetVelocity(absolute ? v : note->GetVelocity() + v);
    }
    else if (NoteData::Ptr focus = semitones->GetFocusNote())
    {
        const int c = focus->GetVelocity();
        focus->SetVelocity(absolute ? v : c + v);
        const int shift = absolute ? v - c : v;
        const auto selected = semitones->GetSelectedNotes();
        for (int i = 0; i < selected->GetCount(); ++i)
        {
            auto* other = selected->GetNote(i);
            if (PatternEditingDetail::IsOtherThanFocus(other, focus.get()))
                other->SetVelocity(other->GetVelocity() + shift);
        }
    }
    PostGuiNotice(DT_NOTE, DF_VELOCITY);
}

void PatternData::NotifyChanged(bool resort)
{
    if (resort)
    {
        semitones->SortAll();
        semitones->ResolveSelectedOverlaps();
    }
    if (swingEnabled)
        semitones->ApplySwing(swingPreset, startBeat - loopPlayStart);

    auto& env = *timelineEnvelope;
    const double a = env.GetAttackPoint().position;
    const double s = env.GetSustainPoint().position;
    if (s > a)
    {
        if (a != 0.0)
            env.SetAttackPoint(juce::jmax(0.0, a), 1.0);
        if (s != 0.0)
            env.SetSustainPoint(juce::jmax(0.0, s), 1.0);
    }
}

PatternData::Ptr PatternData::SplitAt(double x)
{
    if (! (startBeat < x && x < endBeat))
        return nullptr;
    Ptr right = new PatternData(patternType);
    right->CopyPatternFrom(this, true);
    SetEndBeat(x, false);
    right->SetStartBeat(x, false);
    NotifyChanged(true);
    right->NotifyChanged(true);
    return right;
}

PatternData::Ptr PatternData::SplitTrackPatternAt(PatternData* pattern, double x)
{
    if (pattern == nullptr || pattern->IsRecording())
        return nullptr;
    auto* track = pattern->GetOwnerTrack();
    if (track == nullptr)
        return nullptr;
    auto right = pattern->SplitAt(x);
    if (right != nullptr)
        track->AddPattern(right.get());
    return right;
}

void PatternData::AppendPattern(const PatternData* other)
{
    if (other == nullptr || other == this || ! LessOrNearlyEqual(startBeat, other->startBeat, positionTolerance))
        return;

    // 1 - 2.
    semitones->TruncateAt(GetLengthBeats() + loopPlayStart);
    if (startBeat > other->startBeat)
        semitones->ShiftAll(other->startBeat - startBeat, 0.0);

    // 3. The other's content lands where it sounds on the timeline (this pattern's content
    // starts at loop_play_start).
    const double otherPlayStart = other->loopPlayStart;
    const double offset = other->startBeat - startBeat + loopPlayStart - otherPlayStart;
    const auto notes = other->semitones->GetAllNotes();
    for (int i = 0; i < notes->GetCount(); ++i)
    {
        const auto* note = notes->GetNote(i);
        if (! (note->GetEnd() > otherPlayStart))
            continue;
        NoteData::Ptr copy = new NoteData(*note);
        if (copy->GetStart() < otherPlayStart)
            copy->SetStart(otherPlayStart);
        copy->Move(copy->GetStart() + offset, true);
        semitones->AddNote(copy.get());
    }

    // 4.
    const double newStart = juce::jmin(startBeat, other->startBeat);
    const double newEnd = juce::jmax(endBeat, other->endBeat);
    startBeat = newStart;
    endBeat = newEnd;
    const double length = newEnd - newStart;
    loopEndBeat = length;
    const double bound = juce::jmax(length, GetUpperBound());
    SetViewportUpperBound(bound);
    ViewportData::SetStart(0.0);
    ViewportData::SetEnd(length);
    MarkChanged();
    NotifyChanged(true);
}

PatternData::Ptr PatternData::CreateUnrolledCopy() const
{
    Ptr copy = new PatternData(patternType);
    copy->CopyPatternFrom(this, true);
    if (! loop)
        return copy;

    copy->SetLoopFlag(false);
    const double loopLength = GetLoopLengthBeats();
    if (loopLength > 0.0)
    {
        const double passes = GetLengthBeats() / loopLength;
        const auto notes = semitones->GetAllNotes();
        for (int f = 1; f < passes; ++f)
            for (int i = 0; i < notes->GetCount(); ++i)
            {
                const auto* note = notes->GetNote(i);
                const double start = f * loopLength + note->GetStart();
                // A note that would start after the pattern's end is not written out; the
                // notes of the other pitches still are.
                if (start + startBeat >= endBeat)
                    continue;
                NoteData::Ptr pass = new NoteData(*note);
                pass->Move(start, true);
                copy->AddNote(pass.get());
            }
    }
    copy->DeselectAllNotes();
    return copy;
}

void PatternData::ScaleTime(double factor)
{
    if (! (factor > 0.0))
        return;
    loopStartBeat *= factor;
    loopEndBeat *= factor;
    loopPlayStart *= factor;
    const double viewStart = GetStart() * factor;
    const double viewEnd = GetEnd() * factor;
    SetViewportUpperBound(GetUpperBound() * factor);
    ViewportData::SetStart(viewStart);
    ViewportData::SetEnd(viewEnd);
    audioFileLengthBeats *= factor;
    for (int c = 0; c < automationSet->GetNumCurves(); ++c)
        if (auto curve = automationSet->GetCurve(c))
        {
            for (int i = 0; i < curve->GetNumPoints(); ++i)
                curve->GetPoint(i)->SetPosition(curve->GetPoint(i)->GetPosition() * factor);
            curve->BuildAllSplines();
        }
    MarkChanged();
}

AutomationCurve* PatternData::AddAutomationCurve(const AutomationCurve* curve)
{
    if (curve == nullptr)
        return nullptr;

    const int existing = automationSet->FindCurve(curve->GetTarget(), curve->GetTargetType(),
                                                  curve->GetTargetFunction(), curve->GetParameter());
    if (existing >= 0)
        automationSet->RemoveChild(existing, false);

    AutomationCurve::Ptr copy = new AutomationCurve(DT_PATTERN_AUTOMATION_CURVE);
    copy->CopyFrom(curve);

    // The pattern's time starts at start_beat: earlier points go, the value there stays.
    const double cut = juce::jmax(0.0, startBeat);
    if (cut > 0.0 && copy->GetNumPoints() > 0)
    {
        const double valueAtCut = curve->GetValueAt(cut);
        const int before = copy->FindIndexAt(cut);
        const int firstType = copy->GetPoint(juce::jmax(0, before))->GetType();
        juce::ReferenceCountedArray<AutomationPoint> kept;
        for (int i = 0; i < copy->GetNumPoints(); ++i)
        {
            const auto* point = copy->GetPoint(i);
            if (point->GetPosition() - cut > PatternDataDetail::tolerance)
            {
                auto* shifted = kept.add(new AutomationPoint(*point));
                shifted->SetPosition(point->GetPosition() - cut);
            }
        }
        copy->ClearPoints();
        AutomationPoint::Ptr first = new AutomationPoint(0.0, valueAtCut, firstType);
        copy->InsertPoint(first.get());
        for (auto* point : kept)
            copy->InsertPoint(point);
        copy->BuildAllSplines();
    }

    automationSet->AddCurve(copy.get());
    // The set gives its curves its own curve type, which a pattern's set does not know yet.
    copy->SetDataType(DT_PATTERN_AUTOMATION_CURVE);
    MarkChanged();
    return copy.get();
}

void PatternData::PrintAutomation(int index)
{
    auto* track = GetOwnerTrack();
    auto* rack = track != nullptr ? track->GetRack() : nullptr;
    auto* source = rack != nullptr ? rack->GetAutomationSet() : nullptr;
    if (source == nullptr)
        return;

    if (index >= 0)
    {
        if (auto curve = source->GetCurve(index))
            AddAutomationCurve(curve.get());
        return;
    }
    for (int i = source->GetNumCurves(); --i >= 0;)
        if (auto curve = source->GetCurve(i))
            AddAutomationCurve(curve.get());
}

void PatternData::RetargetAutomation(const AutomationCurve::FindByUid& findByUid,
                                     const AutomationCurve::FindByTypeAndIndex& findByTypeAndIndex)
{
    automationSet->ResolveTargets(findByUid, findByTypeAndIndex);
    for (auto* set : drumSoundAutomationSets)
        set->ResolveTargets(findByUid, findByTypeAndIndex);
}

void PatternData::UnlinkAutomation(const AutomationCurve::FindByUid& findByUid)
{
    automationSet->RemoveCurvesWithLostTargets(findByUid);
    for (auto* set : drumSoundAutomationSets)
        set->RemoveCurvesWithLostTargets(findByUid);
}

//==============================================================================
// Colours, note look-ups and lanes.

std::atomic<TrackColourSource*> PatternData::patternPalette { nullptr };

namespace PatternLanesDetail
{
juce::uint32 PaletteEntry(const TrackColourSource& palette, int index)
{
    const int size = palette.GetTrackPaletteSize();
    if (index < 0 || size <= 0)
        return palette.GetDefaultColour();
    return palette.GetTrackPaletteColour(index % size);
}

// The touch layout keeps plug-in windows of their own.
bool IsTouchLayoutActive()
{
    return g_options.use_plugin_windows;
}
} // namespace PatternLanesDetail

void PatternData::SetPatternPaletteSource(TrackColourSource* palette)
{
    patternPalette.store(palette);
}

juce::uint32 PatternData::GetColourFor(bool clipGridShown) const
{
    if (colourSource != nullptr)
        return PatternLanesDetail::PaletteEntry(*colourSource, attachIndex);

    int index = colorIndex;
    bool clipPalette = false;
    if (auto* track = GetOwnerTrack())
    {
        if (index < 0)
            index = track->GetColorIndex();
        clipPalette = clipGridShown && track->GetSong() != nullptr;
    }
    if (clipPalette)
    {
        const auto* clips = ClipSceneListData::GetPaletteSource();
        if (clips == nullptr)
            return GraphTEObject::GetColour();
        const int size = clips->GetClipPaletteSize();
        return (index < 0 || size <= 0) ? clips->GetDefaultClipColour()
                                        : clips->GetClipBackgroundColour(index % size);
    }
    const auto* palette = patternPalette.load();
    if (palette == nullptr)
        return GraphTEObject::GetColour();
    return PatternLanesDetail::PaletteEntry(*palette, index);
}

juce::uint32 PatternData::GetColour() const
{
    return GetColourFor(false);
}

void PatternData::SetColorIndex(int index)
{
    if (index == colorIndex)
        return;
    colorIndex = index;
    MarkChanged();
}

int PatternData::CollectNotesInRange(double from, double to, int* cursors, NoteData** out, int capacity) const
{
    if (cursors == nullptr || out == nullptr)
        return 0;
    int count = 0;
    for (int p = 0; p < SemitoneArray::numSemitones && count < capacity; ++p)
        if (const auto* row = semitones->GetRow(p))
            count += row->CollectInRange(from, to, cursors[p], out + count, capacity - count);
    return count;
}

bool PatternData::HasSelectedNotes() const
{
    const juce::ScopedLock sl(semitones->GetLock());
    for (int p = 0; p < SemitoneArray::numSemitones; ++p)
    {
        const auto* row = semitones->GetRow(p);
        for (int i = 0; i < row->GetCount(); ++i)
            if (row->GetNote(i)->IsSelected())
                return true;
    }
    return false;
}

void PatternData::SelectAllNotes()
{
    semitones->SelectAllInScale(scaleLock.get());
    PostGuiNotice(DT_NOTE, DF_SELECT_ALL);
    PostGuiNotice(DT_NOTE, DF_SELECT);
}

void PatternData::FocusNoteAt(int pitch, int index, bool select)
{
    semitones->SetFocusNoteAt(pitch, index, select);
    if (const auto* note = semitones->GetNoteAt(pitch, index))
        SetPasteMarker(note->GetStart());
}

void PatternData::LassoSelect(double from, double to, int lowPitch, int highPitch)
{
    if (IsNotePattern())
        semitones->SelectInRect(from, to, lowPitch, highPitch, scaleLock.get());
}

void PatternData::RemoveAllNotes()
{
    semitones->Clear();
    MarkChanged();
}

void PatternData::RemoveNotesAtPitch(int pitch)
{
    semitones->ClearSemitone(pitch);
    MarkChanged();
}

void PatternData::DuplicatePitchRow(int pitch)
{
    if (! IsNotePattern())
        return;
    semitones->DuplicateSemitone(pitch);
    MarkChanged();
    NotifyChanged();
}

void PatternData::InsertPitchRow(int pitch)
{
    if (! IsNotePattern())
        return;
    semitones->InsertSemitone(pitch);
    MarkChanged();
}

bool PatternData::IsNoteLaneFunction(int dataFunction)
{
    switch (dataFunction)
    {
        case DF_PAN: case DF_VELOCITY: case DF_FILTER_LOW_CUT: case DF_FILTER_HIGH_CUT:
        case DF_PAN_LOGARITHMIC: case DF_REVERSE: case DF_PITCH_OFFSET: case DF_SUB_DIVIDE:
        case DF_PUSH_PULL: case DF_VELOCITY_JITTER: case DF_PAN_JITTER: case DF_PROBABILITY:
            return true;
        default:
            return false;
    }
}

void PatternData::SetNoteAutomationFunction(int dataFunction)
{
    if (dataFunction != 0 && ! IsNoteLaneFunction(dataFunction))
        return;
    if (dataFunction == noteAutomationFunction)
        return;

    noteAutomationFunction = dataFunction;
    if (dataFunction != 0)
    {
        lastNoteAutomationFunction = dataFunction;
        automationSet->SelectChild(-1, true);
        if (SendGraphQuery(DT_SONG, DF_SHOW_ONSCREEN_MIDI_INPUT).GetBool())
            SendGraphRequest(DT_SONG, DF_SHOW_ONSCREEN_MIDI_INPUT, DataVar::FromBool(false));
        PostGuiNotice(DT_PATTERN_AUTOMATION_CURVE, DF_SELECT);
    }
    PostGuiNotice(DT_PATTERN, DF_SHOW_NOTE_AUTOMATION_EDITOR, DataVar::FromBool(dataFunction != 0),
                  DataVar::FromInt(dataFunction));
    if (! PatternLanesDetail::IsTouchLayoutActive())
        PostGuiNotice(DT_GLOBAL, DF_HIDE_PLUGIN_EDITOR);
}

void PatternData::ResetNoteProperty(NoteData* note, int dataFunction)
{
    if (note == nullptr)
        return;
    switch (dataFunction)
    {
        case DF_PAN:
        case DF_PAN_LOGARITHMIC:   note->SetPan(0.0); break;
        case DF_VELOCITY:          note->SetVelocity(g_options.default_step_sequencer_note_velocity); break;
        case DF_FILTER_LOW_CUT:    note->SetFilterLowCut(0.0); break;
        case DF_FILTER_HIGH_CUT:   note->SetFilterHighCut(1.0); break;
        case DF_REVERSE:           note->SetReverse(false); break;
        case DF_PITCH_OFFSET:      note->SetPitchOffset(0); break;
        case DF_SUB_DIVIDE:        note->SetSubDivision(0); break;
        case DF_PUSH_PULL:
            if (gridSize > 0.0)
                note->Move(std::round(note->GetStart() / gridSize) * gridSize, true);
            break;
        case DF_VELOCITY_JITTER:   note->SetVelocityJitter(0.0); break;
        case DF_PAN_JITTER:        note->SetPanJitter(0.0); break;
        // A note's own default: at probability 0 the reset note would never sound.
        case DF_PROBABILITY:       note->SetProbability(1.0); break;
        default:                   break;
    }
}

void PatternData::ResetNotePropertyAtPitch(int pitch, int dataFunction)
{
    for (int i = 0; i < semitones->GetNoteCountAt(pitch); ++i)
        ResetNoteProperty(semitones->GetNoteAt(pitch, i), dataFunction);
}

AutomationSet* PatternData::FindDrumSoundAutomationSet(const juce::Uuid& drumSoundUid) const
{
    for (auto* set : drumSoundAutomationSets)
        if (set->GetNumCurves() > 0 && set->HasTargetUid(drumSoundUid))
            return set;
    return nullptr;
}

AutomationSet* PatternData::CreateDrumSoundAutomationSet(const juce::Uuid& drumSoundUid, GraphTEObject* drumSound)
{
    AutomationSet::Ptr set = new AutomationSet();
    set->MarkAsDrumSoundSet();
    set->SetTempo(bpm);
    set->SetTargetUid(drumSoundUid);
    drumSoundAutomationSets.add(set);
    if (drumSound != nullptr)
        set->SetParent(drumSound);
    return set.get();
}

void PatternData::RemoveCurvesOfTarget(const GraphTEObject* object)
{
    automationSet->RemoveCurvesOfTarget(object);
    for (auto* set : drumSoundAutomationSets)
        set->RemoveCurvesOfTarget(object);
}

GraphTEObject* PatternData::FindObjectByUid(const juce::String& uidText, bool select)
{
    if (GetParent() == nullptr)
        return nullptr;
    const auto uid = GraphTEObject::ParseUidText(uidText);
    if (uid.isNull())
        return nullptr;
    if (GetUid() == uid)
        return this;
    if (auto* note = semitones->FindByUid(uidText, select))
        return note;
    if (automationSet->GetUid() == uid)
        return automationSet.get();
    for (int i = 0; i < automationSet->GetNumCurves(); ++i)
    {
        auto curve = automationSet->GetCurve(i);
        if (curve != nullptr && curve->GetUid() == uid)
        {
            if (select)
                automationSet->SelectChild(i, true);
            return curve.get();
        }
    }
    return nullptr;
}

void PatternData::SetSwingEnabled(bool on)
{
    swingEnabled = on;
    if (on)
        semitones->ApplySwing(swingPreset, startBeat - loopPlayStart);
    else
        semitones->ApplySwing(nullptr, 0.0);
}

void PatternData::SetSwingPreset(const SwingPreset* preset)
{
    swingPreset = preset;
    if (swingEnabled)
        semitones->ApplySwing(preset, juce::jmax(startBeat - loopPlayStart, 0.0));
}

void PatternData::WriteSwingFromNotes(SwingPreset* preset) const
{
    if (preset == nullptr)
        return;
    if (loop)
        preset->SetLength(GetLoopLengthBeats());
    const double g = gridSize;
    preset->SetGridSize(g);
    if (! (g > 0.0))
        return;
    const auto notes = semitones->GetAllNotes();
    for (int i = 0; i < notes->GetCount(); ++i)
    {
        const double start = notes->GetNote(i)->GetStart();
        const double k = std::round(start / g);
        double o = WrapToRange(start, g);
        if (o > g / 2.0)
            o -= g;
        if (o != 0.0)
            preset->AddBeatIfMissing(k * g, o);
    }
}

void PatternData::SetTapBeatCount(int n)
{
    tapBeatCount = n;
    endBeat = n;
    loopEndBeat = n;
    PostGuiNotice(DT_SONG, DF_TAP_BEAT_RECORD, DataVar::FromInt(n));
}

void PatternData::SetShowCurveEditor(bool on)
{
    if (on == curveEditorShown)
        return;
    curveEditorShown = on;
    if (! on)
        automationSet->DeselectAll();
    PostGuiNotice(DT_PATTERN, DF_SHOW_CURVE_EDITOR, DataVar::FromBool(on));
    if (on && ! PatternLanesDetail::IsTouchLayoutActive())
        PostGuiNotice(DT_GLOBAL, DF_HIDE_PLUGIN_EDITOR);
}

void PatternData::SetShowDrumSoundInspector(bool on)
{
    if (on == drumSoundInspectorShown)
        return;
    drumSoundInspectorShown = on;
    PostGuiNotice(DT_DRUM_SOUND, DF_SHOW_INSPECTOR);
}

void PatternData::SetRenderProgress(float p)
{
    renderProgress = juce::jlimit(0.0f, 1.0f, p);
}

void PatternData::SetAccent(double a)
{
    accent = juce::jlimit(0.0, 1.0, a);
}

NoteData::Ptr PatternData::GetMpeChannelNote(int i) const
{
    const juce::ScopedLock sl(mpeChannelNotesLock);
    return juce::isPositiveAndBelow(i, numMpeChannelSlots) ? mpeChannelNotes[i] : nullptr;
}

NoteData::Ptr PatternData::StartMpeChannelNote(const juce::MidiMessage& message, double beat, int i)
{
    if (! juce::isPositiveAndBelow(i, numMpeChannelSlots))
        return nullptr;
    NoteData::Ptr note = new NoteData();
    note->RecordMpeMessage(message, beat);
    const juce::ScopedLock sl(mpeChannelNotesLock);
    mpeChannelNotes[i] = note;
    return note;
}

void PatternData::ClearMpeChannelNote(int i)
{
    const juce::ScopedLock sl(mpeChannelNotesLock);
    if (juce::isPositiveAndBelow(i, numMpeChannelSlots))
        mpeChannelNotes[i] = nullptr;
}

KeyChangeList* PatternData::CreateKeyChangeList()
{
    keyChanges = MakeKeyChangeList();
    return keyChanges.get();
}

//==============================================================================
// Playback.

namespace PatternPlaybackDetail
{
constexpr double tolerance = 1.0e-4;
constexpr double accentLead = 0.125;
constexpr double minimumSoundingLength = 1.0e-5;
constexpr int mpeTimbreController = 74;
constexpr int pitchWheelCentre = 8192;
constexpr int pitchCount = 128;
} // namespace PatternPlaybackDetail

TrackData* PatternData::GetParentTrack() const
{
    return dynamic_cast<TrackData*>(GetParent());
}

StreamProcessorData* PatternData::GetFirstSignalChainProcessor() const
{
    auto* track = GetParentTrack();
    if (track == nullptr)
        track = GetOwnerTrack();
    auto* rack = track != nullptr ? track->GetRack() : nullptr;
    return rack != nullptr ? rack->GetFirstChainSelectedSlot() : nullptr;
}

void PatternData::SetActive(bool on)
{
    if (active == on)
        return;
    active = on;
    PostGuiNotice(DT_NOTE, DF_ACTIVE);
}

double PatternData::SongToPatternBeat(double songBeat, bool wrapToLoopEnd) const
{
    using namespace PatternPlaybackDetail;

    // 1. Outside the pattern: where it starts playing.
    if (songBeat < startBeat || songBeat > endBeat)
        return loopPlayStart;

    // 2 - 4. Into the pattern's content, wrapped into the loop region once past its start.
    double p = juce::jmax(0.0, songBeat - startBeat + loopPlayStart);
    if (! loop || DefinitelyLess(p, loopStartBeat, tolerance))
        return p;

    p = loopStartBeat + WrapToRange(p - loopStartBeat, GetLoopLengthBeats());

    // 5.
    if (wrapToLoopEnd && ApproximatelyEqual(p, loopStartBeat, tolerance))
        return loopEndBeat;
    return p;
}

void PatternData::RenderBlock(TrackData* track, double songBeat, double lengthBeats, double blockOffset)
{
    using namespace PatternPlaybackDetail;

    // 1.
    if (track != nullptr && GetParent() != track)
        SetParent(track);
    renderPosition = songBeat;

    // 2. A block that reaches the start begins rendering at the start.
    double rangeStart = songBeat;
    double length = lengthBeats;
    if (LessOrNearlyEqual(songBeat, startBeat, tolerance))
    {
        ResetPlayback();
        rangeStart = startBeat;
        length = lengthBeats - (startBeat - songBeat);
        blockOffset += startBeat - songBeat;
    }

    // 3. The range stops at the end (measured from where the range starts, so a pattern that
    // starts and ends inside one block does not render past its end).
    if (songBeat + lengthBeats > endBeat)
        length = endBeat - rangeStart;

    // 4. A block that starts on the loop end (within the tolerance: the wrap keeps a remainder
    // just below the loop length) starts the next pass.
    double g = SongToPatternBeat(rangeStart, false);
    if (loop && ApproximatelyEqual(g, loopEndBeat, tolerance))
        g = loopStartBeat;

    const bool seam = loop && DefinitelyLess(g, loopEndBeat, tolerance)
                      && LessOrNearlyEqual(loopEndBeat, g + length, tolerance);
    if (! seam)
    {
        // 5.
        if (IsActiveForPlayback())
            RenderEvents(g, length, blockOffset);
    }
    else
    {
        // 6. Up to the loop end, the notes still sounding end there, then on from the loop start
        // with nothing sounding.
        const double d = loopEndBeat - g;
        if (IsActiveForPlayback())
            RenderEvents(g, d, blockOffset);
        if (IsNotePattern())
            ReleaseNotesEndingBy(loopEndBeat + blockOffset);

        if (! recording)
        {
            // A remainder within the tolerance is left to the next block, which starts there.
            const double r = length - d;
            if (r > tolerance)
            {
                renderPosition = songBeat + d;
                if (IsActiveForPlayback())
                    RenderEvents(loopStartBeat, r, blockOffset + d);
            }
        }
    }

    // 8. The end inside this block: the sounding notes end with the pattern, at its end's place in
    // the block.
    if (LessOrNearlyEqual(endBeat, songBeat + lengthBeats, tolerance) && ! recordingIntoNewClip)
    {
        FlushNotesAt(playPosition + blockOffset + length);
        StopPlayback();
    }
}

void PatternData::RenderEvents(double patternBeat, double lengthBeats, double blockOffset)
{
    if (! (lengthBeats > 0.0))
        return;

    playing = true;
    startQueued = false;

    if (! (GetLengthBeats() > 0.0))
        return;

    playPosition = patternBeat;

    if (IsNotePattern())
        RenderNotes(patternBeat, lengthBeats, blockOffset);
    else if (IsAudioPattern())
        RenderAudio(patternBeat, lengthBeats, blockOffset);
}

void PatternData::RenderNotes(double a, double b, double c)
{
    using namespace PatternPlaybackDetail;

    if (! IsActiveForPlayback() || c < 0.0 || a < 0.0 || semitones == nullptr)
        return;

    const double g = a + b;
    const double limit = loop ? loopEndBeat : std::numeric_limits<double>::max();

    for (int pitch = 0; pitch < pitchCount; ++pitch)
    {
        auto* row = semitones->GetRow(pitch);
        if (row == nullptr || row->IsEmpty())
            continue;

        const bool accentLane = IsDrumPattern() && pitch == 0;
        const double lead = accentLane ? accentLead : 0.0;
        const int count = row->CollectInRange(a + lead, g + lead, noteCursors[pitch], collectedNotes, maxCollectedNotes);

        for (int i = 0; i < count; ++i)
        {
            auto* note = collectedNotes[i];
            const double m = note->GetPlayStart();
            const double o = note->GetPlayEnd();

            if (note->IsRecording())
                continue;

            if (note->GetSuppressPlayback())
            {
                if (LessOrNearlyEqual(a, o, tolerance) && DefinitelyLess(o, g, tolerance))
                    note->SetSuppressPlayback(false);
                continue;
            }

            if (note->IsMuted())
                continue;

            if (accentLane)
            {
                // The accent boosts the notes that sound while it lasts, from 1/8 beat before it.
                const double accentStart = juce::jmax(0.0, m - accentLead);
                const double accentEnd = juce::jmax(0.0, o - accentLead);
                if (LessOrNearlyEqual(a, accentStart, tolerance) && DefinitelyLess(accentStart, g, tolerance))
                    accentVelocityBoost = juce::roundToInt(note->GetVelocity() * accent * 0.5);
                else if (LessOrNearlyEqual(a, accentEnd, tolerance) && LessOrNearlyEqual(accentEnd, g, tolerance))
                    accentVelocityBoost = 0;
                continue;
            }

            if (! IsNoteSounding(note))
            {
                const double onBeat = juce::jmax(m, a);
                if (DefinitelyLess(note->GetStart(), limit, tolerance) && o - onBeat > minimumSoundingLength)
                {
                    SendNoteOn(note, onBeat + c);
                    if (LessOrNearlyEqual(a, o, tolerance) && DefinitelyLess(o, g, tolerance))
                    {
                        SendNoteOff(note, o + c);
                        ForgetSoundingNote(pitch);
                    }
                }
                continue;
            }

            if (LessOrNearlyEqual(a, o, tolerance) && LessOrNearlyEqual(o, g, tolerance))
            {
                SendNoteOff(note, o + c);
                ForgetSoundingNote(pitch);
                continue;
            }

            // Retriggers at n evenly spaced points inside the note. The range is half-open, so a
            // point on a block boundary retriggers once.
            const int n = note->GetSubDivision();
            for (int j = 1; j <= n; ++j)
            {
                const double t = m + (o - m) * j / (n + 1);
                if (LessOrNearlyEqual(a, t, tolerance) && DefinitelyLess(t, g, tolerance))
                {
                    SendNoteOff(note, t + c);
                    ForgetSoundingNote(pitch);
                    SendNoteOn(note, t + c);
                }
            }
        }
    }
}

void PatternData::SendNoteOn(NoteData* note, double x)
{
    using namespace PatternPlaybackDetail;

    if (note == nullptr)
        return;

    // 1 - 2. Probability: a probability at or below the tolerance never plays.
    int velocity = juce::jlimit(0, 127, note->GetVelocity() + accentVelocityBoost);
    const double probability = note->GetProbability();
    const bool plays = ApproximatelyEqual(probability, 1.0, tolerance)
                       || (probability > tolerance && LessOrNearlyEqual(random.nextDouble(), probability, tolerance));
    if (! plays)
        velocity = 0;

    // 3.
    if (IsDrumPattern() && plays)
        velocity = JitterVelocity(velocity, note->GetVelocityJitter(), random);

    // 4. The accent lane only marks its time.
    const int pitch = juce::jlimit(0, pitchCount - 1, note->GetSemitone());
    if (IsDrumPattern() && pitch == 0)
    {
        RememberSoundingNote(note);
        return;
    }

    // A sounding note of this pitch ends before the new note-on, so that both at the block's
    // start still leave the new note sounding.
    EndSoundingNotesLike(note);

    // 5 - 6.
    auto* track = GetParentTrack();
    auto* rack = track != nullptr ? track->GetRack() : nullptr;
    const auto noteVelocity = (juce::uint8) velocity;
    if (rack != nullptr && rack->IsFirstProcessorMarked())
    {
        int channel = ServerAllocateMidiChannel();
        if (channel < 2)
        {
            channel = nextLocalMpeChannel;
            nextLocalMpeChannel = nextLocalMpeChannel >= 16 ? 2 : nextLocalMpeChannel + 1;
        }
        note->SetMidiChannel(channel);
        SendMidiToTrack(juce::MidiMessage::pitchWheel(channel, pitchWheelCentre), x, note);
        SendMidiToTrack(juce::MidiMessage::noteOn(channel, pitch, noteVelocity), x, note);
        SendMidiToTrack(juce::MidiMessage::controllerEvent(channel, mpeTimbreController, 64), x, note);
    }
    else
    {
        SendMidiToTrack(juce::MidiMessage::noteOn(1, pitch, noteVelocity), x, note);
    }

    // 7.
    RememberSoundingNote(note);
}

void PatternData::SendNoteOff(NoteData* note, double x)
{
    using namespace PatternPlaybackDetail;

    if (note == nullptr || GetParentTrack() == nullptr)
        return;
    if (x < 0.0)
        x = note->GetEnd();

    const int channel = note->IsMpeEnabled() ? note->GetMidiChannel() : 1;
    const int pitch = juce::jlimit(0, pitchCount - 1, note->GetSemitone());
    SendMidiToTrack(juce::MidiMessage::noteOff(channel, pitch, (juce::uint8) 0), x, note);
}

void PatternData::SendMidiToTrack(const juce::MidiMessage& message, double x, const NoteData* note)
{
    auto* track = GetParentTrack();
    if (track == nullptr)
        return;

    // Beats after the start of the range being rendered (play_position), as samples into the
    // block; beats before it (a release at beat 0) are the block's start.
    const double rate = AudioInterfaceProcessor::GetSampleRate();
    const int blockSize = AudioInterfaceProcessor::GetBlockSize();
    const double offset = juce::jmax(0.0, x - playPosition);
    double samples = bpm > 0.0 ? offset * 60.0 / bpm * rate : 0.0;
    samples = juce::jlimit(0.0, (double) juce::jmax(0, blockSize - 1), samples);

    juce::MidiMessage stamped(message);
    stamped.setTimeStamp(AudioInterfaceProcessor::GetLastCallbackTime() + samples * 1000.0 / rate);
    track->SendMidiMessage(stamped, note, true);
}

NoteData::Ptr PatternData::TakeSoundingNote(int index)
{
    const juce::ScopedLock sl(soundingNotesLock);
    if (! juce::isPositiveAndBelow(index, numSoundingNotes))
        return nullptr;

    NoteData::Ptr entry = std::move(soundingNotes[index]);
    for (int i = index; i + 1 < numSoundingNotes; ++i)
        soundingNotes[i] = std::move(soundingNotes[i + 1]);
    soundingNotes[--numSoundingNotes] = nullptr;
    return entry;
}

void PatternData::EndSoundingNotesLike(const NoteData* note)
{
    for (int i = GetNumSoundingNotes() - 1; i >= 0; --i)
    {
        NoteData::Ptr entry;
        {
            const juce::ScopedLock sl(soundingNotesLock);
            if (i < numSoundingNotes
                && (soundingNotes[i]->GetUid() == note->GetUid() || soundingNotes[i]->GetSemitone() == note->GetSemitone()))
                entry = TakeSoundingNote(i);
        }
        if (entry != nullptr)
            SendNoteOff(entry.get(), 0.0);
    }
}

void PatternData::RememberSoundingNote(NoteData* note)
{
    if (note == nullptr)
        return;

    EndSoundingNotesLike(note);

    const juce::ScopedLock sl(soundingNotesLock);
    if (numSoundingNotes < PatternPlaybackDetail::pitchCount)
        soundingNotes[numSoundingNotes++] = note;
}

void PatternData::ForgetSoundingNote(int pitch)
{
    NoteData::Ptr removed;
    const juce::ScopedLock sl(soundingNotesLock);
    for (int i = 0; i < numSoundingNotes; ++i)
    {
        if (soundingNotes[i]->GetSemitone() == pitch)
        {
            removed = TakeSoundingNote(i);
            break;
        }
    }
}

bool PatternData::IsNoteSounding(const NoteData* note) const
{
    if (note == nullptr)
        return false;

    const juce::ScopedLock sl(soundingNotesLock);
    for (int i = 0; i < numSoundingNotes; ++i)
        if (soundingNotes[i]->GetSemitone() == note->GetSemitone())
            return true;
    return false;
}

int PatternData::GetNumSoundingNotes() const
{
    const juce::ScopedLock sl(soundingNotesLock);
    return numSoundingNotes;
}

void PatternData::ReleaseAllNotes(double x)
{
    for (auto entry = TakeSoundingNote(0); entry != nullptr; entry = TakeSoundingNote(0))
        SendNoteOff(entry.get(), x);
}

void PatternData::ReleaseNotesEndingBy(double x)
{
    // Every entry still sounding ends at x: one whose end lies before x missed its own note-off
    // (it was shortened while it sounded) and would otherwise hang.
    if (IsNotePattern())
        ReleaseAllNotes(x);
}

void PatternData::FlushNotesAt(double x)
{
    if (IsNotePattern())
        ReleaseAllNotes(x);
}

void PatternData::ClearSuppressPlayback()
{
    if (semitones != nullptr)
        semitones->ClearSuppressPlayback();
}

void PatternData::ResetPlayback()
{
    ClearSuppressPlayback();
    releaseProgress = 1.0;
    startQueued = true;
    stopQueued = false;
}

double PatternData::StartPlayback(double songBeat, double period)
{
    ResetPlayback();
    if (loop)
        return startBeat;

    if (songBeat != 0.0 && period != 0.0)
        songBeat = songBeat + period - WrapToRange(songBeat, period);
    startBeat = songBeat;
    return startBeat;
}

void PatternData::StopPlayback()
{
    playing = false;
    startQueued = false;
    stopQueued = false;
    playPosition = loopPlayStart;

    ReleaseAllNotes(0.0);
    releaseProgress = 1.0;
}

int PatternData::JitterVelocity(int velocity, double jitter, juce::Random& generator)
{
    if (! (jitter > 0.0))
        return velocity;

    const int l = juce::roundToInt(juce::jmin(jitter, 1.0) * 127.0);
    const int h = l / 2;
    if (h <= 0)
        return velocity;

    int lo = velocity - h, hi = velocity + h;
    if (velocity + h >= 128)
    {
        lo = 127 - l;
        hi = 127;
    }
    else if (velocity < h)
    {
        lo = 0;
        hi = l;
    }
    return lo + generator.nextInt(hi - lo);
}

double PatternData::JitterPan(double pan, double jitter, juce::Random& generator)
{
    if (! (jitter > 0.0))
        return pan;

    const double r = generator.nextDouble() * 2.0 * jitter - jitter;
    pan += r;
    if (pan > 1.0)
        pan = 1.0 - r;
    else if (pan < -1.0)
        pan = -1.0 - r;
    return pan;
}

//==============================================================================
// Audio patterns.

namespace PatternAudioDetail
{
constexpr double tolerance = 1.0e-4;
constexpr double minNameBpm = 55.0;
constexpr double maxNameBpm = 250.0;

bool IsBpmSeparator(juce::juce_wchar c)
{
    return juce::CharacterFunctions::isWhitespace(c) || c == '-' || c == '_';
}

bool IsBpmNumberChar(juce::juce_wchar c)
{
    return juce::CharacterFunctions::isDigit(c) || c == '.';
}

bool IsNameBpm(double value)
{
    return value >= minNameBpm && value <= maxNameBpm;
}
} // namespace PatternAudioDetail

double PatternData::ParseBpmFromFileName(const juce::File& file)
{
    using namespace PatternAudioDetail;
    const auto name = file.getFileNameWithoutExtension();
    const int marker = name.toLowerCase().indexOf("bpm");
    if (marker <= 0)
        return 0.0;

    // The number before the marker, when something other than a number precedes it.
    int i = marker - 1;
    while (i >= 0 && IsBpmSeparator(name[i]))
        --i;
    const int runEnd = i + 1;
    while (i >= 0 && IsBpmNumberChar(name[i]))
        --i;
    if (i >= 0)
    {
        const double value = name.substring(i + 1, runEnd).getDoubleValue();
        if (IsNameBpm(value))
            return value;
    }

    // Else the number after it.
    int k = marker + 3;
    while (k < name.length() && IsBpmSeparator(name[k]))
        ++k;
    int end = k;
    while (end < name.length() && IsBpmNumberChar(name[end]))
        ++end;
    const double value = name.substring(k, end).getDoubleValue();
    return IsNameBpm(value) ? value : 0.0;
}

double PatternData::EstimateBpmFromLength(double lengthBeats, double songBpm, double beatsPerBar)
{
    using namespace PatternAudioDetail;
    const double n = lengthBeats;
    const double bar = beatsPerBar;
    if (! (n > 0.0) || n < 0.5)
        return 0.0;

    double beats = 0.0;
    if (n < 1.5 * bar)
        beats = bar;
    else if (n < 3.0 * bar)
        beats = 2.0 * bar;
    else if (n < 6.0 * bar)
        beats = 4.0 * bar;
    else if (n < 12.0 * bar)
        beats = 8.0 * bar;
    else if (n < 24.0 * bar)
        beats = 16.0 * bar;

    double t = songBpm / n * beats;
    if (t > 0.0 && beats > 0.0)
    {
        while (t >= 180.0 - tolerance)
            t *= 0.5;
        while (t <= 60.0 + tolerance)
            t *= 2.0;
    }
    return juce::jmax(0.0, t);
}

double PatternData::EstimateAudioFileBpm(const juce::File& file, double songBpm, double beatsPerBar) const
{
    const double fromName = ParseBpmFromFileName(file);
    if (fromName > 0.0)
        return fromName;

    auto reader = BaseAudioPlayer::OpenAudioFile(file);
    if (reader == nullptr || reader->sampleRate <= 0.0)
        return 0.0;
    const double seconds = (double) reader->lengthInSamples / reader->sampleRate;
    return EstimateBpmFromLength(seconds * bpm / 60.0, songBpm, beatsPerBar);
}

bool PatternData::LoadAudioFile(const juce::String& path, bool restoring, double gain, double pan, double tempo,
                                bool timestretching, bool preservePitch, double fileBpm, double pitchRatio,
                                double fineOffset, bool reverse, bool extra)
{
    using namespace PatternAudioDetail;

    // 1 - 2.
    if (path.isEmpty())
        return false;
    reverseAudio = reverse;
    SetBpm(tempo);
    if (! juce::File::isAbsolutePath(path) || ! juce::File(path).existsAsFile())
    {
        LogSessionMessage("Audio file not found: " + path, "PatternData::LoadAudioFile()");
        return false;
    }
    const juce::File file(path);

    // 4. Long files (or all, when forced) stream from disk.
    const bool streaming = forceStreamingAudio || BaseAudioPlayer::IsAudioFileLongerThanAMinute(file);
    BaseAudioPlayer::Ptr player;
    if (streaming)
        player = new AudioStreamPlayer(bpm);
    else
        player = new AudioMemoryPlayer(bpm);

    // 5.
    double f = fileBpm;
    if (f == 0.0 && ! restoring)
    {
        if (! streaming && timestretching)
            f = EstimateAudioFileBpm(file, bpm, GetBeatsPerBar());
        else if (streaming)
            f = ParseBpmFromFileName(file);
    }

    // 6.
    player->SetSongTempo(bpm);
    player->SetFileTempo(f > 20.0 ? f : bpm);
    player->SetPitchRatio(pitchRatio);
    player->SetFineTune(fineOffset);
    player->SetPreservePitch(preservePitch);
    player->SetStretchEnabled(timestretching);
    player->SetReverse(reverse, false);

    // 7. A file that gives no audio leaves the previous player in place.
    if (! player->Load(file, bpm, nullptr, nullptr, extra))
    {
        LogSessionMessage("Audio file not readable: " + path, "PatternData::LoadAudioFile()");
        return false;
    }
    player->SetActive(true);
    audioFilePath = path;
    if (audioPlayer == nullptr)
        PrepareAudioScratch();   // nothing renders the pattern yet
    {
        // The audio thread renders under the server lock: the player is swapped inside it, and the
        // old one is let go here, after the lock, never on the audio thread.
        auto previous = audioPlayer;
        if (g_graph_server != nullptr)
        {
            const juce::ScopedLock sl(g_graph_server->GetServerLock());
            audioPlayer = player;
        }
        else
        {
            audioPlayer = player;
        }
        previous = nullptr;
    }
    keptAudioAttributes.clear();

    // 8.
    if (GetName().isEmpty())
        SetName(file.getFileNameWithoutExtension(), false);

    // 9. The file plays at its own speed (no stretching yet), so its length in the pattern's beats
    // is its length at the pattern's tempo.
    const double length = player->GetLengthBeats(bpm, false);
    if (restoring)
    {
        if (std::abs(length - audioFileLengthBeats) >= tolerance)
        {
            audioFileLengthBeats = length;
            SetUpperBound(length);
        }
    }
    else
    {
        audioFileLengthBeats = length;
        SetUpperBound(length);
        SetEnd(length);
        SetLoopEndBeat(length, true);
        if (GetLengthBeats() < length)
            SetLengthBeats(length);
        SetLooping(true);
    }

    // 10 - 11.
    SeekPlayerToLoopPlayStart();
    player->SetGain(gain);
    player->SetPan(pan);
    patternType = audioPattern;
    MarkChanged();
    PostGuiNotice(DT_PATTERN, DF_LOAD);
    return true;
}

double PatternData::GetAudioGain() const
{
    return audioPlayer != nullptr ? audioPlayer->GetGain() : 0.0;
}

void PatternData::SetAudioGain(double gain)
{
    if (audioPlayer == nullptr)
        return;
    audioPlayer->SetGain(gain);
    MarkChanged();
}

double PatternData::GetAudioPan() const
{
    return audioPlayer != nullptr ? audioPlayer->GetPan() : 0.0;
}

void PatternData::SetAudioPan(double pan)
{
    if (audioPlayer != nullptr)
        audioPlayer->SetPan(pan);
}

double PatternData::GetAudioTranspose() const
{
    return audioPlayer != nullptr ? audioPlayer->GetPitchSemitones() : 0.0;
}

void PatternData::SetAudioTranspose(double semitones, bool absolute)
{
    if (audioPlayer != nullptr)
        audioPlayer->SetPitchSemitones(semitones, absolute);
}

double PatternData::GetAudioFineTune() const
{
    return audioPlayer != nullptr ? audioPlayer->GetFineTuneSemitones() : 0.0;
}

void PatternData::SetAudioFineTune(double semitones)
{
    if (audioPlayer != nullptr)
        audioPlayer->SetFineTuneSemitones(semitones);
}

bool PatternData::IsTimestretching() const
{
    return audioPlayer != nullptr && audioPlayer->IsStretchEnabled();
}

double PatternData::GetTimestretchRatio() const
{
    return audioPlayer != nullptr ? audioPlayer->GetStretchRatio() : 1.0;
}

bool PatternData::GetPreservePitch() const
{
    return audioPlayer != nullptr && audioPlayer->IsPreservePitch();
}

void PatternData::SetPreservePitch(bool on)
{
    if (audioPlayer != nullptr && audioPlayer->IsPreservePitch() != on)
        audioPlayer->SetPreservePitch(on);
}

bool PatternData::IsAudioInMemory() const
{
    return audioPlayer != nullptr && audioPlayer->IsInMemory();
}

bool PatternData::IsAudioStreamed() const
{
    return audioPlayer != nullptr && audioPlayer->IsStreaming();
}

double PatternData::GetAudioPitchSum() const
{
    return audioPlayer != nullptr ? audioPlayer->GetTotalPitchRatio() : 0.0;
}

juce::String PatternData::GetAudioFileName() const
{
    if (audioFilePath.isNotEmpty())
        return audioFilePath;
    return audioPlayer != nullptr ? audioPlayer->GetFileName().getFullPathName() : juce::String();
}

juce::File PatternData::GetAudioFile() const
{
    return audioPlayer != nullptr ? audioPlayer->GetFileName() : juce::File();
}

juce::String PatternData::GetAudioFileReference(const juce::File& songFolder,
                                                juce::Array<juce::File>* referencedFiles) const
{
    if (audioPlayer == nullptr)
        return {};
    const auto file = audioPlayer->GetFileName();
    if (songFolder != juce::File() && file.getParentDirectory() == songFolder.getChildFile("Audio Files"))
        return file.getFileName();

    // A file kept elsewhere (the user's own sample folders) keeps its full path.
    if (referencedFiles != nullptr && songFolder != juce::File())
        referencedFiles->addIfNotAlreadyThere(file);
    return file.getFullPathName();
}

double PatternData::GetFileTempo() const
{
    return audioPlayer != nullptr ? audioPlayer->GetFileTempo() : bpm;
}

double PatternData::GetAudioLengthBeats(bool stretched) const
{
    return IsAudioPattern() && audioPlayer != nullptr ? audioPlayer->GetLengthBeats(bpm, stretched) : 0.0;
}

int PatternData::BeatsToPlayerSamples(double beats) const
{
    if (! IsAudioPattern() || audioPlayer == nullptr)
        return 0;
    const double rate = BaseAudioPlayer::GetEngineSampleRate();
    return BeatsToSamples(beats, bpm, rate, rate);
}

void PatternData::SeekPlayer(double beats)
{
    if (IsAudioPattern() && audioPlayer != nullptr)
        audioPlayer->SetPosition(BeatsToPlayerSamples(beats));
}

void PatternData::SetDetectedBeats(const juce::Array<std::pair<int, float>>& beats)
{
    const juce::SpinLock::ScopedLockType sl(detectedBeatsLock);
    detectedBeats = beats;
}

int PatternData::GetDetectedBeatCount() const
{
    const juce::SpinLock::ScopedLockType sl(detectedBeatsLock);
    return detectedBeats.size();
}

double PatternData::GetDetectedBeatPosition(int index) const
{
    const juce::SpinLock::ScopedLockType sl(detectedBeatsLock);
    if (! juce::isPositiveAndBelow(index, detectedBeats.size()))
        return 0.0;
    const double rate = BaseAudioPlayer::GetEngineSampleRate();
    return SampleCountToBeats(detectedBeats.getReference(index).first, bpm, rate, rate);
}

float PatternData::GetDetectedBeatStrength(int index) const
{
    const juce::SpinLock::ScopedLockType sl(detectedBeatsLock);
    if (! juce::isPositiveAndBelow(index, detectedBeats.size()))
        return 0.0f;
    return detectedBeats.getReference(index).second;
}

void PatternData::SetFadeInLength(double x)
{
    const double length = GetLengthBeats();
    const double sustain = timelineEnvelope->GetSustainPoint().position;
    timelineEnvelope->SetStartPoint(0.0, 1.0);
    timelineEnvelope->SetAttackPoint(juce::jlimit(0.0, juce::jmax(0.0, length + sustain), x), 1.0);
    MarkChanged();
}

void PatternData::SetFadeOutLength(double x)
{
    const double length = GetLengthBeats();
    const double attack = timelineEnvelope->GetAttackPoint().position;
    const double y = x > 0.0 ? juce::jlimit(0.0, juce::jmax(0.0, length - attack), x) : 0.0;
    timelineEnvelope->SetSustainPoint(-y, 1.0);
    timelineEnvelope->SetReleasePoint(0.0, 1.0);
    MarkChanged();
}

void PatternData::ApplyAudioFade(juce::AudioBuffer<float>& target, double blockBeat, double blockOffsetBeats,
                                 double blockLength, double fadeStart, double fadeLength, bool fadeIn) const
{
    if (! (fadeLength > 0.0))
        return;
    const double rate = BaseAudioPlayer::GetEngineSampleRate();
    const int start = BeatsToSamples(blockOffsetBeats, bpm, rate, rate);
    const int count = juce::jmin(BeatsToSamples(blockLength, bpm, rate, rate), target.getNumSamples() - start);
    const double beatsPerSample = SamplesToBeats(1.0, bpm, rate, rate);
    for (int i = 0; i < count; ++i)
    {
        const double beat = blockBeat + i * beatsPerSample;
        if (beat < fadeStart || beat >= fadeStart + fadeLength)
            continue;
        const double ramp = (beat - fadeStart) / fadeLength;
        const auto level = (float) (fadeIn ? ramp : 1.0 - ramp);
        for (int channel = 0; channel < target.getNumChannels(); ++channel)
            target.setSample(channel, start + i, target.getSample(channel, start + i) * level);
    }
}

void PatternData::RenderAudio(double patternBeat, double lengthBeats, double blockOffset)
{
    if (audioTarget != nullptr)
        RenderAudioInto(*audioTarget, patternBeat, lengthBeats, blockOffset);
}

void PatternData::RenderAudioInto(juce::AudioBuffer<float>& target, double a, double b, double c)
{
    using namespace PatternAudioDetail;
    constexpr double d = audioDeclickBeats;

    // 1.
    auto* player = audioPlayer.get();
    if (player == nullptr || recordingIntoNewClip || recording)
        return;

    // 3.
    const double rate = BaseAudioPlayer::GetEngineSampleRate();
    const int start = BeatsToSamples(c, bpm, rate, rate);
    const int count = BeatsToSamples(b, bpm, rate, rate);
    if (count < 1 || start < 0 || target.getNumSamples() < start + count)
        return;

    // 4. The player writes its block; the pattern's own buffer takes it, so that what other
    // patterns put into the same block stays. Everything below shapes that buffer, which is then
    // added into the target.
    auto& own = audioScratch;
    const int channels = target.getNumChannels();
    if (channels < 1 || own.getNumChannels() < channels || own.getNumSamples() < start + count)
        return;
    const juce::AudioSourceChannelInfo range(&own, start, count);
    for (int channel = 0; channel < channels; ++channel)
        own.clear(channel, start, count);
    player->Render(range, a);

    // 5. The loop seam: a fade-out before the loop end and a fade-in after the wrap, each as long
    // as the signal at the seam is loud.
    const double g = a + b;
    if (player->IsInMemory() && loop)
    {
        if (loopEndBeat <= g + d + tolerance && a < loopEndBeat)
        {
            double length = seamFadeLength;
            if (! seamPending)
            {
                const int last = BeatsToPlayerSamples(loopEndBeat) - 1;
                float level = std::abs(player->GetSample(0, last));
                if (player->GetNumChannels() > 1)
                    level = juce::jmax(level, std::abs(player->GetSample(1, last)));
                length = std::sqrt((double) level) * d;
                seamFadeLength = length;
            }
            ApplyAudioFade(own, a, c, b, loopEndBeat - length, length, false);
            seamPending = true;
        }
        else if (seamPending)
        {
            if (loopStartBeat <= g && a < loopStartBeat + d)
            {
                double length = wrapFadeLength;
                if (std::abs(a - loopStartBeat) < tolerance)
                {
                    length = std::sqrt((double) std::abs(own.getSample(0, start))) * d;
                    wrapFadeLength = length;
                }
                ApplyAudioFade(own, a, c, b, loopStartBeat, length, true);
            }
            else
            {
                seamPending = false;
                seamFadeLength = -1.0;
            }
        }
    }

    // 9. The pattern envelope over the file's length.
    const double fileLength = audioFileLengthBeats;
    const bool shaped = patternEnvelope->GetStartPoint().position > 0.0
                        || patternEnvelope->GetReleasePoint().position < fileLength;
    patternEnvelope->SetDeclickLength(shaped ? d : 0.0);
    patternEnvelope->ApplyToBuffer(own, a, c, b, bpm, fileLength);

    for (int channel = 0; channel < channels; ++channel)
        target.addFrom(channel, start, own, channel, start, count);
}

//==============================================================================
// Pattern jobs and files.

namespace PatternJobsDetail
{
// A pattern file larger than this is not read: real ones are far smaller.
constexpr juce::int64 maxPatternFileBytes = 64 * 1024 * 1024;
constexpr int midiTicksPerQuarterNote = 960;
constexpr int midiWriteBufferBytes = 16384;
constexpr int pasteProgressThreshold = 512;
constexpr double startTolerance = 1.0e-4;
constexpr double rowNoteGap = 0.00001;

juce::CriticalSection& WritableFoldersLock()
{
    static juce::CriticalSection lock;
    return lock;
}

juce::Array<juce::File>& WritableFolders()
{
    static juce::Array<juce::File> folders;
    return folders;
}

bool HasMidiFileExtension(const juce::File& file)
{
    return file.hasFileExtension(".mid;.midi");
}

// The checks every write of a pattern job makes; logs the refusal.
bool CanWriteTarget(const juce::File& file, bool extensionOk, const char* caller)
{
    if (file == juce::File() || ! extensionOk)
    {
        LogSessionMessage("refused to write a file of this name: " + file.getFullPathName(), caller);
        return false;
    }
    if (! PatternData::IsInWritableFolder(file))
    {
        LogSessionMessage("refused to write outside the song and library folders: " + file.getFullPathName(), caller);
        return false;
    }
    return true;
}
} // namespace PatternJobsDetail

const char* const PatternData::patternFileExtension = ".pattern";
const char* const PatternData::drumPatternFileExtension = ".drumpattern";

bool PatternData::HasPatternFileExtension(const juce::File& file)
{
    // Case-sensitive on purpose: the lists show only files of these exact extensions.
    const auto extension = file.getFileExtension();
    return extension == patternFileExtension || extension == drumPatternFileExtension;
}

void PatternData::SetWritableFolders(const juce::Array<juce::File>& folders)
{
    const juce::ScopedLock sl(PatternJobsDetail::WritableFoldersLock());
    PatternJobsDetail::WritableFolders() = folders;
}

bool PatternData::IsInWritableFolder(const juce::File& file)
{
    // juce::File resolves "." and ".." when it is made, so a name cannot climb out of a folder.
    const juce::ScopedLock sl(PatternJobsDetail::WritableFoldersLock());
    for (const auto& folder : PatternJobsDetail::WritableFolders())
        if (folder != juce::File() && file.isAChildOf(folder))
            return true;
    return false;
}

void PatternData::QueuePatternJob(int kind, const juce::String& progressText, const char* caller)
{
    auto* pool = g_worker_thread_pool;
    if (pool == nullptr)
    {
        pendingJob.store(noJob);
        LogSessionMessage("no worker pool: the pattern job does not run", caller);
        return;
    }
    pool->RunJob(this, progressText, false, false);
}

juce::ThreadPoolJob::JobStatus PatternData::runJob()
{
    // The arguments are taken under the lock: a new schedule may store others meanwhile.
    int kind = noJob;
    NoteArray::Ptr notes;
    double position = 0.0;
    int pitch = -1;
    juce::File midiFile, patternFile;
    juce::String audioFile;
    double audioGain = 1.0, audioPan = 0.0, songTempo = 0.0, fileTempo = 0.0, pitchRatio = 1.0, finePitch = 0.0;
    bool stretch = true, keepPitch = true, reverse = false;
    {
        const juce::ScopedLock sl(jobLock);
        kind = pendingJob.load();
        audioFile = loadFilePath;
        audioGain = loadGain;
        audioPan = loadPan;
        songTempo = loadBpm;
        fileTempo = loadFileTempo;
        stretch = loadTimestretching;
        keepPitch = loadPreservePitch;
        pitchRatio = loadPitchRatio;
        finePitch = loadFinePitchOffset;
        reverse = kind == reverseAudioJob ? reverseJobFlag : loadReverse;
        notes = pasteNotes;
        position = pastePosition;
        pitch = pastePitch;
        midiFile = GetMidiFilePath();
        patternFile = GetPatternFilePath();
    }

    switch (kind)
    {
        case pasteNotesJob:
            if (notes != nullptr)
                PasteNotes(*notes, position, pitch);
            {
                const juce::ScopedLock sl(jobLock);
                if (pasteNotes == notes)
                    pasteNotes = nullptr;
            }
            break;
        case loadAudioFileJob:
            LoadAudioFile(audioFile, false, audioGain, audioPan, songTempo, stretch, keepPitch, fileTempo,
                          pitchRatio, finePitch, reverse, false);
            break;
        case exportMidiFileJob:     WriteMidiFile(midiFile); break;
        case savePatternFileJob:    SavePatternFile(patternFile); break;
        case loadPatternFileJob:    LoadPatternFile(patternFile); break;
        case auditionJob:           AuditionPatternFile(patternFile); break;
        case reverseAudioJob:       ApplyReverseAudio(reverse); break;
        // Importing MIDI files is run by the MIDI-import code itself until it hands it to this job.
        default:                    break;
    }

    pendingJob.compare_exchange_strong(kind, noJob);
    return jobHasFinished;
}

//==============================================================================
void PatternData::PasteNotesAsync(const NoteArray& notes, double position, int pitch)
{
    {
        const juce::ScopedLock sl(jobLock);
        pendingJob.store(pasteNotesJob);
        NoteArray::Ptr copy = new NoteArray();
        copy->AddCopiesOf(notes);
        pasteNotes = copy;
        pastePosition = position;
        pastePitch = pitch;
    }
    QueuePatternJob(pasteNotesJob,
                    notes.GetCount() > PatternJobsDetail::pasteProgressThreshold ? juce::String("Pasting") : juce::String(),
                    "PatternData::PasteNotesAsync()");
}

void PatternData::PasteNotes(const NoteArray& notes, double position, int pitch)
{
    DeselectAllNotes();
    if (notes.IsEmpty())
        return;

    // The reference note: the earliest start, and among the notes there the highest pitch of a
    // drum pattern or the lowest of any other.
    double earliest = std::numeric_limits<double>::max();
    for (int i = 0; i < notes.GetCount(); ++i)
        if (const auto* n = notes.GetNote(i))
            earliest = juce::jmin(earliest, n->GetStart());

    int reference = -1;
    for (int i = 0; i < notes.GetCount(); ++i)
    {
        const auto* n = notes.GetNote(i);
        if (n == nullptr || std::abs(n->GetStart() - earliest) >= PatternJobsDetail::startTolerance)
            continue;
        const int p = n->GetSemitone();
        if (reference < 0 || (IsDrumPattern() ? p > reference : p < reference))
            reference = p;
    }

    for (int i = 0; i < notes.GetCount(); ++i)
    {
        const auto* n = notes.GetNote(i);
        if (n == nullptr)
            continue;
        NoteData::Ptr copy = new NoteData(*n);
        copy->Move(n->GetStart() - earliest + position, true);
        if (pitch >= 0)
            copy->SetSemitone(n->GetSemitone() + pitch - reference);
        AddNote(copy.get());
    }

    TrimAdjacentOverlaps();
    PostGuiNotice(DT_NOTE, DF_PASTE);
}

//==============================================================================
void PatternData::LoadAudioFileAsync(const juce::String& fileName, double songTempo, double fileTempo,
                                     const juce::File& songFolder)
{
    if (! IsAudioPattern() || fileName.isEmpty())
        return;

    {
        const juce::ScopedLock sl(jobLock);
        pendingJob.store(loadAudioFileJob);
        const auto file = ResolveAudioFilePath(fileName, songFolder, {});
        audioFilePath = file.getFullPathName();
        loadFilePath = audioFilePath;
        loadGain = 1.0;
        loadPan = 0.0;
        loadTimestretching = true;
        loadPreservePitch = true;
        loadPitchRatio = 1.0;
        loadFinePitchOffset = 0.0;
        loadReverse = false;
        loadBpm = songTempo;
        loadFileTempo = fileTempo;
    }
    QueuePatternJob(loadAudioFileJob, {}, "PatternData::LoadAudioFileAsync()");
}

//==============================================================================
void PatternData::ExportMidiFileAsync(const juce::File& file)
{
    {
        const juce::ScopedLock sl(jobLock);
        pendingJob.store(exportMidiFileJob);
        midiFilePath = file.getFullPathName();
    }
    QueuePatternJob(exportMidiFileJob, "Exporting MIDI", "PatternData::ExportMidiFileAsync()");
}

juce::File PatternData::GetMidiFilePath() const
{
    return midiFilePath.isEmpty() ? juce::File() : juce::File(midiFilePath);
}

void PatternData::FillMidiSequence(juce::MidiMessageSequence& sequence, double ticksPerQuarterNote,
                                   double tickOffset) const
{
    semitones->AddToMidiSequence(sequence, ticksPerQuarterNote, tickOffset);
}

bool PatternData::WriteMidiFile(const juce::File& file)
{
    using namespace PatternJobsDetail;
    const char* caller = "PatternData::WriteMidiFile()";
    if (! CanWriteTarget(file, HasMidiFileExtension(file), caller))
        return false;

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote(midiTicksPerQuarterNote);
    juce::MidiMessageSequence sequence;
    FillMidiSequence(sequence, midiTicksPerQuarterNote, 0.0);
    midi.addTrack(sequence);

    // Written beside the target and moved over it, so a failed write leaves the old file whole.
    file.getParentDirectory().createDirectory();
    juce::TemporaryFile temporary(file);
    bool written = false;
    {
        juce::FileOutputStream out(temporary.getFile(), midiWriteBufferBytes);
        written = out.openedOk() && midi.writeTo(out);
        out.flush();
        written = written && out.getStatus().wasOk();
    }
    if (! written || ! temporary.overwriteTargetFileWithTemporary())
    {
        LogSessionMessage("the MIDI file could not be written: " + file.getFullPathName(), caller);
        return false;
    }
    return true;
}

//==============================================================================
void PatternData::SavePatternFileAsync(const juce::File& file)
{
    {
        const juce::ScopedLock sl(jobLock);
        pendingJob.store(savePatternFileJob);
        patternFilePath = file.getFullPathName();
    }
    QueuePatternJob(savePatternFileJob, {}, "PatternData::SavePatternFileAsync()");
}

bool PatternData::SavePatternFile(const juce::File& file)
{
    const char* caller = "PatternData::SavePatternFile()";
    if (! PatternJobsDetail::CanWriteTarget(file, HasPatternFileExtension(file), caller))
        return false;

    const auto element = CreatePatternXml();
    file.getParentDirectory().createDirectory();
    if (element == nullptr || ! element->writeTo(file))
    {
        LogSessionMessage("the pattern file could not be written: " + file.getFullPathName(), caller);
        return false;
    }

    SetName(file.getFileNameWithoutExtension(), false);
    SendGraphRequest(IsDrumPattern() ? DT_DRUM_PATTERN : DT_MIDI_PATTERN, DF_REFRESH);
    PostGuiNotice(DT_PATTERN, DF_SAVE);
    return true;
}

//==============================================================================
void PatternData::LoadPatternFileAsync(const juce::File& file)
{
    {
        const juce::ScopedLock sl(jobLock);
        pendingJob.store(loadPatternFileJob);
        patternFilePath = file.getFullPathName();
        // The auditioned file stays: the pattern's state from before the audition is dropped.
        auditionBackup = nullptr;
    }
    QueuePatternJob(loadPatternFileJob, {}, "PatternData::LoadPatternFileAsync()");
}

void PatternData::AuditionPatternFileAsync(const juce::File& file)
{
    {
        const juce::ScopedLock sl(jobLock);
        pendingJob.store(auditionJob);
        patternFilePath = file.getFullPathName();
    }
    QueuePatternJob(auditionJob, {}, "PatternData::AuditionPatternFileAsync()");
}

juce::File PatternData::GetPatternFilePath() const
{
    return patternFilePath.isEmpty() ? juce::File() : juce::File(patternFilePath);
}

std::unique_ptr<juce::XmlElement> PatternData::ReadPatternFileRoot(const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > PatternJobsDetail::maxPatternFileBytes)
        return nullptr;

    const auto text = ReadXmlFileText(file);
    auto root = XmlTextParser::Parse(text);
    if (root == nullptr || ! (root->hasTagName("pattern") || root->hasTagName("clip_pattern")))
        return nullptr;

    // A cut-off file is not well-formed: the parser refuses it whole rather than handing over a
    // half (or empty) pattern to load over the user's notes.
    return root;
}

bool PatternData::LoadPatternFile(const juce::File& file)
{
    if (! HasPatternFileExtension(file))
        return false;

    const auto root = ReadPatternFileRoot(file);
    if (root == nullptr)
        return false;

    PatternData::Ptr loaded = new PatternData(patternType);
    loaded->ReadPatternXml(root.get(), {}, 0.0);

    const double keptStart = startBeat, keptEnd = endBeat;
    const int keptTrack = trackIndex, keptColour = colorIndex;
    AudioEnvelopeData keptEnvelope;
    keptEnvelope.CopyFrom(timelineEnvelope.get());

    CopyPatternFrom(loaded.get(), true);
    loaded = nullptr;

    timelineEnvelope->CopyFrom(&keptEnvelope);
    startBeat = keptStart;
    endBeat = keptEnd;
    colorIndex = keptColour;
    trackIndex = keptTrack;

    FinishPatternFileLoad(file);
    return true;
}

void PatternData::FinishPatternFileLoad(const juce::File& file)
{
    SetName(file.getFileNameWithoutExtension(), false);
    // A drum pattern's sampler takes the loaded notes once drum samplers are built.
    MarkChanged();
    if (! shouldExit())
    {
        PostGuiNotice(DT_PATTERN, DF_LOAD);
        PostGuiNotice(DT_DRUM_PATTERN, DF_LOAD);
    }
}

void PatternData::AuditionPatternFile(const juce::File& file)
{
    {
        const juce::ScopedLock sl(jobLock);
        if (auditionBackup == nullptr)
        {
            // Of the pattern's own kind, so that ending the audition copies like into like.
            PatternData::Ptr backup = new PatternData(patternType);
            backup->CopyPatternFrom(this, true);
            auditionBackup = backup;
        }
    }
    LoadPatternFile(file);
}

void PatternData::EndAudition()
{
    PatternData::Ptr backup;
    {
        const juce::ScopedLock sl(jobLock);
        backup = auditionBackup;
        auditionBackup = nullptr;
    }
    if (backup == nullptr)
        return;

    CopyPatternFrom(backup.get(), true);
    PostGuiNotice(DT_PATTERN, DF_LOAD);
}

bool PatternData::IsAuditioning() const
{
    const juce::ScopedLock sl(jobLock);
    return auditionBackup != nullptr;
}

//==============================================================================
double PatternData::GetDuplicateShift(double a, double b, int numerator, int denominator)
{
    const double span = b - a;
    if (! (span > 0.0))
        return 0.0;
    if (span < 1.0)
        return std::ceil(b) - std::floor(a);

    double c = denominator > 0 ? 4.0 / denominator * numerator : 0.0;
    if (! (c > 0.0))
        return span;
    while (c <= span)
    {
        c *= 2.0;
        if (! std::isfinite(c))
            return span;
    }
    return (std::ceil(b / c) - std::floor(a / c)) * c;
}

void PatternData::DuplicateSelectedNotes()
{
    if (! IsNotePattern())
        return;

    const auto selected = semitones->GetSelectedNotes();
    if (selected == nullptr || selected->IsEmpty())
        return;

    double a = std::numeric_limits<double>::max(), b = 0.0;
    for (int i = 0; i < selected->GetCount(); ++i)
    {
        const auto* n = selected->GetNote(i);
        a = juce::jmin(a, n->GetStart());
        b = juce::jmax(b, n->GetEnd());
    }
    const double shift = GetDuplicateShift(a, b, timeSignatureNumerator, timeSignatureDenominator);
    if (! (b - a > 0.0))
        return;

    DeselectAllNotes();
    for (int i = 0; i < selected->GetCount(); ++i)
    {
        NoteData::Ptr copy = new NoteData(*selected->GetNote(i));
        copy->Move(shift, false);
        AddNote(copy.get());
    }

    NotifyChanged();
    MarkChanged();
    PostGuiNotice(DT_NOTE, DF_ADD);
}

void PatternData::RepeatLoopNotesUntil(double beat)
{
    if (IsNotePattern())
    {
        const double length = loopEndBeat - loopStartBeat;
        if (length > 0.0)
        {
            int runs = 0;
            for (double t = loopEndBeat; t < beat; t += length)
            {
                if (++runs > maxRepeatedNoteRuns)
                {
                    LogSessionMessage("too many loop copies asked for; stopped at " + juce::String(t),
                                      "PatternData::RepeatLoopNotesUntil()");
                    break;
                }
                semitones->CopyRange(loopStartBeat, loopEndBeat, t);
            }
            NotifyChanged();
        }
    }
    MarkChanged();
}

void PatternData::FillPitchRow(int pitch, double from, double step)
{
    // A negative pitch would clear every row.
    if (! juce::isPositiveAndBelow(pitch, 128))
        return;

    const double end = loop ? loopEndBeat : GetEnd();
    if (step > 0.0 && from < end && ((end - from) / step > maxRepeatedNoteRuns || from + step <= from))
    {
        LogSessionMessage("refused to fill a row with more than " + juce::String(maxRepeatedNoteRuns) + " notes",
                          "PatternData::FillPitchRow()");
        return;
    }

    semitones->ClearRange(pitch, from, end);

    const double cell = ShowsStepSequencer() ? 1.0 / juce::jmax(1, timeSignatureDenominator) : gridSize;
    const double length = juce::jmin(cell, step) - PatternJobsDetail::rowNoteGap;
    if (from < end && step > 0.0)
    {
        const int velocity = IsDrumPattern() ? juce::jlimit(1, 127, g_options.default_step_sequencer_note_velocity) : 127;
        semitones->FillRepeated(pitch, from, end, velocity, length, step);
    }

    NotifyChanged();
    MarkChanged();
}

void PatternData::RemoveNotesInRange(int pitch, double from, double to)
{
    semitones->ClearRange(pitch, from, to);
    MarkChanged();
}

void PatternData::SetFileTempo(double x)
{
    using namespace PatternAudioDetail;
    if (audioPlayer == nullptr)
        return;

    // 1 - 2.
    const double oldLength = audioPlayer->GetLengthBeats(audioPlayer->GetFileTempo(), false);
    audioPlayer->SetFileTempo(x);
    if (std::abs(audioPlayer->GetFileTempo() - x) >= tolerance)
        return;

    // 3.
    const double length = audioPlayer->GetLengthBeats(x, false);
    SetUpperBound(length);
    if (oldLength > 0.0)
    {
        const double f = length / oldLength;
        loopPlayStart *= f;
        loopStartBeat *= f;
        loopEndBeat *= f;
    }
    SetEnd(length);
    MarkChanged();
    PostGuiNotice(DT_PATTERN, DF_VIEWPORT_UPPER_BOUND);
}

void PatternData::SetPlayBackRatio(double ratio)
{
    if (audioPlayer == nullptr)
        return;
    playBackRatio = juce::jlimit(0.25, 4.0, ratio);
    if (originalFileBpm == 0.0)
        originalFileBpm = audioPlayer->GetFileTempo();
    SetFileTempo(originalFileBpm / playBackRatio);
}

//==============================================================================
// Audio patterns: timestretching, reverse and the render buffer.

void PatternData::SetTimestretching(bool on)
{
    auto* player = audioPlayer.get();
    if (player == nullptr || player->IsStretchEnabled() == on)
        return;
    const double ratio = player->GetStretchRatio();
    if (ratio > 0.0)
        ScaleTime(on ? ratio : 1.0 / ratio);   // marks the pattern changed
    player->SetStretchEnabled(on);
}

void PatternData::SetTimestretchingIfAudio(bool on)
{
    if (IsAudioPattern())
        SetTimestretching(on);
}

void PatternData::SetReverseAudioAsync(bool on)
{
    if (! IsAudioPattern() || audioPlayer == nullptr || on == reverseAudio)
        return;
    if (g_worker_thread_pool == nullptr)
    {
        LogSessionMessage("no worker pool: the audio is not reversed", "PatternData::SetReverseAudioAsync()");
        return;
    }
    {
        const juce::ScopedLock sl(jobLock);
        reverseAudio = on;
        reverseJobFlag = on;
        pendingJob.store(reverseAudioJob);
    }
    QueuePatternJob(reverseAudioJob, {}, "PatternData::SetReverseAudioAsync()");
}

void PatternData::ApplyReverseAudio(bool on)
{
    reverseAudio = on;
    BaseAudioPlayer::Ptr player = audioPlayer;
    if (player == nullptr)
        return;
    const auto file = player->GetFileName();
    if (! LoadAudioFile(file.getFullPathName(), false, player->GetGain(), player->GetPan(), player->GetSongTempo(),
                        player->IsStretchEnabled(), player->IsPreservePitch(), player->GetFileTempo(),
                        player->GetPitchRatio(), player->GetFineTune(), on, false))
    {
        // The audio that stays plays as it did: the flag written with the song must say so.
        reverseAudio = audioPlayer != nullptr && audioPlayer->IsReversed();
    }
}

void PatternData::SetAudioTarget(juce::AudioBuffer<float>* buffer)
{
    audioTarget = buffer;
    if (IsAudioPattern())
        PrepareAudioScratch();
}

void PatternData::PrepareAudioScratch()
{
    if (audioTarget == nullptr)
        return;
    const int channels = audioTarget->getNumChannels();
    const int samples = audioTarget->getNumSamples();
    if (audioScratch.getNumChannels() < channels || audioScratch.getNumSamples() < samples)
        audioScratch.setSize(juce::jmax(channels, audioScratch.getNumChannels()),
                             juce::jmax(samples, audioScratch.getNumSamples()), false, true, true);
}
