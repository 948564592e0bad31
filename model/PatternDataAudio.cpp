#include "audio/AudioMemoryPlayer.h"
#include "audio/AudioStreamPlayer.h"
#include "audio/BaseAudioPlayer.h"
#include "core/AppGlobals.h"
#include "core/MusicalTime.h"
#include "core/SessionLogger.h"
#include "core/WorkerThreadPool.h"
#include "hosting/StreamProcessorData.h"
#include "model/AudioEnvelopeData.h"
#include "model/PatternData.h"
#include "server/GraphRequests.h"
#include "server/GraphTE.h"
#include "server/RequestVocabulary.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <cmath>
#include <cstdlib>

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
// Tempo of the audio file and the play-back ratio.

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
