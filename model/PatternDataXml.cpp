#include "audio/BaseAudioPlayer.h"
#include "core/Options.h"
#include "core/SessionLogger.h"
#include "core/XmlHelpers.h"
#include "model/AudioEnvelopeData.h"
#include "model/KeyChangeList.h"
#include "model/PatternData.h"
#include "model/PatternDataDetail.h"
#include "model/ScaleLockData.h"
#include "model/TrackData.h"
#include "server/RequestVocabulary.h"
#include "server/ServerServices.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace PatternDataDetail
{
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
} // namespace PatternDataDetail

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
