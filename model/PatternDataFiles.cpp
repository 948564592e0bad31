#include "core/AppGlobals.h"
#include "core/Options.h"
#include "core/SessionLogger.h"
#include "core/WorkerThreadPool.h"
#include "core/XmlHelpers.h"
#include "model/AudioEnvelopeData.h"
#include "model/PatternData.h"
#include "model/TrackData.h"
#include "server/GraphRequests.h"
#include "server/RequestVocabulary.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <cmath>
#include <cstdlib>
#include <limits>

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

    auto root = ReadXmlFile(file);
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
