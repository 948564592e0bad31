#include <gtest/gtest.h>

#include "model/UndoRules.h"
#include "model/UndoStack.h"
#include "model/UndoStackHost.h"
#include "server/DataVar.h"
#include "server/RequestVocabulary.h"

#include <deque>
#include <functional>
#include <map>

namespace UndoStackTestDetail
{
// A document with one value; a snapshot record puts the value it saw back.
struct Document
{
    int value = 0;
    int restores = 0;
};

class ValueSnapshot : public UndoAction
{
public:
    ValueSnapshot(Document& d, GraphTEObject* target = nullptr, int type = 0, int function = 0)
        : UndoAction(target, type, function), document(d), saved(d.value)
    {
    }

    void Restore() override
    {
        document.value = saved;
        ++document.restores;
        if (onRestore)
            onRestore();
    }

    Ptr CloneCurrent() override
    {
        return new ValueSnapshot(document, GetTarget(), GetDataType(), GetDataFunction());
    }

    std::function<void()> onRestore;

private:
    Document& document;
    int saved;
};

// The graph server's side: objects by (data type, index), the selected one at index -1.
class FakeHost : public UndoStackHost
{
public:
    GraphTEObject* ResolveUndoTarget(int dataType, const DataVar& targetValue) override
    {
        const int index = targetValue.GetKind() == DataVar::kindInt ? targetValue.GetInt() : -1;
        auto found = objects.find({ dataType, index });
        return found != objects.end() ? found->second.get() : nullptr;
    }

    UndoAction::Ptr MakeSnapshotRecord(UndoSnapshotKind kind) override
    {
        snapshotsAsked.push_back(kind);
        if (kind == UndoSnapshotKind::NoteEditor)
            return new ValueSnapshot(document, ResolveUndoTarget(DT_PATTERN, DataVar()));
        if (kind == UndoSnapshotKind::TrackList)
            return new ValueSnapshot(document, ResolveUndoTarget(DT_SONG, DataVar()));
        return nullptr; // e.g. a pattern grid while the song shows neither view
    }

    UndoAction::Ptr MakeValueRecord(GraphTEObject& target, int dataType, int dataFunction, const DataVar&,
                                    const DataVar&) override
    {
        return new ValueSnapshot(document, &target, dataType, dataFunction);
    }

    void UndoStateChanged() override { ++notices; }

    Document document;
    std::map<std::pair<int, int>, GraphTEObject::Ptr> objects;
    std::vector<UndoSnapshotKind> snapshotsAsked;
    int notices = 0;
};

// What the ring must behave like: the undoable and redoable states, at most ten in all.
struct ReferenceHistory
{
    std::deque<int> past;
    std::vector<int> future;
    int current = 0;

    void Edit(int value)
    {
        past.push_back(current);
        if ((int) past.size() > UndoStack::defaultCapacity)
            past.pop_front();
        future.clear();
        current = value;
    }
    void Undo()
    {
        if (past.empty())
            return;
        future.push_back(current);
        current = past.back();
        past.pop_back();
    }
    void Redo()
    {
        if (future.empty())
            return;
        past.push_back(current);
        current = future.back();
        future.pop_back();
    }
};
} // namespace UndoStackTestDetail

// Fixture: a stack over one document; Edit snapshots the value, then changes it.
class UndoStackTest : public testing::Test
{
protected:
    void Edit(int value)
    {
        stack.Push(new UndoStackTestDetail::ValueSnapshot(host.document));
        host.document.value = value;
    }

    void Repeat(int count, void (UndoStack::*step)())
    {
        for (int i = 0; i < count; ++i)
            (stack.*step)();
    }

    UndoStackTestDetail::FakeHost host;
    UndoStack stack { &host };
};

TEST_F(UndoStackTest, TenUndosThenRedosWalkTheWholeRing)
{
    for (int v = 1; v <= 10; ++v)
        Edit(v);
    EXPECT_TRUE(stack.CanUndo());
    EXPECT_FALSE(stack.CanRedo());

    for (int expected = 9; expected >= 0; --expected)
    {
        stack.Undo();
        EXPECT_EQ(host.document.value, expected);
    }
    EXPECT_FALSE(stack.CanUndo());
    EXPECT_TRUE(stack.CanRedo());
    EXPECT_EQ(stack.GetCursor(), stack.GetOldestPosition());
    EXPECT_EQ(stack.Top(), nullptr);

    stack.Undo(); // nothing left to undo
    EXPECT_EQ(host.document.value, 0);
    EXPECT_EQ(host.document.restores, 10);

    stack.Redo();
    EXPECT_EQ(host.document.value, 1);
    EXPECT_TRUE(stack.CanUndo());
    for (int expected = 2; expected <= 10; ++expected)
    {
        stack.Redo();
        EXPECT_EQ(host.document.value, expected);
    }
    EXPECT_FALSE(stack.CanRedo());
    stack.Redo();
    EXPECT_EQ(host.document.value, 10);

    // Undo after redo again walks back through the same states.
    stack.Undo();
    stack.Undo();
    EXPECT_EQ(host.document.value, 8);
}

TEST_F(UndoStackTest, TheEleventhPushDropsTheOldestRecord)
{
    for (int v = 1; v <= 12; ++v)
        Edit(v);
    int steps = 0;
    while (stack.CanUndo())
    {
        stack.Undo();
        ++steps;
    }
    EXPECT_EQ(steps, 10);
    EXPECT_EQ(host.document.value, 2); // the snapshots before the first two edits are gone

    for (int p = 0; p < stack.GetCapacity() + 2; ++p)
        EXPECT_TRUE(p < stack.GetCapacity() ? stack.GetRecordAt(p) != nullptr : stack.GetRecordAt(p) == nullptr);
}

TEST_F(UndoStackTest, PushAfterUndoDropsWhatOnlyRedoCouldReach)
{
    for (int v = 1; v <= 5; ++v)
        Edit(v);
    stack.Undo();
    stack.Undo();
    ASSERT_EQ(host.document.value, 3);
    ASSERT_TRUE(stack.CanRedo());

    Edit(99);
    EXPECT_FALSE(stack.CanRedo());
    stack.Redo();
    EXPECT_EQ(host.document.value, 99);

    std::vector<int> undone;
    while (stack.CanUndo())
    {
        stack.Undo();
        undone.push_back(host.document.value);
    }
    EXPECT_EQ(undone, (std::vector<int> { 3, 2, 1, 0 }));

    std::vector<int> redone;
    while (stack.CanRedo())
    {
        stack.Redo();
        redone.push_back(host.document.value);
    }
    EXPECT_EQ(redone, (std::vector<int> { 1, 2, 3, 99 }));
}

TEST_F(UndoStackTest, LongMixedSequencesMatchAPlainHistory)
{
    for (int seed : { 1, 7, 42 })
    {
        SCOPED_TRACE(seed);
        stack.Reset();
        host.document.value = 0;
        UndoStackTestDetail::ReferenceHistory reference;
        juce::Random random(seed);

        for (int step = 0; step < 3000; ++step)
        {
            const int choice = random.nextInt(10);
            if (choice < 4)
            {
                const int value = step + 1;
                Edit(value);
                reference.Edit(value);
            }
            else if (choice < 7)
            {
                stack.Undo();
                reference.Undo();
            }
            else
            {
                stack.Redo();
                reference.Redo();
            }
            ASSERT_EQ(host.document.value, reference.current) << "step " << step;
            ASSERT_EQ(stack.CanUndo(), ! reference.past.empty()) << "step " << step;
            ASSERT_EQ(stack.CanRedo(), ! reference.future.empty()) << "step " << step;
        }
    }
}

TEST_F(UndoStackTest, ResetEmptiesTheStackAndAnnouncesTheFlags)
{
    EXPECT_EQ(host.notices, 0);
    Edit(1);
    EXPECT_EQ(host.notices, 1);
    Edit(2);
    EXPECT_EQ(host.notices, 1);
    stack.Undo();
    EXPECT_EQ(host.notices, 2); // can redo came on
    stack.Reset();
    EXPECT_EQ(host.notices, 4);
    EXPECT_FALSE(stack.CanUndo());
    EXPECT_FALSE(stack.CanRedo());
    EXPECT_EQ(stack.GetCursor(), -1);
    EXPECT_EQ(stack.GetRecordAt(0), nullptr);
    stack.Undo();
    stack.Redo();
    stack.Push(nullptr);
    EXPECT_FALSE(stack.CanUndo());
}

TEST_F(UndoStackTest, RestoringRecordsNothingAndSurvivesAReset)
{
    host.objects[{ DT_TRACK, 0 }] = new GraphTEObject();

    // A restore sends requests of its own; none of them makes a record.
    auto* record = new UndoStackTestDetail::ValueSnapshot(host.document);
    record->onRestore = [this] {
        EXPECT_TRUE(stack.IsRestoring());
        stack.PushUndoForChange(DT_TRACK, DF_PAN, DataVar::FromInt(0), DataVar::FromDouble(0.5));
        stack.Undo();
    };
    stack.Push(record);
    host.document.value = 5;
    stack.Undo();
    EXPECT_FALSE(stack.IsRestoring());
    EXPECT_EQ(host.document.value, 0);
    EXPECT_EQ(host.document.restores, 1);
    EXPECT_TRUE(stack.CanRedo());
    EXPECT_FALSE(stack.CanUndo());

    // A restore whose request empties the stack leaves it empty and consistent.
    auto* resetting = new UndoStackTestDetail::ValueSnapshot(host.document);
    resetting->onRestore = [this] { stack.Reset(); };
    stack.Push(resetting);
    stack.Undo();
    EXPECT_FALSE(stack.CanUndo());
    EXPECT_FALSE(stack.CanRedo());
    EXPECT_EQ(stack.GetCursor(), -1);
    Edit(3);
    stack.Undo();
    EXPECT_EQ(host.document.value, 0);
}

TEST_F(UndoStackTest, ValueChangesMergeWithinTheWindow)
{
    GraphTEObject::Ptr track = new GraphTEObject();
    GraphTEObject::Ptr otherTrack = new GraphTEObject();
    host.objects[{ DT_TRACK, 0 }] = track;
    host.objects[{ DT_TRACK, 1 }] = otherTrack;
    const auto first = DataVar::FromInt(0);
    const auto value = DataVar::FromDouble(0.25);

    stack.PushUndoForChange(DT_TRACK, DF_PAN, first, value);
    auto* panRecord = stack.Top();
    ASSERT_NE(panRecord, nullptr);
    EXPECT_EQ(panRecord->GetTarget(), track.get());
    stack.PushUndoForChange(DT_TRACK, DF_PAN, first, value);
    EXPECT_EQ(stack.Top(), panRecord);
    EXPECT_EQ(stack.GetNewestPosition(), 0);

    // 1600 ms after the first change a new record starts.
    panRecord->SetTimeStamp(UndoAction::Now() - 1600);
    stack.PushUndoForChange(DT_TRACK, DF_PAN, first, value);
    EXPECT_EQ(stack.GetNewestPosition(), 1);

    // Another function or another object of the same type: records of their own.
    stack.PushUndoForChange(DT_TRACK, DF_MUTE, first, DataVar::FromBool(true));
    EXPECT_EQ(stack.GetNewestPosition(), 2);
    stack.PushUndoForChange(DT_TRACK, DF_MUTE, DataVar::FromInt(1), DataVar::FromBool(true));
    EXPECT_EQ(stack.GetNewestPosition(), 3);
    EXPECT_EQ(stack.Top()->GetTarget(), otherTrack.get());

    // Not undoable, or no target: nothing.
    stack.PushUndoForChange(DT_TRACK, DF_BPM, first, value);
    stack.PushUndoForChange(DT_TRACK, DF_PAN, DataVar::FromInt(5), value);
    stack.PushUndoForChange(DT_GLOBAL, DF_NAME, first, DataVar::FromString("x"));
    EXPECT_EQ(stack.GetNewestPosition(), 3);

    // Switched off: nothing.
    stack.SetSuspended(true);
    stack.PushUndoForChange(DT_TRACK, DF_SOLO, first, DataVar::FromBool(true));
    EXPECT_EQ(stack.GetNewestPosition(), 3);
    stack.SetSuspended(false);
    stack.PushUndoForChange(DT_TRACK, DF_SOLO, first, DataVar::FromBool(true));
    EXPECT_EQ(stack.GetNewestPosition(), 4);
}

TEST_F(UndoStackTest, StructuralSnapshots)
{
    GraphTEObject::Ptr song = new GraphTEObject();
    GraphTEObject::Ptr pattern = new GraphTEObject();
    host.objects[{ DT_SONG, -1 }] = song;
    host.objects[{ DT_SONG, 0 }] = song;

    // A structural record carries type 0 and so takes in any value change of its target.
    stack.PushUndoForChange(DT_TRACK, DF_UNDO, {}, {});
    ASSERT_NE(stack.Top(), nullptr);
    EXPECT_EQ(stack.Top()->GetTarget(), song.get());
    stack.PushUndoForChange(DT_SONG, DF_BPM, DataVar::FromInt(0), DataVar::FromDouble(140.0));
    EXPECT_EQ(stack.GetNewestPosition(), 0);

    // A pattern grid snapshot the host cannot make records nothing.
    stack.PushUndoForChange(DT_PATTERN, DF_UNDO, {}, {});
    EXPECT_EQ(stack.GetNewestPosition(), 0);
    EXPECT_EQ(host.snapshotsAsked.back(), UndoSnapshotKind::PatternGrid);

    // Note edits on one pattern in quick succession share one snapshot.
    host.objects[{ DT_PATTERN, -1 }] = pattern;
    stack.PushUndoForChange(DT_NOTE, DF_UNDO, {}, {});
    EXPECT_EQ(stack.GetNewestPosition(), 1);
    stack.PushUndoForChange(DT_NOTE, DF_UNDO, {}, {});
    EXPECT_EQ(stack.GetNewestPosition(), 1);
    stack.Top()->SetTimeStamp(UndoAction::Now() - 2000);
    stack.PushUndoForChange(DT_NOTE, DF_UNDO, {}, {});
    EXPECT_EQ(stack.GetNewestPosition(), 2);

    // The envelope editor's whole-pattern snapshot, only for patterns.
    stack.PushUndoForChange(DT_PATTERN, DF_ENVELOPE_POINT, {}, {});
    EXPECT_EQ(host.snapshotsAsked.back(), UndoSnapshotKind::WholePattern);
    const auto asked = host.snapshotsAsked.size();
    stack.PushUndoForChange(DT_TRACK, DF_ENVELOPE_POINT, {}, {});
    stack.PushUndoForChange(DT_GLOBAL, DF_UNDO, {}, {});
    EXPECT_EQ(host.snapshotsAsked.size(), asked);

    // Without a host nothing is recorded at all.
    UndoStack alone;
    alone.PushUndoForChange(DT_TRACK, DF_UNDO, {}, {});
    EXPECT_FALSE(alone.CanUndo());
}

TEST(UndoAction, MergingAndRecency)
{
    UndoStackTestDetail::Document document;
    GraphTEObject::Ptr track = new GraphTEObject();
    GraphTEObject::Ptr other = new GraphTEObject();
    UndoAction::Ptr value = new UndoStackTestDetail::ValueSnapshot(document, track.get(), DT_TRACK, DF_PAN);
    UndoAction::Ptr structural = new UndoStackTestDetail::ValueSnapshot(document, track.get());
    value->SetTimeStamp(0xfffffff0u); // the counter wraps between the stamp and now
    structural->SetTimeStamp(0xfffffff0u);
    const juce::uint32 soon = 100, late = 0xfffffff0u + 1500;

    EXPECT_TRUE(value->IsMergeable(DT_TRACK, DF_PAN, track.get(), soon));
    EXPECT_FALSE(value->IsMergeable(DT_TRACK, DF_MUTE, track.get(), soon));
    EXPECT_FALSE(value->IsMergeable(DT_SONG, DF_PAN, track.get(), soon));
    EXPECT_FALSE(value->IsMergeable(DT_TRACK, DF_PAN, other.get(), soon));
    EXPECT_FALSE(value->IsMergeable(DT_TRACK, DF_PAN, nullptr, soon));
    EXPECT_FALSE(value->IsMergeable(DT_TRACK, DF_PAN, track.get(), late));
    EXPECT_TRUE(value->IsMergeable(DT_TRACK, DF_PAN, track.get(), late - 1));

    EXPECT_TRUE(structural->IsMergeable(DT_SONG, DF_BPM, track.get(), soon));
    EXPECT_FALSE(structural->IsMergeable(DT_SONG, DF_BPM, other.get(), soon));
    EXPECT_TRUE(structural->IsRecentFor(track.get(), soon));
    EXPECT_FALSE(structural->IsRecentFor(track.get(), late));
    EXPECT_FALSE(structural->IsRecentFor(nullptr, soon));

    // The record keeps its target alive.
    EXPECT_EQ(track->getReferenceCount(), 3);
}

TEST(UndoRules, SnapshotKindsAndUndoableValues)
{
    const std::pair<std::pair<int, int>, UndoSnapshotKind> kinds[] = {
        { { DT_SONG, DF_UNDO }, UndoSnapshotKind::TrackList },
        { { DT_PATTERN, DF_UNDO }, UndoSnapshotKind::PatternGrid },
        { { DT_NOTE, DF_UNDO }, UndoSnapshotKind::NoteEditor },
        { { DT_DRUM_AUDIO_FILE_SOUND, DF_UNDO }, UndoSnapshotKind::DrumSounds },
        { { DT_CLIP_SCENE, DF_UNDO }, UndoSnapshotKind::ClipPatternGrid },
        { { DT_DRUM_PATTERN, DF_UNDO }, UndoSnapshotKind::WholePattern },
        { { DT_MPE_NOTE_AUTOMATION_POINT, DF_UNDO }, UndoSnapshotKind::MpeNoteAutomationPoints },
        { { DT_PATTERN, DF_ENVELOPE_POINT }, UndoSnapshotKind::WholePattern },
        { { DT_NOTE, DF_ENVELOPE_POINT }, UndoSnapshotKind::None },
        { { DT_GLOBAL, DF_UNDO }, UndoSnapshotKind::None },
        { { DT_TRACK, DF_PAN }, UndoSnapshotKind::None },
    };
    for (const auto& [pair, kind] : kinds)
        EXPECT_EQ(GetUndoSnapshotKind(pair.first, pair.second), kind) << pair.first << " " << pair.second;

    const std::pair<std::pair<int, int>, bool> values[] = {
        { { DT_TRACK, DF_PAN }, true },          { { DT_TRACK, DF_BPM }, false },
        { { DT_SONG, DF_BPM }, true },           { { DT_SONG, DF_HEIGHT }, false },
        { { DT_CLIP_SCENE, DF_SHOW_MIXER_VIEW }, true }, { { DT_CLIP_SCENE, DF_MUTE }, false },
        { { DT_DRUM_SOUND, DF_REVERSE }, true }, { { DT_STREAM_PROCESSOR, DF_BYPASS }, true },
        { { DT_STREAM_PROCESSOR, DF_PAN }, false }, { { DT_PATTERN, DF_PRESERVE_PITCH }, true },
        { { DT_NOTE, DF_NAME }, false },         { { DT_GLOBAL, DF_SHOW_CLIP_VIEW }, false },
    };
    for (const auto& [pair, undoable] : values)
        EXPECT_EQ(IsValueUndoable(pair.first, pair.second), undoable) << pair.first << " " << pair.second;
}
