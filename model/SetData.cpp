#include "model/SetData.h"

#include "core/AppGlobals.h"
#include "core/SessionLogger.h"
#include "core/WorkerThreadPool.h"
#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/SwingPresetList.h"
#include "model/TrackData.h"

namespace SetDataDetail
{
const char* const masterBusName = "Global Master Bus";
}

SetData::SetData()
    : juce::ThreadPoolJob("SetDataJob"),
      grid((size_t) (gridSize * gridSize)),
      swingPresets(std::make_unique<SwingPresetList>()),
      millisecondClock([] { return juce::Time::getMillisecondCounter(); })
{
    SetTypeTag(setTypeTag);
    CreateMidiInputJacks(1);
    CreateMidiOutputJacks(1);
    CreateAudioInputJacks(64);
    CreateAudioOutputJacks(64);
    masterBus = new RackData(masterBusRackType);
    masterBus->SetName(SetDataDetail::masterBusName, true);
    Clear();
}

SetData::~SetData()
{
    // An open in flight ends before the set goes.
    stopTimer();
    cancelPendingUpdate();
    if (g_worker_thread_pool != nullptr)
        g_worker_thread_pool->RemoveJob(this);

    Clear();
    masterBus = nullptr;
}

void SetData::Clear()
{
    EmptyGrid();
    if (masterBus != nullptr)
    {
        masterBus->Clear();
        masterBus->SetName(SetDataDetail::masterBusName, true);
    }
    ChildListData::Clear();
}

void SetData::EmptyGrid()
{
    for (auto& cell : grid)
        cell = nullptr;
}

//==============================================================================
SongData* SetData::GetSongAt(int index) const
{
    if (index < 0)
        index = juce::jmax(0, GetSelectedIndex());
    return dynamic_cast<SongData*>(GetChild(index));
}

SongData* SetData::AddSong(SongData* song, int index)
{
    if (song == nullptr)
        return nullptr;

    // A song without a file has no name to make unique; its stored name is left alone.
    if (song->GetName().isNotEmpty())
        song->SetName(MakeUniqueChildName(song->GetName()), song->GetNameSetByUser());

    // A song read from a set element sits where its element's "x" and "y" put it.
    const int column = song->GetGridColumn();
    const int row = song->GetGridRow();
    if (! IsInsideGrid(column, row) || CellAt(CellIndex(column, row)) != nullptr)
        PlaceSongInFreeCell(song);
    else
        PlaceSongAt(song, column, row);

    AddChild(song, index);
    if (! reading)
        SelectSong(song);
    return song;
}

void SetData::RemoveSong(int index)
{
    auto* song = (index >= 0) ? GetSongAt(index) : nullptr;
    if (song == nullptr)
        return;

    const int cell = FindCellOf(song);
    if (cell >= 0)
        CellAt(cell) = nullptr;
    RemoveChildAt(index, false);
    SelectChild(-1, true);
}

//==============================================================================
bool SetData::HoldOffPassed() const
{
    if (! holdOffSet)
        return true;
    // Signed difference so the counter's wrap-around does not freeze the selection.
    return (juce::int32) (millisecondClock() - selectionHoldOff) > 0;
}

void SetData::SetMillisecondClock(std::function<juce::uint32()> clock)
{
    if (clock != nullptr)
        millisecondClock = std::move(clock);
}

void SetData::SelectSong(SongData* song)
{
    if (song != nullptr && ! HoldOffPassed())
        return;

    // Only a song that is really selected counts as current here: with none selected, selecting
    // the first song must still select it.
    auto* current = GetSelectedIndex() >= 0 ? GetSongAt(-1) : nullptr;
    const bool differs = song == nullptr || current == nullptr || current->GetUid() != song->GetUid();

    if (current != nullptr && differs)
        SelectChild(-1, true);

    if (song != nullptr && differs)
        SelectChild(FindChildIndex(song), true);

    if (song != nullptr)
    {
        selectionHoldOff = millisecondClock() + (juce::uint32) selectionHoldOffMs;
        holdOffSet = true;
    }
}

void SetData::SelectSongAt(int index)
{
    auto* song = index >= 0 ? GetSongAt(index) : nullptr;
    if (song != nullptr && ! HoldOffPassed())
        return;

    masterBusSelected = false;
    SelectSong(song);
    SelectChild(index, true);
}

void SetData::SelectNextSong()
{
    StepSongSelection(1);
}

void SetData::SelectPreviousSong()
{
    StepSongSelection(-1);
}

bool SetData::HasPluginEditor() const
{
    auto* song = GetSongAt(-1);
    auto* track = song != nullptr ? song->GetTrack(-1) : nullptr;
    auto* rack = track != nullptr ? track->GetRack() : nullptr;
    auto* chain = rack != nullptr ? rack->GetChain(-1) : nullptr;
    return chain != nullptr && chain->GetSlot(-1) != nullptr;
}

void SetData::StepSongSelection(int direction)
{
    const int count = GetNumChildren();
    if (count == 0)
        return;

    if (listOrderNavigation)
    {
        const int selected = GetSelectedIndex();
        if (selected < 0)
            SelectSong(GetSongAt(direction > 0 ? 0 : count - 1));
        else
            SelectSong(GetSongAt((selected + direction + count) % count));
        return;
    }

    auto* selected = GetSelectedIndex() >= 0 ? GetSongAt(-1) : nullptr;
    const int start = selected != nullptr ? FindCellOf(selected) : -1;
    if (start < 0)
        return;

    const int cellCount = gridSize * gridSize;
    for (int step = 1; step <= cellCount; ++step)
        if (auto* song = grid[(size_t) ((start + direction * step + cellCount) % cellCount)].get())
            return SelectSong(song);
}

//==============================================================================
bool SetData::IsInsideGrid(int column, int row)
{
    return column >= 0 && column < gridSize && row >= 0 && row < gridSize;
}

int SetData::FindCellOf(const SongData* song) const
{
    if (song == nullptr)
        return -1;
    for (size_t i = 0; i < grid.size(); ++i)
        if (grid[i].get() == song)
            return (int) i;
    return -1;
}

bool SetData::GetSongCell(const SongData* song, int& column, int& row) const
{
    const int cell = FindCellOf(song);
    if (cell < 0)
        return false;
    column = cell % gridSize;
    row = cell / gridSize;
    return true;
}

int SetData::FindSongIndexAtCell(int column, int row) const
{
    if (! IsInsideGrid(column, row))
        return -1;
    auto* song = grid[(size_t) CellIndex(column, row)].get();
    return song != nullptr ? IndexOfChildObject(song) : -1;
}

bool SetData::HasFreeCellFrom(int column, int row) const
{
    if (! IsInsideGrid(column, row))
        return false;
    for (size_t i = (size_t) CellIndex(column, row); i < grid.size(); ++i)
        if (grid[i] == nullptr)
            return true;
    return false;
}

void SetData::ShiftSongsForward(int column, int row)
{
    if (! IsInsideGrid(column, row))
        return;
    int cell = CellIndex(column, row);
    SongPtr carried = std::move(CellAt(cell));
    CellAt(cell) = nullptr;
    while (carried != nullptr && ++cell < (int) grid.size())
        std::swap(carried, CellAt(cell));
}

void SetData::ShiftSongsBackward(int column, int row)
{
    if (! IsInsideGrid(column, row))
        return;
    int cell = CellIndex(column, row);
    SongPtr carried = std::move(CellAt(cell));
    CellAt(cell) = nullptr;
    while (carried != nullptr && --cell >= 0)
        std::swap(carried, CellAt(cell));
}

void SetData::PlaceSongAt(SongData* song, int column, int row)
{
    if (song == nullptr || ! IsInsideGrid(column, row))
        return;

    SongPtr keep = song;
    const int current = FindCellOf(song);
    if (current >= 0)
        CellAt(current) = nullptr;

    const int target = CellIndex(column, row);
    if (CellAt(target) != nullptr)
    {
        if (HasFreeCellFrom(column, row))
            ShiftSongsForward(column, row);
        else
            ShiftSongsBackward(column, row);
    }
    CellAt(target) = keep;
}

void SetData::PlaceSongInFreeCell(SongData* song)
{
    if (song == nullptr)
        return;

    auto* selected = GetSelectedIndex() >= 0 ? GetSongAt(-1) : nullptr;
    const int selectedCell = selected != nullptr ? FindCellOf(selected) : -1;
    const int start = selectedCell >= 0 ? selectedCell + 1 : 0;

    for (int pass = 0; pass < 2; ++pass)
    {
        for (int cell = (pass == 0 ? start : 0); cell < (int) grid.size(); ++cell)
        {
            if (CellAt(cell) == nullptr)
                return PlaceSongAt(song, cell % gridSize, cell / gridSize);
            if (CellAt(cell).get() == song)
                return;
        }
    }
}

//==============================================================================
bool SetData::ReadSetXml(const juce::XmlElement* element, const juce::String& setName)
{
    if (element == nullptr || ! element->hasTagName("set"))
    {
        LogSessionMessage("Not a set element", "SetData::ReadSetXml()");
        return false;
    }

    reading = true;
    Clear();

    SetName(element->getStringAttribute("name", GetName()), true);
    SetDescription(element->getStringAttribute("description"));
    SetStoredSelectedIndex(element->getIntAttribute("selected_child", -1));
    SetUid(element->hasAttribute("uid") ? ParseUidText(element->getStringAttribute("uid")) : juce::Uuid());
    SetName(setName, true);

    for (auto* child : element->getChildIterator())
    {
        if (child->hasTagName("song"))
        {
            juce::ReferenceCountedObjectPtr<SongData> song = new SongData();
            // A song of a set has no file of its own: no side files, no name from a folder.
            song->Load(child, juce::File());
            AddSong(song.get(), -1);
        }
        else if (child->hasTagName("master_bus") || child->hasTagName("rack"))
        {
            masterBus->ReadXml(child);
            masterBus->SetName(SetDataDetail::masterBusName, true);
        }
    }

    const int selected = element->getIntAttribute("selected_child", -1);
    SetStoredSelectedIndex(-1);
    reading = false;
    SelectSongAt(selected);
    return true;
}

void SetData::WriteSetXml(juce::XmlElement* element, const juce::File& file)
{
    if (element == nullptr)
        return;

    SetName(file.getFileNameWithoutExtension(), false);
    element->setAttribute("version", formatVersion);
    element->setAttribute("name", GetName());
    element->setAttribute("description", GetDescription());
    element->setAttribute("selected_child", GetStoredSelectedIndex());
    element->setAttribute("uid", GetUidText());

    for (int i = 0; i < GetNumChildren(); ++i)
    {
        auto* song = GetSongAt(i);
        if (song == nullptr)
            continue;
        element->addChildElement(song->CreateXml(juce::File()).release());
    }

    masterBus->WriteXml(element->createNewChildElement("rack"));
}
