#include "model/NoteEditorUndo.h"

#include "model/SemitoneArray.h"

NoteEditorUndo::NoteEditorUndo(TrackData* owner, PatternData* notes)
    : UndoAction(notes), pattern(notes), track(owner)
{
    if (pattern == nullptr)
        return;

    for (int pitch = 0; pitch < SemitoneArray::numSemitones; ++pitch)
    {
        for (int i = 0; i < pattern->GetNumNotesAtSemitone(pitch); ++i)
        {
            auto* note = pattern->GetNoteAtSemitone(pitch, i);
            if (note == nullptr)
                continue;

            NoteEntry entry;
            entry.start = note->GetStart();
            entry.end = note->GetEnd();
            entry.semitone = note->GetSemitone();
            entry.velocity = note->GetVelocity();
            entry.pan = note->GetPan();
            entry.pitchOffset = note->GetPitchOffset();
            entry.subDivision = note->GetSubDivision();
            entry.reverse = note->GetReverse() ? 1 : 0;
            entry.velocityJitter = note->GetVelocityJitter();
            entry.panJitter = note->GetPanJitter();
            entry.filterLowCut = note->GetFilterLowCut();
            entry.filterHighCut = note->GetFilterHighCut();
            entry.probability = note->GetProbability();
            entry.selected = note->IsSelected();
            entry.note = note;
            entries.push_back(std::move(entry));
        }
    }

    view.viewportStart = pattern->GetStart();
    view.viewportEnd = pattern->GetEnd();
    view.selectionStart = pattern->GetSelectionStartBeat();
    view.selectionEnd = pattern->GetSelectionEndBeat();
    view.lowerBound = pattern->GetLowerBound();
    view.upperBound = pattern->GetUpperBound();
    view.looping = pattern->IsLooping();
    view.loopStart = pattern->GetLoopStartBeat();
    view.loopEnd = pattern->GetLoopEndBeat();
    view.highNote = pattern->GetHighNote();
    view.lowNote = pattern->GetLowNote();
}

NoteEditorUndo::~NoteEditorUndo()
{
    // Entries last to first, then the objects, then (in the base) the target.
    while (! entries.empty())
        entries.pop_back();
    track = nullptr;
    pattern = nullptr;
}

void NoteEditorUndo::Restore()
{
    if (pattern == nullptr)
        return;

    pattern->RemoveAllNotes();

    for (const auto& entry : entries)
    {
        auto& note = *entry.note;
        note.SetStart(entry.start);
        note.SetEnd(entry.end);
        note.SetSemitone(entry.semitone);
        note.SetVelocity(entry.velocity);
        note.SetPan(entry.pan);
        note.SetPitchOffset(entry.pitchOffset);
        note.SetSubDivision(entry.subDivision);
        note.SetReverse(entry.reverse != 0);
        note.SetVelocityJitter(entry.velocityJitter);
        note.SetPanJitter(entry.panJitter);
        // The cuts limit each other: open the range first so that both kept values fit.
        note.SetFilterLowCut(0.0);
        note.SetFilterHighCut(entry.filterHighCut);
        note.SetFilterLowCut(entry.filterLowCut);
        note.SetProbability(entry.probability);
        pattern->AddNote(entry.note.get());
        note.SetSelectedFlag(entry.selected);
    }

    pattern->SetLowerBound(view.lowerBound);
    pattern->SetViewportUpperBound(view.upperBound);
    pattern->SetStart(view.viewportStart);
    pattern->SetEnd(view.viewportEnd);
    pattern->SetSelectionStartBeat(view.selectionStart);
    pattern->SetSelectionEndBeat(view.selectionEnd);
    pattern->SetLoopStartBeat(view.loopStart, true);
    pattern->SetLoopEndBeat(view.loopEnd, true);
    pattern->SetLoopFlag(view.looping);
    pattern->SetHighNote(view.highNote);
    pattern->SetLowNote(view.lowNote);
}

UndoAction::Ptr NoteEditorUndo::CloneCurrent()
{
    return new NoteEditorUndo(track.get(), pattern.get());
}
