#include "core/AppGlobals.h"
#include "core/Options.h"
#include "core/SessionLogger.h"
#include "core/WorkerThreadPool.h"
#include "core/XmlHelpers.h"
#include "hosting/StreamProcessorData.h"
#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/TrackData.h"

#include <cmath>
#include <limits>
#include <cstdlib>

//==============================================================================
// The track's element in a song file.
//==============================================================================
namespace TrackXmlDetail
{
// Every attribute the track's element knows; anything else is kept as read.
const char* const knownAttributes[] = {
    "version", "build_number", "name", "name_set_by_user", "description", "color", "uid", "selected",
    "selected_child", "type", "color_index", "is_sub_track_master", "sub_track_master_track_uid",
    "show_sub_tracks", "track_icon_index", "arm_record", "mute", "solo", "mute_by_solo", "monitor",
    "monitor_by_arm", "transpose", "input_channel_flags", "output_channel", "input_device_slot",
    "output_device_slot", "output_rack_uid", "output_track_uid", "audio_input_channel_left",
    "audio_input_channel_right", "onscreen_midi_input_type", "onscreen_midi_start_semitone",
    "onscreen_keys_pitch_bend_on_drag", "onscreen_midi_end_semitone", "onscreen_note_pad_count",
    "onscreen_drum_pad_count", "onscreen_note_pad_columns", "onscreen_drum_pad_columns",
    "onscreen_midi_scale_lock", "onscreen_midi_grid_invert", "pattern_pre_midi_effects",
    "track_tuner_active", "visualizer_array_file", "frozen", "input_channel", "output_rack_name",
    "integrated_device"
};

bool IsKnownAttribute(const juce::Identifier& name)
{
    for (auto* known : knownAttributes)
        if (name.toString() == known)
            return true;
    return false;
}

// The attribute as a whole decimal integer (surrounding blanks allowed); the fallback when it is
// missing, malformed or outside the int range.
int ReadInt(const juce::XmlElement& element, const char* name, int fallback)
{
    if (! element.hasAttribute(name))
        return fallback;

    const auto text = element.getStringAttribute(name).trim();
    const auto digits = text.startsWithChar('-') || text.startsWithChar('+') ? text.substring(1) : text;

    if (digits.isEmpty() || digits.length() > 10 || ! digits.containsOnly("0123456789"))
        return fallback;

    const auto value = text.getLargeIntValue();
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return fallback;

    return (int) value;
}

// A flag: an integer compared with 0.
bool ReadFlag(const juce::XmlElement& element, const char* name, bool fallback)
{
    return ReadInt(element, name, fallback ? 1 : 0) > 0;
}

// The attribute as a finite decimal number; the fallback when missing or malformed.
double ReadDouble(const juce::XmlElement& element, const char* name, double fallback)
{
    if (! element.hasAttribute(name))
        return fallback;

    const auto text = element.getStringAttribute(name).trim();
    if (text.isEmpty() || ! text.containsOnly("0123456789+-.eE"))
        return fallback;

    const auto utf8 = text.toStdString();
    char* end = nullptr;
    const double value = std::strtod(utf8.c_str(), &end);

    if (end == nullptr || *end != '\0' || ! std::isfinite(value))
        return fallback;

    return value;
}

// The last path component of a stored file name ("/" and "\" both separate); empty for a name
// that is empty or names a folder ("." or "..").
juce::String FileNameOnly(const juce::String& stored)
{
    const auto name = stored.fromLastOccurrenceOf("/", false, false)
                            .fromLastOccurrenceOf("\\", false, false)
                            .trim();

    if (name == "." || name == "..")
        return {};

    return name;
}

// The name with the characters a track name may not hold removed.
juce::String CleanTrackName(const juce::String& name)
{
    return name.removeCharacters("\"#@,;:<>*^|?\\/");
}

std::atomic<bool> visualizerFoldersSet { false };
juce::CriticalSection visualizerFoldersLock;
juce::File firstVisualizerFolder;
juce::File secondVisualizerFolder;

void GetVisualizerFolders(juce::File& first, juce::File& second)
{
    const juce::ScopedLock sl(visualizerFoldersLock);

    if (visualizerFoldersSet)
    {
        first = firstVisualizerFolder;
        second = secondVisualizerFolder;
        return;
    }

    first = g_options.visualizers_directory;
    second = g_options.user_visualizers_directory;
}
} // namespace TrackXmlDetail

void TrackData::SetVisualizerFolders(const juce::File& first, const juce::File& second)
{
    const juce::ScopedLock sl(TrackXmlDetail::visualizerFoldersLock);
    TrackXmlDetail::firstVisualizerFolder = first;
    TrackXmlDetail::secondVisualizerFolder = second;
    TrackXmlDetail::visualizerFoldersSet = true;
}

int TrackData::CountPatternElements(const juce::XmlElement* element)
{
    if (element == nullptr)
        return 0;

    int count = 0;
    for (auto* child : element->getChildIterator())
        if (child->hasTagName("pattern") || child->hasTagName("clip_pattern"))
            ++count;

    return count;
}

std::unique_ptr<juce::XmlElement> TrackData::WriteElement(const juce::File& songFolder, juce::Array<juce::File>& files,
                                                          bool withPatterns, bool forTemplate) const
{
    auto element = std::make_unique<juce::XmlElement>("track");

    // 1. A mirrored integrated device is named and nothing else.
    if (integratedDeviceName.isNotEmpty())
    {
        element->setAttribute("integrated_device", integratedDeviceName);
        return element;
    }

    // 2. The base, then the track's own attributes in their order.
    ChildListData::WriteXml(element.get());
    auto& e = *element;
    e.setAttribute("type", type);

    if (colorIndex >= 0)
        e.setAttribute("color_index", colorIndex);

    if (subTrackMasterFlag)
        e.setAttribute("is_sub_track_master", 1);

    // A reference not resolved yet keeps the uid it was read with.
    if (auto* master = GetSubTrackMaster())
        e.setAttribute("sub_track_master_track_uid", master->GetUidText());
    else if (pendingMasterUid.isNotEmpty())
        e.setAttribute("sub_track_master_track_uid", pendingMasterUid);

    e.setAttribute("show_sub_tracks", showSubTracks ? 1 : 0);
    e.setAttribute("track_icon_index", iconIndex);
    e.setAttribute("arm_record", armed ? 1 : 0);
    e.setAttribute("mute", mute ? 1 : 0);
    e.setAttribute("solo", solo ? 1 : 0);
    e.setAttribute("mute_by_solo", mutedBySolo ? 1 : 0);
    e.setAttribute("monitor", monitor ? 1 : 0);
    e.setAttribute("monitor_by_arm", monitorByArm ? 1 : 0);
    e.setAttribute("transpose", transpose);
    e.setAttribute("input_channel_flags", inputChannel);
    e.setAttribute("output_channel", outputChannel);
    e.setAttribute("input_device_slot", inputDeviceSlot);
    e.setAttribute("output_device_slot", outputDeviceSlot);

    if (rack != nullptr)
        e.setAttribute("output_rack_uid", rack->GetUidText());
    else if (pendingRackUid.isNotEmpty())
        e.setAttribute("output_rack_uid", pendingRackUid);

    if (outputTrack != nullptr)
        e.setAttribute("output_track_uid", outputTrack->GetUidText());
    else if (pendingOutputTrackUid.isNotEmpty())
        e.setAttribute("output_track_uid", pendingOutputTrackUid);

    e.setAttribute("audio_input_channel_left", audioInputLeft);
    e.setAttribute("audio_input_channel_right", audioInputRight);
    e.setAttribute("onscreen_midi_input_type", onscreenInputType);
    e.setAttribute("onscreen_midi_start_semitone", FormatXmlDouble(onscreenStartSemitone));
    e.setAttribute("onscreen_keys_pitch_bend_on_drag", onscreenPitchBendOnDrag ? 1 : 0);
    e.setAttribute("onscreen_midi_end_semitone", FormatXmlDouble(onscreenEndSemitone));
    e.setAttribute("onscreen_note_pad_count", onscreenNotePadCount);
    e.setAttribute("onscreen_drum_pad_count", onscreenDrumPadCount);
    e.setAttribute("onscreen_note_pad_columns", onscreenNotePadColumns);
    e.setAttribute("onscreen_drum_pad_columns", onscreenDrumPadColumns);
    e.setAttribute("onscreen_midi_scale_lock", onscreenScaleLock ? 1 : 0);
    e.setAttribute("onscreen_midi_grid_invert", onscreenGridInvert ? 1 : 0);
    e.setAttribute("pattern_pre_midi_effects", patternMidiEffectsFirst ? 1 : 0);
    e.setAttribute("track_tuner_active", tunerActive ? 1 : 0);
    e.setAttribute("visualizer_array_file", visualizerFile != juce::File() ? visualizerFile.getFileName()
                                                                           : unresolvedVisualizerName);

    const bool writeFrozen = withPatterns && ! forTemplate && frozen;
    if (writeFrozen)
        e.setAttribute("frozen", 1);

    for (int i = 0; i < keptAttributes.size(); ++i)
        e.setAttribute(keptAttributes.getName(i), keptAttributes.getValueAt(i).toString());

    // 3. The children.
    if (withPatterns)
    {
        if (writeFrozen)
        {
            const juce::ScopedLock sl(frozenLock);
            const auto audioFolder = songFolder.getChildFile("Audio Files");

            for (auto* pattern : frozenPatterns)
            {
                const auto file = pattern->GetAudioFile();
                // A frozen file kept elsewhere goes with the song's files into its audio folder.
                if (file.existsAsFile() && ! file.isAChildOf(audioFolder))
                    files.addIfNotAlreadyThere(file);

                auto* child = e.createNewChildElement("frozen_timeline_pattern");
                child->setAttribute("file", file.getFileName());
                child->setAttribute("start_beat", FormatXmlDouble(pattern->GetStartBeat()));
                child->setAttribute("bpm", FormatXmlDouble(pattern->GetFileTempo()));
            }
        }

        const int rows = GetRowCount();
        for (int i = 0; i < rows; ++i)
            if (auto* pattern = GetPattern(i))
                e.addChildElement(pattern->WritePatternXml(songFolder, files, forTemplate).release());

        juce::ReferenceCountedArray<ClipPatternData> clips;
        {
            const juce::ScopedLock sl(clipLock);
            clips = clipSlots;
        }

        for (int i = 0; i < clips.size(); ++i)
        {
            if (auto* clip = clips.getUnchecked(i).get())
            {
                clip->SetSceneIndex(i, GetClipSceneList());
                e.addChildElement(clip->WritePatternXml(songFolder, files, forTemplate).release());
            }
        }
    }

    for (auto* kept : keptChildren)
        e.addChildElement(new juce::XmlElement(*kept));

    return element;
}

bool TrackData::ReadElement(const juce::XmlElement* element, const juce::File& songFolder, double songTempo)
{
    using namespace TrackXmlDetail;

    // 1 - 2.
    SetTempo(songTempo);

    if (! ChildListData::ReadXml(element))
        return false;

    const auto& e = *element;

    // 3.
    SetName(CleanTrackName(GetRawName()), GetNameSetByUser());

    // 4.
    SetType(ReadInt(e, "type", type));

    // 5. The legacy channel number first, so that the flags win when both are there.
    colorIndex = ReadInt(e, "color_index", colorIndex);
    iconIndex = ReadInt(e, "track_icon_index", iconIndex);
    armed = ReadFlag(e, "arm_record", armed);
    SetMutedBySolo(ReadFlag(e, "mute_by_solo", mutedBySolo));
    SetMute(ReadFlag(e, "mute", mute));
    SetSolo(ReadFlag(e, "solo", solo));
    SetMonitor(ReadFlag(e, "monitor", monitor));
    SetMonitorByArm(ReadFlag(e, "monitor_by_arm", monitorByArm));
    transpose = ReadInt(e, "transpose", transpose);

    const int legacyChannel = ReadInt(e, "input_channel", 0);
    // Channel n was stored as the bit of flag value 2^(n - 1); a number past the int's bits is
    // taken as no channel rather than overflowing.
    inputChannel = legacyChannel >= 1 && legacyChannel <= 31 ? (int) (1u << (legacyChannel - 1)) : 0;
    inputChannel = ReadInt(e, "input_channel_flags", inputChannel);
    outputChannel = ReadInt(e, "output_channel", outputChannel);
    inputDeviceSlot = ReadInt(e, "input_device_slot", inputDeviceSlot);
    outputDeviceSlot = ReadInt(e, "output_device_slot", outputDeviceSlot);

    // 6. References stay pending until the song resolves them.
    subTrackMasterFlag = ReadFlag(e, "is_sub_track_master", subTrackMasterFlag);
    pendingMasterUid = e.getStringAttribute("sub_track_master_track_uid");
    showSubTracks = ReadFlag(e, "show_sub_tracks", showSubTracks);
    pendingRackUid = e.getStringAttribute("output_rack_uid", pendingRackUid);
    pendingRackName = e.getStringAttribute("output_rack_name", pendingRackName);
    pendingOutputTrackUid = e.getStringAttribute("output_track_uid", pendingOutputTrackUid);
    audioInputLeft = ReadInt(e, "audio_input_channel_left", audioInputLeft);
    audioInputRight = ReadInt(e, "audio_input_channel_right", audioInputRight);
    patternMidiEffectsFirst = ReadFlag(e, "pattern_pre_midi_effects", patternMidiEffectsFirst);
    tunerActive = ReadFlag(e, "track_tuner_active", tunerActive);

    // 7. Only the name is looked up, inside the visualizer folders.
    const auto visualizerName = FileNameOnly(e.getStringAttribute("visualizer_array_file"));
    unresolvedVisualizerName.clear();
    if (visualizerName.isNotEmpty())
    {
        juce::File first, second;
        GetVisualizerFolders(first, second);

        if (first != juce::File() && first.getChildFile(visualizerName).existsAsFile())
            SetVisualizerFile(first.getChildFile(visualizerName));
        else if (second != juce::File())
            SetVisualizerFile(second.getChildFile(visualizerName));
        else
            unresolvedVisualizerName = visualizerName;
    }

    // 8 - 9.
    frozen = ReadFlag(e, "frozen", false);

    int patternKind = 0;
    if (IsAudioTrack())
        patternKind = PatternData::audioPattern;
    else if (IsInstrumentTrack())
        patternKind = PatternData::midiPattern;
    else if (IsDrumTrack() || HasTypeBit5())
        patternKind = PatternData::drumPattern;

    // 10. Note pads on a track of drum patterns are drum pads.
    int inputType = ReadInt(e, "onscreen_midi_input_type", onscreenInputType);
    if (inputType == onscreenNotePads && patternKind == PatternData::drumPattern)
        inputType = onscreenDrumPads;
    SetOnscreenInputType(inputType);
    onscreenStartSemitone = (float) ReadDouble(e, "onscreen_midi_start_semitone", onscreenStartSemitone);
    onscreenPitchBendOnDrag = ReadFlag(e, "onscreen_keys_pitch_bend_on_drag", onscreenPitchBendOnDrag);
    onscreenEndSemitone = (float) ReadDouble(e, "onscreen_midi_end_semitone", onscreenEndSemitone);
    onscreenNotePadCount = ReadInt(e, "onscreen_note_pad_count", onscreenNotePadCount);
    onscreenDrumPadCount = ReadInt(e, "onscreen_drum_pad_count", onscreenDrumPadCount);
    onscreenNotePadColumns = ReadInt(e, "onscreen_note_pad_columns", onscreenNotePadColumns);
    onscreenDrumPadColumns = ReadInt(e, "onscreen_drum_pad_columns", onscreenDrumPadColumns);
    onscreenScaleLock = ReadFlag(e, "onscreen_midi_scale_lock", onscreenScaleLock);
    onscreenGridInvert = ReadFlag(e, "onscreen_midi_grid_invert", onscreenGridInvert);

    keptAttributes.clear();
    for (int i = 0; i < e.getNumAttributes(); ++i)
    {
        const juce::Identifier name(e.getAttributeName(i));
        if (! IsKnownAttribute(name))
            keptAttributes.set(name, e.getAttributeValue(i));
    }

    // 11.
    const int patternCount = CountPatternElements(element);
    if (g_worker_thread_pool != nullptr)
        g_worker_thread_pool->SetSubSteps(patternCount);

    const auto advance = [] {
        if (g_worker_thread_pool != nullptr)
            g_worker_thread_pool->AdvanceSubStep();
    };

    // 12.
    keptChildren.clear();
    for (auto* child : e.getChildIterator())
    {
        if (child->hasTagName("pattern"))
        {
            PatternData::Ptr pattern = new PatternData(patternKind);
            pattern->ReadPatternXml(child, songFolder, songTempo);
            AddPattern(pattern.get());
            advance();
        }
        else if (child->hasTagName("clip_pattern"))
        {
            ClipPatternData::Ptr clip = new ClipPatternData(patternKind);
            clip->ReadPatternXml(child, songFolder, songTempo);
            SetClipPattern(clip->GetSceneIndex(), clip.get(), false);
            if (clip->IsFrozen())
                frozen = true;
            advance();
        }
        else if (child->hasTagName("frozen_timeline_pattern"))
        {
            // Only the name is taken, and only from the song's audio folder.
            const auto name = FileNameOnly(child->getStringAttribute("file"));
            const auto file = songFolder.getChildFile("Audio Files").getChildFile(name);

            if (name.isNotEmpty() && songFolder != juce::File() && file.existsAsFile())
            {
                const double startBeat = ReadDouble(*child, "start_beat", 0.0);
                const double fileBpm = ReadDouble(*child, "bpm", 0.0);
                PatternData::Ptr pattern = new PatternData(PatternData::audioPattern);
                pattern->LoadAudioFile(file.getFullPathName(), true, 1.0, 0.0, songTempo, true, true, fileBpm, 1.0,
                                       0.0, false, false);
                pattern->SetBeatRange(startBeat, startBeat + pattern->GetEndBeat() - pattern->GetStartBeat());
                AddFrozenPattern(pattern.get());
                frozen = true;
            }
            else
            {
                LogSessionMessage("Frozen audio file not found: " + name, "TrackData::ReadElement()");
            }
            advance();
        }
        else
        {
            keptChildren.add(new juce::XmlElement(*child));
        }
    }

    // 13.
    DeselectAll();
    return true;
}
