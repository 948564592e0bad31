#include "model/SongData.h"
#include "hosting/StreamProcessorData.h"
#include "model/AutoTestData.h"
#include "model/ClipSceneData.h"
#include "model/ClipSceneListData.h"
#include "model/KeyChangeList.h"
#include "model/GlobalFileFlag.h"
#include "model/SetData.h"
#include "model/SignalChainData.h"
#include "model/RackBankData.h"
#include "model/RackData.h"
#include "model/ScaleLockData.h"
#include "model/SwingPreset.h"
#include "model/TrackData.h"
#include "server/GraphRequests.h"
#include "server/RequestVocabulary.h"
#include "server/GraphTE.h"
#include "core/XmlHelpers.h"
#include "core/NameChecks.h"
#include "core/Profiler.h"
#include "core/AppGlobals.h"
#include "core/SessionLogger.h"
#include "core/WorkerThreadPool.h"
#include "core/Options.h"

#include <cmath>

// Song file.
namespace SongDataFileDetail
{
// The song's own attributes, written and read.
const char* const songAttributes[] = {
    "load_count", "load_delay", "ableton_link_enabled", "ableton_link_play_on_transport",
    "ableton_link_latency_comp_ms", "read_only", "grid_size", "track_view_state", "show_mixer_view",
    "show_track_inspector", "selected_stream_processor_uid", "show_pattern_inspector",
    "show_onscreen_midi_input", "show_track_header_wide", "show_track_header_wide_track_inpector_open", "gain",
    "bpm", "x", "y", "show_curve_editor", "loop", "loop_start", "loop_end", "viewport_start", "viewport_end",
    "viewport_lower_bound", "viewport_upper_bound", "input_program_change", "input_program_change_channel",
    "output_program_change", "output_program_change_channel", "play_start_marker", "show_beat_time",
    "time_signature_numerator", "time_signature_denominator", "default_pattern_size", "pattern_launch_beat",
    "swing_active", "track_height_index", "scheme_name",
    // The base attributes.
    "version", "build_number", "name", "name_set_by_user", "description", "color", "uid", "selected_child",
    "selected",
    // Read only: older forms and the auto-save copy's pointer to its song.
    "auto_save_song_file", "pack_filter", "show_clip_view", "clip_scene_follow", "clip_scene_follow_start_index",
    "clip_scene_follow_end_index",
};

// Children the song reads itself; every other child is kept as read.
bool IsSongChild(const juce::XmlElement& child)
{
    return child.hasTagName("scale_lock") || child.hasTagName("track") || child.hasTagName("bank")
        || child.hasTagName("clip_scene_list") || child.hasTagName("swing_preset")
        || child.hasTagName("key_change_list");
}

void SetBool(juce::XmlElement& element, const char* name, bool value)
{
    element.setAttribute(name, value ? 1 : 0);
}

void SetDouble(juce::XmlElement& element, const char* name, double value)
{
    element.setAttribute(name, FormatXmlDouble(value));
}

// The "read as an integer" rule of a few flags: true when the number is above 0.
bool ReadIntFlag(const juce::XmlElement& element, const char* name, bool current)
{
    return element.hasAttribute(name) ? element.getIntAttribute(name) > 0 : current;
}

double ReadFiniteDouble(const juce::XmlElement& element, const char* name, double current)
{
    const double value = element.getDoubleAttribute(name, current);
    return std::isfinite(value) ? value : current;
}
} // namespace SongDataFileDetail

int SongData::TrackViewStateFromText(const juce::String& text)
{
    if (text == "CLIP_GRID_VIEW")
        return 2;
    if (text == "TIMELINE_VIEW")
        return 1;
    return 0;
}

juce::String SongData::TrackViewStateToText(int state)
{
    if (state == 1)
        return "TIMELINE_VIEW";
    if (state == 2)
        return "CLIP_GRID_VIEW";
    return {};
}

void SongData::SetAutoTest(std::unique_ptr<AutoTestData> record)
{
    autoTest = std::move(record);
}

bool SongData::IsKnownSongAttribute(const juce::Identifier& name)
{
    for (auto* known : SongDataFileDetail::songAttributes)
        if (name == juce::Identifier(known))
            return true;

    return false;
}

void SongData::DeleteBadSongMarker()
{
    const auto marker = g_options.bad_song_file;

    if (marker != juce::File() && marker.existsAsFile() && ! marker.deleteFile())
        LogSessionMessage("Could not delete " + marker.getFullPathName(), "SongData::DeleteBadSongMarker()");
}

juce::File SongData::AcceptAutoSaveTarget(const juce::String& path)
{
    // Only a full path to an existing song file in a folder of its own name: the text comes from
    // a file, and nothing is ever created or deleted through it.
    if (path.isEmpty() || ! juce::File::isAbsolutePath(path))
        return {};

    const juce::File target(path);
    const auto folder = target.getParentDirectory();

    if (! target.existsAsFile() || ! target.hasFileExtension(".song")
        || target.getFileNameWithoutExtension() != folder.getFileName() || folder.getFileName().isEmpty())
        return {};

    return target;
}

//==============================================================================
GraphTEObject* SongData::FindObjectByUid(const juce::String& uidText, bool select)
{
    if (uidText.isEmpty())
        return nullptr;

    if (GetUidText() == uidText)
        return this;

    for (int j = 0; j < GetNumTracks(); ++j)
    {
        auto* track = GetTrack(j);
        if (track == nullptr)
            continue;

        if (track->GetUidText() == uidText)
        {
            if (select)
                SelectChild(j, true);
            return track;
        }

        for (int k = 0; k < track->GetNumChildren(); ++k)
        {
            if (auto* pattern = track->GetPattern(k))
            {
                if (auto* found = pattern->FindObjectByUid(uidText, select))
                {
                    if (select)
                    {
                        SelectChild(j, true);
                        track->DeselectAll();
                        track->SelectPattern(k, true, true);
                    }
                    return found;
                }
            }
        }

        for (int i = 0; i < track->GetNumClipSlots(); ++i)
        {
            if (auto clip = track->GetClip(i))
            {
                if (auto* found = clip->FindObjectByUid(uidText, select))
                {
                    if (select)
                    {
                        SelectChild(j, true);
                        track->DeselectAllClips();
                        track->SelectClip(i, true);
                    }
                    return found;
                }
            }
        }
    }

    for (int r = 0; r < rackBank->GetNumRacks(); ++r)
    {
        auto* rack = rackBank->GetRack(r);
        if (rack == nullptr)
            continue;

        if (auto* found = rack->FindByUid(uidText, select))
        {
            if (select)
            {
                // A drum sound being edited stays selected.
                auto* selected = GetTrack(-1);
                const bool keepDrumSound = selected != nullptr && selected->IsDrumSoundTrack() && selected->IsDrumTrack();

                if (! keepDrumSound)
                    for (int j = 0; j < GetNumTracks(); ++j)
                        if (auto* track = GetTrack(j))
                            if (track->GetRack() == rack)
                            {
                                SelectChild(j, true);
                                break;
                            }
            }
            return found;
        }
    }

    for (int j = 0; j < clipScenes->GetNumScenes(); ++j)
    {
        if (auto* scene = clipScenes->GetChild(j))
        {
            if (scene->GetUidText() == uidText)
            {
                if (select)
                    clipScenes->SelectChild(j, true);
                return scene;
            }
        }
    }

    // The live control surface's controls are searched once the song holds one.
    return nullptr;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> SongData::CreateXml(const juce::File& file)
{
    using namespace SongDataFileDetail;

    SendGraphRequest(DT_GLOBAL, DF_BYPASS, {}, DataVar::FromBool(true));

    // The lesson file beside the song is written by the lessons' own writer.
    hasBeenSaved = true;
    modified = false;

    if (file != juce::File())
        SetName(file.getFileNameWithoutExtension(), true);

    const auto songFolder = file != juce::File() ? file.getParentDirectory() : juce::File();
    auto element = std::make_unique<juce::XmlElement>("song");
    auto& e = *element;

    ChildListData::WriteXml(element.get());

    // The name is the file's, also on the first save of a song that had no file yet.
    if (file != juce::File())
        e.setAttribute("name", file.getFileNameWithoutExtension());
    else if (GetName().isEmpty())
        e.setAttribute("name", GetRawName());

    if (loadCount > 0)
    {
        e.setAttribute("load_count", loadCount);
        e.setAttribute("load_delay", loadDelay);
    }

    scaleLock->WriteXml(element.get());

    if (linkEnabled)
    {
        SetBool(e, "ableton_link_enabled", linkEnabled);
        SetBool(e, "ableton_link_play_on_transport", linkPlayOnTransport);
        SetDouble(e, "ableton_link_latency_comp_ms", linkLatencyCompensation);
    }

    SetBool(e, "read_only", readOnly);
    SetDouble(e, "grid_size", gridSize);
    e.setAttribute("track_view_state", TrackViewStateToText(trackViewState));
    SetBool(e, "show_mixer_view", showMixerView);
    SetBool(e, "show_track_inspector", showTrackInspector);
    // "selected_stream_processor_uid" is written while the integrated device's editor is open.
    SetBool(e, "show_pattern_inspector", showPatternInspector);
    SetBool(e, "show_onscreen_midi_input", showOnscreenMidiInput);
    SetBool(e, "show_track_header_wide", showWideTrackHeaders);
    SetBool(e, "show_track_header_wide_track_inpector_open", wideTrackHeadersWithInspector);
    SetDouble(e, "gain", (double) gain);
    SetDouble(e, "bpm", bpm);
    e.setAttribute("x", gridColumn);
    e.setAttribute("y", gridRow);
    SetBool(e, "show_curve_editor", showCurveEditor);
    SetBool(e, "loop", loop);
    SetDouble(e, "loop_start", loopStart);
    SetDouble(e, "loop_end", loopEnd);
    ViewportData::WriteXml(element.get());
    e.setAttribute("input_program_change", programChangeIn);
    e.setAttribute("input_program_change_channel", programChangeInChannel);
    e.setAttribute("output_program_change", programChangeOut);
    e.setAttribute("output_program_change_channel", programChangeOutChannel);
    SetDouble(e, "play_start_marker", playStartMarker);
    SetBool(e, "show_beat_time", showBeatTime);
    e.setAttribute("time_signature_numerator", timeSignatureNumerator);
    e.setAttribute("time_signature_denominator", timeSignatureDenominator);
    e.setAttribute("default_pattern_size", defaultPatternSize);
    e.setAttribute("pattern_launch_beat", patternLaunchBeat);
    SetBool(e, "swing_active", swingActive);
    e.setAttribute("track_height_index", trackHeightIndex);

    // A colour scheme of the song's own is kept as read (a "scheme" child); otherwise the name of
    // the global scheme, for readers that show it.
    bool ownScheme = false;
    for (auto* kept : keptLeadingChildren)
        ownScheme = ownScheme || kept->hasTagName("scheme");
    if (! ownScheme && g_options.color_scheme_name.isNotEmpty())
        e.setAttribute("scheme_name", g_options.color_scheme_name);

    for (int i = 0; i < keptSongAttributes.size(); ++i)
    {
        const auto name = keptSongAttributes.getName(i);
        if (! e.hasAttribute(name.toString()))
            e.setAttribute(name, keptSongAttributes.getValueAt(i).toString());
    }

    for (auto* kept : keptLeadingChildren)
        e.addChildElement(new juce::XmlElement(*kept));

    // Every track, in track order; a kept device element goes back after as many tracks as
    // preceded it when it was read.
    juce::Array<juce::File> files;
    int written = 0;
    auto writeDevicesAt = [this, &e](int position)
    {
        for (int d = 0; d < keptDeviceTracks.size(); ++d)
            if (keptDeviceTrackPositions[d] == position)
                e.addChildElement(new juce::XmlElement(*keptDeviceTracks[d]));
    };

    for (int i = 0; i < GetNumTracks(); ++i)
    {
        if (auto* track = GetTrack(i))
        {
            writeDevicesAt(written);
            e.addChildElement(track->WriteElement(songFolder, files, true, false).release());
            ++written;
        }
    }

    for (int d = 0; d < keptDeviceTracks.size(); ++d)
        if (keptDeviceTrackPositions[d] >= written)
            e.addChildElement(new juce::XmlElement(*keptDeviceTracks[d]));

    rackBank->WriteXml(e.createNewChildElement("bank"), songFolder);
    clipScenes->WriteXml(e.createNewChildElement("clip_scene_list"));
    keyChanges->WriteXml(element.get());
    swingPreset->WriteXml(e.createNewChildElement("swing_preset"));

    // The live control surface, the controller map and anything newer, as read.
    for (auto* kept : keptTrailingChildren)
        e.addChildElement(new juce::XmlElement(*kept));

    if (autoTest != nullptr && songFolder != juce::File() && ! GetGlobalFileFlag())
        autoTest->WriteFile(songFolder.getChildFile(AutoTestData::fileName));

    SendGraphRequest(DT_GLOBAL, DF_BYPASS, {}, DataVar::FromBool(false));
    return element;
}

//==============================================================================
// Reading runs in these steps: the bad-song marker; not ready; file, tracks and kept elements
// emptied; the base attributes (a failure goes straight to the closing steps); load count and
// delay and the auto-save pointer; the name from the folder; progress; the song's attributes,
// key changes, swing preset, clip scenes (with the older follow range), the rack bank, the
// tracks; linking; tempo, marker and swing again, the test record; the closing steps (drum sub
// tracks hidden, clips deselected, track 0 selected, grid on whole bars); template songs lose
// their file; rows counted, ready, timers.
bool SongData::Load(const juce::XmlElement* element, const juce::File& file)
{
    // 1. The marker names the template song while it is read, so that a crash while reading it
    // is found at the next start.
    DeleteBadSongMarker();

    const bool isTemplateFile = g_options.new_song_template_mode == 2 && file != juce::File()
                             && file == g_options.new_song_template_file;

    if (isTemplateFile && g_options.bad_song_file != juce::File())
    {
        juce::XmlElement marker("bad_song");
        marker.setAttribute("file", file.getFullPathName());
        if (! WriteXmlFileWithBackup(marker, g_options.bad_song_file, false))
            LogSessionMessage("Could not write " + g_options.bad_song_file.getFullPathName(), "SongData::Load()");
    }

    // 2.
    ready = false;
    Profiler profiler("SongData::Load", true);

    // 3.
    songFile = file;
    Clear();
    processorToReopen.clear();
    keptSongAttributes.clear();
    keptLeadingChildren.clear();
    keptTrailingChildren.clear();
    keptDeviceTracks.clear();
    keptDeviceTrackPositions.clear();
    lastLoadResolvedAll = false;

    // 4.
    bool baseRead = element != nullptr && element->hasTagName("song");
    if (! baseRead)
        LogSessionMessage("Not a song element: " + file.getFullPathName(), "SongData::Load()");
    else
        baseRead = ChildListData::ReadXml(element);

    if (baseRead)
    {
        const auto& e = *element;

        // 5.
        loadCount = juce::jlimit(0, 1000000, e.getIntAttribute("load_count", 0));
        loadDelay = juce::jlimit(0, 30000, e.getIntAttribute("load_delay", 0));

        if (e.hasAttribute("auto_save_song_file"))
        {
            const auto target = AcceptAutoSaveTarget(e.getStringAttribute("auto_save_song_file"));
            if (target != juce::File())
                songFile = target;
            else
                LogSessionMessage("Ignored auto_save_song_file " + e.getStringAttribute("auto_save_song_file"),
                                  "SongData::Load()");
        }

        // 6. The song is named after its folder.
        if (songFile != juce::File())
            SetName(songFile.getParentDirectory().getFileName(), GetNameSetByUser());

        // 7.
        if (g_worker_thread_pool != nullptr)
        {
            int steps = 0;
            for (auto* child : e.getChildWithTagNameIterator("track"))
            {
                juce::ignoreUnused(child);
                ++steps;
            }
            if (auto* bank = e.getChildByName("bank"))
                for (auto* child : bank->getChildIterator())
                    steps += (child->hasTagName("rack") || child->hasTagName("master_rack")) ? 1 : 0;
            g_worker_thread_pool->BeginProgress(juce::jmax(1, steps));
        }

        // 8. The view state is applied again by the transport's view switch; the curve editor is
        // hidden.
        hasBeenSaved = true;
        showCurveEditor = false;

        // 9. to 13.
        ReadSongAttributes(e);
        ReadSongChildren(e);
        auto* bankSelection = dynamic_cast<RackData*>(rackBank->GetChild(-1));
        ReadTracks(e);

        // 14.
        LinkLoadedTracks(bankSelection);

        // 15. The plug-in delay compensation and the controller map (kept as read) come with
        // their subsystems.
        SetTempoValue(bpm);
        SetPlayStartMarker(playStartMarker);
        swingActive = e.getBoolAttribute("swing_active", swingActive);

        // A file older than version 5 has its note tracks' sub-track state refreshed by the
        // track list housekeeping (RefreshNoteTracks) once it is there.

        if (file != juce::File())
        {
            const auto testFile = file.getParentDirectory().getChildFile(AutoTestData::fileName);
            if (testFile.existsAsFile())
            {
                auto record = std::make_unique<AutoTestData>();
                if (record->ReadFile(testFile))
                    autoTest = std::move(record);
            }
        }
    }
    else
    {
        // A song always ends with its main track, also when nothing could be read.
        CreateMainTrack();
    }

    FinishLoad();

    // 17. A template or an untitled song asks for a name at its next save.
    if (isTemplateFile || (songFile != juce::File() && songFile.getFileNameWithoutExtension() == "New Song"))
    {
        hasBeenSaved = false;
        songFile = juce::File();
    }

    // 18.
    CountVisibleRows();
    ready = true;

    // 19.
    if (processorToReopen.isNotEmpty())
        startTimer(1, 50);
    startTimer(2, 6000);

    return baseRead;
}

void SongData::ReadSongAttributes(const juce::XmlElement& e)
{
    using namespace SongDataFileDetail;

    scaleLock->ReadXml(&e);

    gridSize = ReadFiniteDouble(e, "grid_size", gridSize);
    gridColumn = e.getIntAttribute("x", gridColumn);
    gridRow = e.getIntAttribute("y", gridRow);

    // A song in a cloud-drive folder is never read-only.
    readOnly = e.getBoolAttribute("read_only", readOnly);
    if (songFile != juce::File() && IsCloudDrivePath(songFile.getFullPathName()))
        readOnly = false;

    packFilter = e.getStringAttribute("pack_filter", packFilter);
    showTrackInspector = e.getBoolAttribute("show_track_inspector", showTrackInspector);
    processorToReopen = e.getStringAttribute("selected_stream_processor_uid");
    showOnscreenMidiInput = e.getBoolAttribute("show_onscreen_midi_input", showOnscreenMidiInput);

    if (e.hasAttribute("show_clip_view"))
        trackViewState = e.getBoolAttribute("show_clip_view") ? 2 : 1;
    else if (e.hasAttribute("track_view_state"))
        trackViewState = TrackViewStateFromText(e.getStringAttribute("track_view_state"));

    showMixerView = e.getBoolAttribute("show_mixer_view", showMixerView);
    showWideTrackHeaders = e.getBoolAttribute("show_track_header_wide", showWideTrackHeaders);
    wideTrackHeadersWithInspector =
        e.getBoolAttribute("show_track_header_wide_track_inpector_open", wideTrackHeadersWithInspector);

    // Folded into 20 to 240 as any tempo that is set.
    if (e.hasAttribute("bpm"))
        SetBpm(e.getDoubleAttribute("bpm"));

    const double readGain = ReadFiniteDouble(e, "gain", (double) gain);
    gain = (float) juce::jmax(0.0, readGain);
    loop = ReadIntFlag(e, "loop", loop);
    loopStart = ReadFiniteDouble(e, "loop_start", loopStart);
    loopEnd = ReadFiniteDouble(e, "loop_end", loopEnd);
    ViewportData::ReadXml(&e);
    programChangeIn = e.getIntAttribute("input_program_change", programChangeIn);
    programChangeInChannel = e.getIntAttribute("input_program_change_channel", programChangeInChannel);
    programChangeOut = e.getIntAttribute("output_program_change", programChangeOut);
    programChangeOutChannel = e.getIntAttribute("output_program_change_channel", programChangeOutChannel);
    SetPlayStartMarker(ReadFiniteDouble(e, "play_start_marker", playStartMarker));
    showBeatTime = e.getBoolAttribute("show_beat_time", showBeatTime);
    if (e.hasAttribute("time_signature_numerator"))
        SetTimeSignatureNumerator(e.getIntAttribute("time_signature_numerator"));
    if (e.hasAttribute("time_signature_denominator"))
        SetTimeSignatureDenominator(e.getIntAttribute("time_signature_denominator"));
    defaultPatternSize = e.getIntAttribute("default_pattern_size", defaultPatternSize);
    patternLaunchBeat = e.getIntAttribute("pattern_launch_beat", patternLaunchBeat);
    showCurveEditor = ReadIntFlag(e, "show_curve_editor", showCurveEditor);
    trackHeightIndex = e.getIntAttribute("track_height_index", 1);
    linkEnabled = e.getBoolAttribute("ableton_link_enabled", linkEnabled);
    linkPlayOnTransport = e.getBoolAttribute("ableton_link_play_on_transport", linkPlayOnTransport);
    linkLatencyCompensation = ReadFiniteDouble(e, "ableton_link_latency_comp_ms", linkLatencyCompensation);

    // Attributes of newer or other writers go back into the file as they were.
    for (int i = 0; i < e.getNumAttributes(); ++i)
    {
        const juce::Identifier name(e.getAttributeName(i));
        if (! IsKnownSongAttribute(name))
            keptSongAttributes.set(name, e.getAttributeValue(i));
    }
}

void SongData::ReadSongChildren(const juce::XmlElement& e)
{
    using namespace SongDataFileDetail;

    // 10.
    keyChanges->ReadXml(&e);

    // 11.
    if (auto* swing = e.getChildByName("swing_preset"))
        swingPreset->ReadXml(swing, {});

    if (auto* scenes = e.getChildByName("clip_scene_list"))
    {
        clipScenes->ReadXml(scenes);

        // The older form of scene follow: a range of scenes that follow.
        const int first = e.getIntAttribute("clip_scene_follow_start_index", 0);
        const int last = e.getIntAttribute("clip_scene_follow_end_index", 0);

        if (e.getBoolAttribute("clip_scene_follow", false) && first <= last)
        {
            // Every index below 0 names the selected scene, and an index past the last scene
            // names none: the walk covers -1 (when the range reaches below 0) and the scenes that
            // exist, so that a range ending near the int limit ends too.
            const int from = juce::jmax(first, -1);
            const int to = juce::jmin(juce::jmax(last, -1), clipScenes->GetNumScenes() - 1);
            for (int i = from; i <= to; ++i)
            {
                const int index = i < 0 ? clipScenes->GetSelectedIndex() : i;
                if (auto* scene = dynamic_cast<ClipSceneData*>(clipScenes->GetChild(index)); scene != nullptr && index >= 0)
                    scene->SetFollowActive(true);
            }
        }
    }

    // 12.
    if (auto* bank = e.getChildByName("bank"))
    {
        const auto songFolder = songFile != juce::File() ? songFile.getParentDirectory() : juce::File();
        rackBank->ReadXml(bank, songFolder);

        if (g_worker_thread_pool != nullptr)
            for (int i = 0; i < rackBank->GetNumRacks(); ++i)
                g_worker_thread_pool->AdvanceProgress();
    }

    // Everything else is kept: before the first track (a scheme of the song's own) or after.
    bool beforeTracks = true;
    for (auto* child : e.getChildIterator())
    {
        if (IsSongChild(*child))
        {
            if (! child->hasTagName("scale_lock"))
                beforeTracks = false;
            continue;
        }

        (beforeTracks ? keptLeadingChildren : keptTrailingChildren).add(new juce::XmlElement(*child));
    }
}

void SongData::ReadTracks(const juce::XmlElement& e)
{
    // 13.
    Clear();
    const auto songFolder = songFile != juce::File() ? songFile.getParentDirectory() : juce::File();

    for (auto* child : e.getChildWithTagNameIterator("track"))
    {
        if (child->hasAttribute("integrated_device"))
        {
            // No integrated device is connected while its subsystem is missing: the element is
            // kept in its place and no track is made.
            keptDeviceTracks.add(new juce::XmlElement(*child));
            keptDeviceTrackPositions.add(GetNumTracks());
            LogSessionMessage("Integrated device not connected: " + child->getStringAttribute("integrated_device"),
                              "SongData::Load()");
            continue;
        }

        TrackData::Ptr track = new TrackData(0);
        track->ReadElement(child, songFolder, bpm);
        InsertTrack(track.get(), -1);

        if (g_worker_thread_pool != nullptr)
            g_worker_thread_pool->AdvanceProgress();
    }
}

TrackData* SongData::FindTrackByUid(const juce::String& uidText) const
{
    // Only an exact match: GetTrack would answer the selected track for -1.
    const int index = uidText.isNotEmpty() ? FindChildIndexByUid(uidText) : -1;
    return index >= 0 ? GetTrack(index) : nullptr;
}

namespace SongDataDetail
{
// Whether one of the rack's sends names the track, resolved yet or not (the sends are resolved
// after the tracks are linked).
bool SendsTo(const RackData& rack, const TrackData& track)
{
    for (int i = 0; i < rack.GetSendCount(); ++i)
        if (rack.GetSendTarget(i) == &track || rack.GetSendTargetUid(i) == track.GetUidText())
            return true;
    return false;
}
} // namespace SongDataDetail

void SongData::LinkLoadedTracks(RackData* bankSelection)
{
    bool resolved = true;

    // 14.1
    auto* last = GetTrack(GetNumTracks() - 1);
    if (last == nullptr || ! last->IsMainTrack())
        CreateMainTrack();

    // 14.2 Racks, sub-track masters, output tracks, frozen racks.
    for (int i = 0; i < GetNumTracks(); ++i)
    {
        auto* track = GetTrack(i);
        if (track == nullptr)
            continue;

        const auto rackUid = track->GetPendingRackUid();
        auto* rack = dynamic_cast<RackData*>(FindObjectByUid(rackUid, false));

        if (rack == nullptr)
        {
            if (rackUid.isNotEmpty())
            {
                resolved = false;
                LogSessionMessage("Track " + track->GetUidText() + " names no rack " + rackUid, "SongData::Load()");
            }

            const int bankIndex = track->GetRack() != nullptr ? rackBank->FindChildIndex(track->GetRack()) : -1;
            rack = bankIndex >= 0 ? rackBank->GetRack(bankIndex) : bankSelection;

            // A stand-in rack that sends to this very track would feed the track back into itself
            // (and the two would hold each other for ever): the track then stays without one.
            if (rack != nullptr && SongDataDetail::SendsTo(*rack, *track))
            {
                LogSessionMessage("Track " + track->GetUidText() + " does not take rack " + rack->GetUidText()
                                      + ", which sends to it", "SongData::Load()");
                rack = nullptr;
            }
        }

        if (rack != nullptr)
            track->SetRack(rack);

        const auto masterUid = track->GetPendingMasterUid();
        if (masterUid.isNotEmpty())
        {
            if (auto* master = FindTrackByUid(masterUid); master != nullptr && master != track)
                track->SetSubTrackMaster(master);
            else
                resolved = false;
        }

        const auto outputUid = track->GetPendingOutputTrackUid();
        if (outputUid.isNotEmpty())
        {
            if (auto* target = FindTrackByUid(outputUid))
            {
                track->SetOutputTrack(target);
                if (! target->IsSubTrackMaster())
                    target->MakeSubTrackMaster();
            }
            else
            {
                resolved = false;
            }
        }

        if (track->IsFrozen())
            if (auto* frozenRack = track->GetRack())
                frozenRack->BeginFreeze();
    }

    // 14.3 Side chains: an instrument sub track's first chain finds its master's instrument.
    // (The clip ranges of frozen sub-track masters are set again by the clip code.)
    for (int i = 0; i < GetNumTracks(); ++i)
    {
        auto* track = GetTrack(i);
        if (track == nullptr || ! track->HasSubTrackMaster() || track->IsSubTrackMaster() || track->GetRack() == nullptr)
            continue;

        auto* chain = track->GetRack()->GetFirstChain();
        if (chain == nullptr || chain->GetSubTrackMasterInstrument() != nullptr)
            continue;

        const auto slotUid = chain->GetSubTrackMasterUid();
        if (auto* slot = dynamic_cast<StreamProcessorData*>(FindObjectByUid(slotUid, false)))
            chain->SetSubTrackMasterInstrument(slot);
    }

    // 14.4 Sends (drum sounds' sends come with the drum sampler).
    for (int i = 0; i < GetNumTracks(); ++i)
    {
        auto* track = GetTrack(i);
        auto* rack = track != nullptr ? track->GetRack() : nullptr;
        if (rack == nullptr || track->IsSendTrack())
            continue;

        for (int s = 0; s < rack->GetSendCount(); ++s)
        {
            if (rack->GetSendTarget(s) != nullptr)
                continue;

            if (auto* target = FindTrackByUid(rack->GetSendTargetUid(s)))
                rack->ResolveSendTarget(target);

            if (rack->GetSendTarget(s) == nullptr)
            {
                resolved = false;
                LogSessionMessage("Unresolved send " + rack->GetSendTargetUid(s), "SongData::Load()");
            }
        }
    }

    // 14.5, 14.6 (the live control surface and the automation targets are linked by their
    // subsystems).
    if (auto* mainTrack = GetTrack(GetNumTracks() - 1))
        if (mainTrack->IsMainTrack() && rackBank->GetMasterRack() != nullptr)
            mainTrack->SetRack(rackBank->GetMasterRack());

    SelectChild(0, true);
    lastLoadResolvedAll = resolved;
}

void SongData::FinishLoad()
{
    // 16. (The drum-sound tracks are brought in line with their drum samplers by the drum
    // machine.) Only a song read from a file of its own has a folder to purge: a song of a set
    // element has none, and the set's other songs are not known while it is read.
    HideDrumSubTracks();

    if (songFile != juce::File())
    {
        LoadLesson();
        PurgeUnusedMediaFiles();
        PurgeTemporaryFiles();
    }

    if (! timelineRecording)
        for (int i = 0; i < GetNumTracks(); ++i)
            if (auto* track = GetTrack(i))
                track->DeselectAllClips();

    SelectChild(0, true);
    AlignGridToBars();
}
