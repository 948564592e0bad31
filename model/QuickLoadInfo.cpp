#include "model/QuickLoadInfo.h"

#include "core/LibraryMaintenance.h"
#include "core/NumericCompare.h"
#include "core/SessionLogger.h"
#include "core/XmlHelpers.h"

juce::File QuickLoadInfo::GetInfoFileFor(const juce::File& cachedFile)
{
    return cachedFile.getParentDirectory().getChildFile(cachedFile.getFileNameWithoutExtension() + ".quickload");
}

bool QuickLoadInfo::Load(const juce::File& cachedFile)
{
    if (! cachedFile.existsAsFile())
        return false;

    infoFile = GetInfoFileFor(cachedFile);
    if (! infoFile.existsAsFile())
        return false;

    const auto root = ReadXmlFile(infoFile);
    if (root == nullptr)
        return false;

    if (root->getIntAttribute("version", 0) < version)
        return false;

    const auto source = MakeDisplayPath(root->getStringAttribute("source_audio_file"));
    if (source.isNotEmpty() && juce::File::isAbsolutePath(source))
        sourceAudioFile = juce::File(source);

    fileBpm = root->getDoubleAttribute("file_bpm", fileBpm);
    songBpm = root->getDoubleAttribute("song_bpm", songBpm);
    pitchRatio = root->getDoubleAttribute("pitch_ratio", pitchRatio);
    sampleRate = root->getDoubleAttribute("samplerate", sampleRate);

    if (! root->hasAttribute("preserve_pitch"))
        return false;

    preservePitch = root->getBoolAttribute("preserve_pitch");
    return true;
}

bool QuickLoadInfo::Save(const juce::File& cachedFile, const juce::File& sourceFile, double newFileBpm,
                         double newSongBpm, double newPitchRatio, bool newPreservePitch, double newSampleRate)
{
    if (! cachedFile.existsAsFile())
        return false;

    infoFile = GetInfoFileFor(cachedFile);
    sourceAudioFile = sourceFile;
    fileBpm = newFileBpm;
    songBpm = newSongBpm;
    pitchRatio = newPitchRatio;
    preservePitch = newPreservePitch;
    sampleRate = newSampleRate;

    juce::XmlElement element("quick_load");
    element.setAttribute("version", version);
    element.setAttribute("source_audio_file", sourceAudioFile.getFullPathName());
    element.setAttribute("file_bpm", FormatXmlDouble(fileBpm));
    element.setAttribute("song_bpm", FormatXmlDouble(songBpm));
    element.setAttribute("pitch_ratio", FormatXmlDouble(pitchRatio));
    element.setAttribute("preserve_pitch", preservePitch ? 1 : 0);
    element.setAttribute("samplerate", FormatXmlDouble(sampleRate));

    if (! element.writeTo(infoFile))
    {
        LogSessionMessage("Could not write " + infoFile.getFullPathName(), "QuickLoadInfo::Save()");
        return false;
    }
    return true;
}

bool IsQuickLoadFileValid(const juce::File& cachedFile, const juce::File& sourceFile, double fileBpm,
                          double songBpm, double pitchRatio, bool preservePitch, double sampleRate)
{
    if (! cachedFile.existsAsFile())
        return false;

    QuickLoadInfo info;
    if (! info.Load(cachedFile))
        return false;

    return info.GetSourceFile() == sourceFile
        && ApproximatelyEqual(info.GetFileBpm(), fileBpm, g_compare_tolerance)
        && ApproximatelyEqual(info.GetSongBpm(), songBpm, g_compare_tolerance)
        && ApproximatelyEqual(info.GetPitchRatio(), pitchRatio, g_compare_tolerance)
        && info.GetPreservePitch() == preservePitch
        && ApproximatelyEqual(info.GetSampleRate(), sampleRate, g_compare_tolerance);
}

juce::File FindQuickLoadFile(const juce::File& sourceFile, double fileBpm, double songBpm, double pitchRatio,
                             bool preservePitch, double sampleRate)
{
    const auto folder = sourceFile.getParentDirectory().getChildFile("QuickLoad");
    if (! folder.isDirectory())
        return {};

    const auto baseName = sourceFile.getFileNameWithoutExtension();
    // The base name is matched literally below (wildcard characters in it cannot widen the
    // search); the listing is sorted so the answer does not depend on the file system's order.
    auto candidates = folder.findChildFiles(juce::File::findFiles, false, "*.wav");
    candidates.sort();
    for (const auto& candidate : candidates)
    {
        if (candidate.getFileNameWithoutExtension().startsWith(baseName)
            && IsQuickLoadFileValid(candidate, sourceFile, fileBpm, songBpm, pitchRatio, preservePitch, sampleRate))
            return candidate;
    }
    return {};
}
