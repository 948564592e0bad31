#include "model/PatternUndo.h"

PatternUndo::PatternUndo(PatternData* source)
    : UndoAction(nullptr), pattern(source)
{
    if (pattern == nullptr)
        return;

    savedCopy = new PatternData(pattern->GetPatternType());
    savedCopy->CopyPatternFrom(pattern.get(), true);
}

PatternUndo::~PatternUndo()
{
    savedCopy = nullptr;
    pattern = nullptr;
}

void PatternUndo::Restore()
{
    if (pattern != nullptr && savedCopy != nullptr)
        pattern->CopyPatternFrom(savedCopy.get(), true);
}

UndoAction::Ptr PatternUndo::CloneCurrent()
{
    return new PatternUndo(pattern.get());
}
