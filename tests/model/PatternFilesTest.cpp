#include <gtest/gtest.h>

#include "audio/PlayerTestFiles.h"
#include "core/AppGlobals.h"
#include "core/WorkerThreadPool.h"
#include "model/ClipPatternData.h"
#include "model/PatternData.h"

#include "common/TestHome.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <tuple>
#include <vector>

namespace PatternFilesTestDetail
{
using NoteTuple = std::tuple<int, double, double>; // pitch, start, end

std::vector<NoteTuple> NotesOf(const PatternData& pattern)
{
    std::vector<NoteTuple> result;
    const auto all = pattern.GetAllNotes();
    for (int i = 0; i < all->GetCount(); ++i)
    {
        const auto* n = all->GetNote(i);
        result.emplace_back(n->GetSemitone(), n->GetStart(), n->GetEnd());
    }
    std::sort(result.begin(), result.end());
    return result;
}

void AddNotes(PatternData& pattern, const std::vector<NoteTuple>& notes)
{
    for (const auto& [pitch, start, end] : notes)
        pattern.AddNewNote(pitch, start, end);
}

NoteArray::Ptr MakeNoteArray(const std::vector<NoteTuple>& notes)
{
    NoteArray::Ptr array = new NoteArray();
    for (const auto& [pitch, start, end] : notes)
    {
        NoteData::Ptr n = new NoteData();
        n->SetSemitone(pitch);
        n->SetStart(start);
        n->SetEnd(end);
        array->Add(n.get());
    }
    return array;
}

// Note-ons and note-offs of a MIDI track as (tick, pitch, on).
std::vector<std::tuple<double, int, bool>> NoteEvents(const juce::MidiMessageSequence& track)
{
    std::vector<std::tuple<double, int, bool>> events;
    for (const auto* e : track)
        if (e->message.isNoteOnOrOff())
            events.emplace_back(e->message.getTimeStamp(), e->message.getNoteNumber(), e->message.isNoteOn());
    std::sort(events.begin(), events.end());
    return events;
}

bool ReadMidi(const juce::File& file, juce::MidiFile& midi)
{
    juce::FileInputStream in(file);
    return in.openedOk() && midi.readFrom(in);
}
} // namespace PatternFilesTestDetail

//==============================================================================
// A fresh home with a library folder registered as the place pattern jobs may write.
class PatternFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        library = home.GetFolder().getChildFile("Library");
        ASSERT_TRUE(library.createDirectory());
        PatternData::SetWritableFolders({ library });
    }

    void TearDown() override { PatternData::SetWritableFolders({}); }

    TestHome home;
    juce::File library;
};

TEST_F(PatternFilesTest, SavedPatternFileLoadsIntoAnotherPatternKeepingItsPlacement)
{
    using namespace PatternFilesTestDetail;
    PatternData::Ptr source = new PatternData(PatternData::midiPattern);
    AddNotes(*source, { { 60, 0.0, 1.0 }, { 64, 2.0, 3.5 } });
    source->SetLoopRegion(0.0, 8.0, 0.0);

    const auto file = library.getChildFile("Patterns").getChildFile("Groove.pattern");
    ASSERT_TRUE(source->SavePatternFile(file));
    EXPECT_EQ(source->GetName(), "Groove");
    EXPECT_FALSE(source->GetNameSetByUser());

    const auto text = file.loadFileAsString();
    EXPECT_TRUE(text.startsWith("<?xml")) << text.substring(0, 60);
    const auto root = juce::parseXML(file);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getTagName(), "pattern");
    EXPECT_TRUE(text.contains("\n  <")); // indented children

    PatternData::Ptr target = new PatternData(PatternData::midiPattern);
    AddNotes(*target, { { 40, 0.0, 1.0 } });
    target->SetBeatRange(8.0, 24.0);
    target->SetColorIndex(5);
    ASSERT_TRUE(target->LoadPatternFile(file));
    EXPECT_EQ(NotesOf(*target), NotesOf(*source));
    EXPECT_DOUBLE_EQ(target->GetLoopEndBeat(), 8.0);
    EXPECT_DOUBLE_EQ(target->GetStartBeat(), 8.0);
    EXPECT_DOUBLE_EQ(target->GetEndBeat(), 24.0);
    EXPECT_EQ(target->GetColorIndex(), 5);
    EXPECT_EQ(target->GetName(), "Groove");
    EXPECT_FALSE(target->GetNameSetByUser());

    PatternData::Ptr drums = new PatternData(PatternData::drumPattern);
    AddNotes(*drums, { { 36, 0.0, 0.25 } });
    ASSERT_TRUE(drums->SavePatternFile(library.getChildFile("Kit.drumpattern")));
    PatternData::Ptr drumTarget = new PatternData(PatternData::drumPattern);
    ASSERT_TRUE(drumTarget->LoadPatternFile(library.getChildFile("Kit.drumpattern")));
    EXPECT_EQ(NotesOf(*drumTarget), NotesOf(*drums));
}

TEST_F(PatternFilesTest, ExtensionsMustMatchExactlyForPatternsButNotForClips)
{
    using namespace PatternFilesTestDetail;
    PatternData::Ptr source = new PatternData(PatternData::midiPattern);
    AddNotes(*source, { { 72, 1.0, 2.0 } });
    const auto saved = library.getChildFile("Lead.pattern");
    ASSERT_TRUE(source->SavePatternFile(saved));

    for (const char* name : { "Lead.PATTERN", "Lead.Pattern", "Lead.DrumPattern", "Lead.xml", "Lead" })
    {
        const auto copy = library.getChildFile(name);
        ASSERT_TRUE(saved.copyFileTo(copy)) << name;
        PatternData::Ptr target = new PatternData(PatternData::midiPattern);
        AddNotes(*target, { { 40, 0.0, 1.0 } });
        EXPECT_FALSE(target->LoadPatternFile(copy)) << name;
        EXPECT_EQ(NotesOf(*target), std::vector<NoteTuple>({ { 40, 0.0, 1.0 } })) << name;
    }

    ClipPatternData::Ptr clip = new ClipPatternData(PatternData::midiPattern);
    clip->SetBeatRange(4.0, 8.0);
    clip->SetSceneIndex(2);
    clip->SetColorIndex(3);
    ASSERT_TRUE(clip->LoadPatternFile(library.getChildFile("Lead.PATTERN")));
    EXPECT_EQ(NotesOf(*clip), NotesOf(*source));
    EXPECT_EQ(clip->GetSceneIndex(), 2);
    EXPECT_EQ(clip->GetColorIndex(), 3);
    EXPECT_DOUBLE_EQ(clip->GetStartBeat(), 4.0);
    EXPECT_EQ(clip->GetName(), "Lead");
}

TEST_F(PatternFilesTest, WritesStayInsideRegisteredFoldersWithTheirOwnExtensions)
{
    PatternData::Ptr pattern = new PatternData(PatternData::midiPattern);
    pattern->AddNewNote(60, 0.0, 1.0);
    const auto outside = home.GetFolder().getChildFile("Elsewhere");

    // Extension checks keep a request from overwriting the song file beside the patterns.
    EXPECT_FALSE(pattern->SavePatternFile(library.getChildFile("Song.song")));
    EXPECT_FALSE(pattern->WriteMidiFile(library.getChildFile("Song.song")));
    EXPECT_FALSE(pattern->SavePatternFile(outside.getChildFile("Groove.pattern")));
    EXPECT_FALSE(pattern->WriteMidiFile(outside.getChildFile("Groove.mid")));
    EXPECT_FALSE(pattern->SavePatternFile(library.getFullPathName() + "/../Elsewhere/Climb.pattern"));
    EXPECT_FALSE(library.getChildFile("Song.song").exists());
    EXPECT_FALSE(outside.exists());

    PatternData::SetWritableFolders({});
    EXPECT_FALSE(pattern->SavePatternFile(library.getChildFile("Groove.pattern")));
    EXPECT_FALSE(library.getChildFile("Groove.pattern").exists());
}

TEST_F(PatternFilesTest, MalformedPatternFilesNeverCrashAndUnreadableOnesChangeNothing)
{
    using namespace PatternFilesTestDetail;
    const char binary[] = { 0, '\xff', '<', 'p', 0, '\x7f', '>' };
    const std::vector<juce::MemoryBlock> unreadable = {
        {}, { "not xml at all", 14 }, { "<pattern", 8 }, { "<song><pattern/></song>", 23 },
        { "<?xml version=\"1.0\"?>", 21 }, { binary, sizeof(binary) }
    };
    // A file cut off in the middle of writing: the reader would return a half pattern.
    PatternData::Ptr whole = new PatternData(PatternData::midiPattern);
    AddNotes(*whole, { { 60, 0.0, 1.0 }, { 62, 1.0, 2.0 }, { 64, 2.0, 3.0 } });
    const auto wholeFile = library.getChildFile("Whole.pattern");
    ASSERT_TRUE(whole->SavePatternFile(wholeFile));
    const auto wholeText = wholeFile.loadFileAsString();
    auto cases = unreadable;
    for (const int cut : { wholeText.indexOf("<note"), wholeText.lastIndexOf("</pattern>") })
    {
        ASSERT_GT(cut, 0);
        const auto part = wholeText.substring(0, cut).toStdString();
        cases.emplace_back(part.data(), part.size());
    }

    const auto file = library.getChildFile("Broken.pattern");
    for (const auto& content : cases)
    {
        ASSERT_TRUE(file.replaceWithData(content.getData(), content.getSize()));
        PatternData::Ptr target = new PatternData(PatternData::midiPattern);
        AddNotes(*target, { { 50, 0.0, 1.0 } });
        target->SetName("Mine", true);
        EXPECT_FALSE(target->LoadPatternFile(file)) << content.toString();
        EXPECT_EQ(NotesOf(*target), std::vector<NoteTuple>({ { 50, 0.0, 1.0 } }));
        EXPECT_EQ(target->GetName(), "Mine");
    }

    // Parseable but wrong throughout: read as far as it makes sense, placement kept.
    ASSERT_TRUE(file.replaceWithText("<pattern pattern_type=\"zz\" start_beat=\"nan\" loop_end_beat=\"-1e308\""
                                     " time_signature_denominator=\"0\"><note semitone=\"900\" start=\"abc\""
                                     " end=\"-5\"/><notes count=\"99999\">@@@</notes><scale_lock/></pattern>"));
    PatternData::Ptr target = new PatternData(PatternData::midiPattern);
    target->SetBeatRange(2.0, 6.0);
    EXPECT_TRUE(target->LoadPatternFile(file));
    EXPECT_DOUBLE_EQ(target->GetStartBeat(), 2.0);
    EXPECT_DOUBLE_EQ(target->GetEndBeat(), 6.0);
    for (const auto& note : NotesOf(*target))
        EXPECT_TRUE(juce::isPositiveAndBelow(std::get<0>(note), 128));

    EXPECT_FALSE(target->LoadPatternFile(library.getChildFile("Missing.pattern")));
}

TEST_F(PatternFilesTest, MidiExportReadsBackWithNotesAtTicksOfQuarterNotes)
{
    using namespace PatternFilesTestDetail;
    PatternData::Ptr pattern = new PatternData(PatternData::midiPattern);
    pattern->SetBpm(90.0);
    AddNotes(*pattern, { { 60, 0.0, 1.0 }, { 67, 1.5, 2.25 } });

    const auto file = library.getChildFile("Riff.mid");
    ASSERT_TRUE(pattern->WriteMidiFile(file));
    juce::MidiFile midi;
    ASSERT_TRUE(ReadMidi(file, midi));
    EXPECT_EQ(midi.getTimeFormat(), 960);
    ASSERT_EQ(midi.getNumTracks(), 1);
    const std::vector<std::tuple<double, int, bool>> expected = {
        { 0.0, 60, true }, { 960.0, 60, false }, { 1440.0, 67, true }, { 2160.0, 67, false }
    };
    EXPECT_EQ(NoteEvents(*midi.getTrack(0)), expected);
    // Positions are in quarter notes: the file carries no tempo of its own, whatever the pattern's.
    juce::MidiMessageSequence tempos;
    midi.findAllTempoEvents(tempos);
    EXPECT_EQ(tempos.getNumEvents(), 0);

    // A second export replaces the first.
    pattern->RemoveAllNotes();
    pattern->AddNewNote(48, 4.0, 5.0);
    ASSERT_TRUE(pattern->WriteMidiFile(file));
    juce::MidiFile again;
    ASSERT_TRUE(ReadMidi(file, again));
    ASSERT_EQ(again.getNumTracks(), 1);
    EXPECT_EQ(NoteEvents(*again.getTrack(0)),
              (std::vector<std::tuple<double, int, bool>> { { 3840.0, 48, true }, { 4800.0, 48, false } }));

    PatternData::Ptr empty = new PatternData(PatternData::midiPattern);
    const auto emptyFile = library.getChildFile("Empty.midi");
    ASSERT_TRUE(empty->WriteMidiFile(emptyFile));
    juce::MidiFile emptyMidi;
    ASSERT_TRUE(ReadMidi(emptyFile, emptyMidi));
    EXPECT_EQ(emptyMidi.getTimeFormat(), 960);
    ASSERT_EQ(emptyMidi.getNumTracks(), 1);
    EXPECT_TRUE(NoteEvents(*emptyMidi.getTrack(0)).empty());

    // The offset shifts every tick, as a track export of several patterns needs.
    juce::MidiMessageSequence shifted;
    pattern->FillMidiSequence(shifted, 480.0, 100.0);
    EXPECT_EQ(NoteEvents(shifted), (std::vector<std::tuple<double, int, bool>> { { 2020.0, 48, true }, { 2500.0, 48, false } }));
}

TEST_F(PatternFilesTest, PasteMovesTheEarliestNoteToThePositionAndTheReferencePitchToThePastePitch)
{
    using namespace PatternFilesTestDetail;
    const auto clipboard = MakeNoteArray({ { 60, 1.0, 2.0 }, { 64, 1.00005, 1.5 }, { 67, 3.0, 4.0 } });
    struct Case { int type; int pitch; std::vector<NoteTuple> expected; };
    const Case cases[] = {
        { PatternData::midiPattern, 72, { { 72, 8.0, 9.0 }, { 76, 8.00005, 8.5 }, { 79, 10.0, 11.0 } } },
        { PatternData::drumPattern, 72, { { 68, 8.0, 9.0 }, { 72, 8.00005, 8.5 }, { 75, 10.0, 11.0 } } },
        { PatternData::midiPattern, -1, { { 60, 8.0, 9.0 }, { 64, 8.00005, 8.5 }, { 67, 10.0, 11.0 } } },
    };
    for (const auto& c : cases)
    {
        PatternData::Ptr pattern = new PatternData(c.type);
        pattern->AddNewNote(30, 0.0, 1.0);
        pattern->PasteNotes(*clipboard, 8.0, c.pitch);

        auto notes = NotesOf(*pattern);
        ASSERT_EQ(notes.size(), 4u);
        EXPECT_EQ(notes.front(), NoteTuple(30, 0.0, 1.0));
        notes.erase(notes.begin());
        for (size_t i = 0; i < notes.size(); ++i)
        {
            EXPECT_EQ(std::get<0>(notes[i]), std::get<0>(c.expected[i])) << c.type << "/" << c.pitch;
            EXPECT_NEAR(std::get<1>(notes[i]), std::get<1>(c.expected[i]), 1e-9);
            EXPECT_NEAR(std::get<2>(notes[i]), std::get<2>(c.expected[i]), 1e-9);
        }
        // Only the pasted notes are selected afterwards.
        EXPECT_EQ(pattern->GetSelectedNotes()->GetCount(), 3);
    }
}

TEST_F(PatternFilesTest, DuplicateShiftsByWholeBarsOrBeatsPastTheSelection)
{
    struct Case { double a, b; int numerator, denominator; double shift; };
    const Case cases[] = {
        { 1.5, 3.5, 4, 4, 4.0 },    // span 2, c = 4
        { 0.25, 0.75, 4, 4, 1.0 },  // under a beat: whole beats
        { 0.0, 4.0, 4, 4, 8.0 },    // a span of one bar doubles c to 8
        { 1.0, 3.5, 3, 4, 6.0 },    // 3/4: c = 3
        { 2.0, 2.0, 4, 4, 0.0 },    // nothing to duplicate
        { 0.0, 6.0, 6, 8, 12.0 },   // 6/8: a bar of 3 doubled past the span, to 12
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(PatternData::GetDuplicateShift(c.a, c.b, c.numerator, c.denominator), c.shift)
            << c.a << ".." << c.b << " in " << c.numerator << "/" << c.denominator;

    using namespace PatternFilesTestDetail;
    PatternData::Ptr pattern = new PatternData(PatternData::midiPattern);
    AddNotes(*pattern, { { 60, 1.5, 2.0 }, { 62, 3.0, 3.5 } });
    pattern->SelectAllNotes();
    pattern->DuplicateSelectedNotes();
    EXPECT_EQ(NotesOf(*pattern),
              std::vector<NoteTuple>({ { 60, 1.5, 2.0 }, { 60, 5.5, 6.0 }, { 62, 3.0, 3.5 }, { 62, 7.0, 7.5 } }));
    const auto selected = pattern->GetSelectedNotes();
    ASSERT_EQ(selected->GetCount(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_GE(selected->GetNote(i)->GetStart(), 5.5);
}

TEST_F(PatternFilesTest, RepeatingTheLoopAndFillingARowWriteNotesUpToTheirEnd)
{
    using namespace PatternFilesTestDetail;
    PatternData::Ptr pattern = new PatternData(PatternData::midiPattern);
    pattern->SetLoopRegion(0.0, 2.0, 0.0);
    AddNotes(*pattern, { { 60, 0.0, 0.5 }, { 62, 1.0, 1.5 }, { 60, 4.2, 4.4 } });
    pattern->RepeatLoopNotesUntil(6.0);
    EXPECT_EQ(NotesOf(*pattern), std::vector<NoteTuple>({ { 60, 0.0, 0.5 }, { 60, 2.0, 2.5 }, { 60, 4.0, 4.5 },
                                                          { 62, 1.0, 1.5 }, { 62, 3.0, 3.5 }, { 62, 5.0, 5.5 } }));

    PatternData::Ptr row = new PatternData(PatternData::midiPattern);
    row->SetLoopRegion(0.0, 2.0, 0.0);
    row->SetLoopFlag(true);
    row->SetGridSize(0.25);
    AddNotes(*row, { { 50, 0.6, 0.7 }, { 51, 0.0, 1.0 } });
    row->FillPitchRow(50, 0.0, 0.5);
    const double length = 0.25 - 0.00001;
    std::vector<NoteTuple> expected;
    for (double x : { 0.0, 0.5, 1.0, 1.5 })
        expected.emplace_back(50, x, x + length);
    expected.emplace_back(51, 0.0, 1.0);
    const auto notes = NotesOf(*row);
    ASSERT_EQ(notes.size(), expected.size());
    for (size_t i = 0; i < notes.size(); ++i)
    {
        EXPECT_EQ(std::get<0>(notes[i]), std::get<0>(expected[i]));
        EXPECT_NEAR(std::get<1>(notes[i]), std::get<1>(expected[i]), 1e-9);
        EXPECT_NEAR(std::get<2>(notes[i]), std::get<2>(expected[i]), 1e-9);
    }

    // A step that would write millions of notes, or a pitch outside the rows, changes nothing.
    row->FillPitchRow(50, 0.0, 1.0e-9);
    row->FillPitchRow(-1, 0.0, 0.5);
    EXPECT_EQ(NotesOf(*row).size(), expected.size());

    row->RemoveNotesInRange(-1, 0.4, 1.1);
    // Gone: 50 at 0.5 (middle 0.625) and the long 51 (middle 0.5); 50 at 1.0 has its middle past 1.1.
    EXPECT_EQ(NotesOf(*row).size(), 3u);
}

TEST_F(PatternFilesTest, EndingAnAuditionRestoresThePatternFromBeforeTheFirstFile)
{
    using namespace PatternFilesTestDetail;
    juce::Array<juce::File> files;
    for (int i = 0; i < 3; ++i)
    {
        PatternData::Ptr source = new PatternData(PatternData::midiPattern);
        source->AddNewNote(70 + i, (double) i, i + 1.0);
        source->SetLoopRegion(0.0, 4.0 * (i + 1), 0.0);
        files.add(library.getChildFile("Take" + juce::String(i) + ".pattern"));
        ASSERT_TRUE(source->SavePatternFile(files.getLast()));
    }

    PatternData::Ptr pattern = new PatternData(PatternData::midiPattern);
    AddNotes(*pattern, { { 40, 0.5, 1.0 } });
    pattern->SetLoopRegion(0.0, 16.0, 0.0);
    pattern->SetName("Verse", true);
    for (const auto& file : files)
        pattern->AuditionPatternFile(file);
    EXPECT_EQ(NotesOf(*pattern), std::vector<NoteTuple>({ { 72, 2.0, 3.0 } }));
    EXPECT_TRUE(pattern->IsAuditioning());

    pattern->EndAudition();
    EXPECT_FALSE(pattern->IsAuditioning());
    EXPECT_EQ(NotesOf(*pattern), std::vector<NoteTuple>({ { 40, 0.5, 1.0 } }));
    EXPECT_DOUBLE_EQ(pattern->GetLoopEndBeat(), 16.0);
    EXPECT_EQ(pattern->GetName(), "Verse");
}

//==============================================================================
// A real worker pool stands in for the program's.
class PatternFilesJobTest : public PatternFilesTest
{
protected:
    void SetUp() override
    {
        PatternFilesTest::SetUp();
        previous = g_worker_thread_pool;
        pool = std::make_unique<WorkerThreadPool>("PatternFilesTestPool", false);
        g_worker_thread_pool = pool.get();
    }

    void TearDown() override
    {
        g_worker_thread_pool = previous;
        pool.reset();
        PatternFilesTest::TearDown();
    }

    // True once the pool has nothing queued or running (5 s at most).
    bool WaitForPool()
    {
        for (int i = 0; i < 1000 && pool->IsBusy(); ++i)
            juce::Thread::sleep(5);
        return ! pool->IsBusy();
    }

    WorkerThreadPool* previous = nullptr;
    std::unique_ptr<WorkerThreadPool> pool;
};

TEST_F(PatternFilesJobTest, JobsRunOnThePoolAndPasteShowsProgressOnlyForLargePastes)
{
    using namespace PatternFilesTestDetail;
    auto makeClipboard = [](int count)
    {
        NoteArray::Ptr notes = new NoteArray();
        for (int i = 0; i < count; ++i)
        {
            NoteData::Ptr n = new NoteData();
            n->SetSemitone(60);
            n->SetStart(i);
            n->SetEnd(i + 0.5);
            notes->Add(n.get());
        }
        return notes;
    };

    PatternData::Ptr pattern = new PatternData(PatternData::midiPattern);
    auto clipboard = makeClipboard(512);
    pattern->PasteNotesAsync(*clipboard, 0.0, -1);
    clipboard->Clear(); // the job pastes its own copy
    ASSERT_TRUE(WaitForPool());
    EXPECT_EQ(pattern->GetPendingJob(), PatternData::noJob);
    EXPECT_EQ(NotesOf(*pattern).size(), 512u);
    EXPECT_TRUE(pool->GetProgressText().isEmpty());

    pattern->PasteNotesAsync(*makeClipboard(513), 1000.0, -1);
    ASSERT_TRUE(WaitForPool());
    EXPECT_EQ(pool->GetProgressText(), "Pasting");
    EXPECT_EQ(NotesOf(*pattern).size(), 1025u);

    const auto patternFile = library.getChildFile("Async.pattern");
    pattern->SavePatternFileAsync(patternFile);
    ASSERT_TRUE(WaitForPool()); // a new schedule would replace a save still queued
    const auto midiFile = library.getChildFile("Async.mid");
    pattern->ExportMidiFileAsync(midiFile);
    ASSERT_TRUE(WaitForPool());
    EXPECT_TRUE(patternFile.existsAsFile());
    EXPECT_EQ(pattern->GetPatternFilePath(), patternFile);
    juce::MidiFile midi;
    ASSERT_TRUE(ReadMidi(midiFile, midi));
    EXPECT_EQ(NoteEvents(*midi.getTrack(0)).size(), 2u * 1025u);
    EXPECT_EQ(pool->GetProgressText(), "Exporting MIDI");

    // Auditioning on the pool, then loading another file for good: the audition's backup goes.
    PatternData::Ptr other = new PatternData(PatternData::midiPattern);
    other->AddNewNote(90, 0.0, 1.0);
    const auto otherFile = library.getChildFile("Other.pattern");
    ASSERT_TRUE(other->SavePatternFile(otherFile));

    PatternData::Ptr listener = new PatternData(PatternData::midiPattern);
    listener->AddNewNote(20, 0.0, 1.0);
    listener->AuditionPatternFileAsync(patternFile);
    ASSERT_TRUE(WaitForPool());
    EXPECT_TRUE(listener->IsAuditioning());
    EXPECT_EQ(NotesOf(*listener).size(), 1025u);
    listener->LoadPatternFileAsync(otherFile);
    ASSERT_TRUE(WaitForPool());
    EXPECT_FALSE(listener->IsAuditioning());
    listener->EndAudition();
    EXPECT_EQ(NotesOf(*listener), std::vector<NoteTuple>({ { 90, 0.0, 1.0 } }));
    EXPECT_EQ(listener->GetName(), "Other");
}

TEST_F(PatternFilesJobTest, WithoutAPoolNothingIsScheduled)
{
    g_worker_thread_pool = nullptr;
    PatternData::Ptr pattern = new PatternData(PatternData::midiPattern);
    pattern->AddNewNote(60, 0.0, 1.0);
    const auto file = library.getChildFile("Never.pattern");
    pattern->SavePatternFileAsync(file);
    EXPECT_EQ(pattern->GetPendingJob(), PatternData::noJob);
    EXPECT_FALSE(file.exists());
}

TEST_F(PatternFilesJobTest, AudioFileLoadsOnThePoolFromTheSongsAudioFolder)
{
    const PlayerTestFiles::PlayerEnvironment environment;
    const auto songFolder = library.getChildFile("Song");
    const auto wavFile = songFolder.getChildFile("Audio Files").getChildFile("Hit.wav");
    ASSERT_TRUE(wavFile.getParentDirectory().createDirectory());
    ASSERT_TRUE(PlayerTestFiles::WriteSignalWav(wavFile, 4410, 2));

    PatternData::Ptr midi = new PatternData(PatternData::midiPattern);
    midi->LoadAudioFileAsync("Hit.wav", 120.0, 120.0, songFolder);
    EXPECT_EQ(midi->GetPendingJob(), PatternData::noJob); // audio patterns only

    PatternData::Ptr pattern = new PatternData(PatternData::audioPattern);
    pattern->LoadAudioFileAsync("Hit.wav", 120.0, 120.0, songFolder);
    ASSERT_TRUE(WaitForPool());
    EXPECT_EQ(pattern->GetPendingJob(), PatternData::noJob);
    EXPECT_TRUE(pattern->HasAudioPlayer());
    EXPECT_EQ(pattern->GetAudioFile(), wavFile);
    EXPECT_DOUBLE_EQ(pattern->GetAudioGain(), 1.0);
}
