#pragma once
#include "audio/midi/MIDIChannelTracker.h"
#include "model/ChildListData.h"
#include "model/IOBox.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class RackData;
namespace juce
{
class MidiMessage;
}
class SongData;
class SwingPresetList;

//==============================================================================
// The open document: a child list of songs, one of which is selected and plays, plus the global
// master bus, the swing preset list and a 100 by 100 grid that places each song in a cell for
// the set view (indexed [column][row], walked row by row).
//
// A song's own cell comes from its "x"/"y" (SongData::GetGridColumn/GetGridRow) when it is added;
// from then on the grid is the authority on where a song sits (GetSongCell). A song occupies at
// most one cell; the grid holds one extra reference to each song in a cell.
//
// Each "song" element of a set element is the song's own (SongData::Load and CreateXml, without
// a song file).
//
// Locks: none of its own; every operation runs under the graph server's lock.
class SetData : public ChildListData,
                public IOBox,
                public juce::ThreadPoolJob,
                private juce::Timer,
                private juce::AsyncUpdater
{
public:
    static constexpr int setTypeTag = 45;           // DT_SET
    static constexpr int gridSize = 100;
    static constexpr int formatVersion = 6;
    static constexpr int selectionHoldOffMs = 250;
    static constexpr int masterBusRackType = 18;

    // One MIDI jack each way, 64 audio jacks each way, the master bus "Global Master Bus".
    SetData();
    ~SetData() override;

    //==========================================================================
    // Replaced operation: empties the grid, clears the master bus
    // (keeping its name), then releases the songs (selected index -1).
    void Clear() override;

    //==========================================================================
    // Songs.

    // A negative index means the selected song, or the first when none is selected. Null
    // outside the list. Adds no reference.
    SongData* GetSongAt(int index) const;
    //==========================================================================
    // Opening a song file or a new song (SetDataOpen.cpp). The set holds one current song; an
    // open replaces it in three stages: StartOpenSong empties the set on the message thread, the
    // timer hands the set's job ("SetDataJob") to the worker pool with a progress text, and the
    // job reads the file or builds the song (OpenOrCreateSong). The engine is bypassed while the
    // song changes (DT_GLOBAL, DF_BYPASS) and, unless an automated test runs, resumed after.

    // The template names that OpenOrCreateSong builds a new song from (the empty text too).
    static bool IsTemplateName(const juce::String& text);
    // Message thread. Stores the text (a song file's absolute path or a template name), marks the
    // open pending, lets the first song hide its sound browser, clear its master rack and leave
    // the mixer view, empties the set, then runs the timer's step now (immediate) or in 500 ms.
    void StartOpenSong(const juce::String& text, bool immediate);
    const juce::String& GetPendingName() const      { return pendingName; }
    // The job's thread (or the caller's). Reads the song file into the set (again load-count
    // times when the song asks for it) or builds the template's new song; logs "Open Song
    // Success" or "Open Song Failed". True when a song was opened or created.
    bool OpenOrCreateSong(const juce::String& text);
    // Reads a "song" element into a new song that replaces the set's songs and is selected; a
    // song read from the auto-save folder forgets its file. False for another element.
    bool ReadSongIntoSet(const juce::XmlElement& element, const juce::File& file);

    // The job's work: after 50 ms, OpenOrCreateSong with the pending text.
    JobStatus runJob() override;

    // Makes the name unique, puts the song in its own cell (its "x"/"y" when it was read from a
    // set element; the next free cell when that one is taken or outside the grid), adds it at
    // index (-1 appends) and, unless a set element is being read, selects it. Null: nothing,
    // answers null.
    SongData* AddSong(SongData* song, int index);
    // Nothing outside the list. Empties its cell, removes it, deselects.
    void RemoveSong(int index);

    // Ignored for a song while the hold-off of the previous selection runs (250 ms).
    void SelectSong(SongData* song);
    // Clears the master-bus-selected flag and selects the song at index (none for a negative
    // index or one outside the list).
    void SelectSongAt(int index);
    void SelectNextSong();
    void SelectPreviousSong();

    // True when the selected song's selected track has a selected signal chain with a processor
    // slot at the chain's selected index: a plug-in editor can be shown.
    bool HasPluginEditor() const;

    //==========================================================================
    // Grid.

    // List position of the song in the cell; -1 for an empty cell or one outside the grid.
    int FindSongIndexAtCell(int column, int row) const;
    // False when the song sits in no cell.
    bool GetSongCell(const SongData* song, int& column, int& row) const;
    // Moves the song to the cell; an occupant is pushed on (or back, when no cell after it is
    // free) together with its neighbours. Nothing outside the grid or for null.
    void PlaceSongAt(SongData* song, int column, int row);
    // The first free cell after the selected song's cell (row-major, wrapping to the first).
    void PlaceSongInFreeCell(SongData* song);
    // True when a cell at or after (column, row) in row-major order is empty.
    bool HasFreeCellFrom(int column, int row) const;
    void ShiftSongsForward(int column, int row);
    void ShiftSongsBackward(int column, int row);

    //==========================================================================
    // Flags and owned objects.

    RackData* GetMasterBus() const                  { return masterBus.get(); }
    SwingPresetList* GetSwingPresetList() const     { return swingPresets.get(); }
    bool IsMasterBusSelected() const                { return masterBusSelected; }
    void SetMasterBusSelected(bool on)              { masterBusSelected = on; }
    bool GetListOrderNavigation() const             { return listOrderNavigation; }
    void SetListOrderNavigation(bool on)            { listOrderNavigation = on; }
    bool IsOpenPending() const                      { return openPending; }
    double GetLoadingBpm() const                    { return loadingBpm; }
    int GetLoadingNumerator() const                 { return loadingNumerator; }
    int GetLoadingDenominator() const               { return loadingDenominator; }

    // The millisecond counter behind the selection hold-off (juce::Time::getMillisecondCounter
    // unless replaced).
    void SetMillisecondClock(std::function<juce::uint32()> clock);

    //==========================================================================
    // The "set" element.

    // False (set untouched, logged) for null or an element that is not "set". Otherwise clears
    // the set, reads its attributes, names it setName, adds one song per "song" child, reads the
    // master bus from "master_bus" (or "rack", as WriteSetXml writes it) and selects
    // "selected_child".
    bool ReadSetXml(const juce::XmlElement* element, const juce::String& setName);
    // Names the set after the file (without extension), then "version", "name", "description",
    // "selected_child", "uid", one "song" per song in list order and the master bus as "rack".
    void WriteSetXml(juce::XmlElement* element, const juce::File& file);

    //==========================================================================
    // The audio block (SetDataRender.cpp). Audio thread, under the graph server's lock; nothing
    // allocates.

    // One block: the selected song gets the ramp trackers' steps (banks of kinds 3, 0, then 1),
    // the set's inputs, its render (SongData::Render), and the set takes its outputs. Without a
    // song every jack of the set is emptied.
    void Render();

    // The tracker kinds of the three ramp banks.
    static constexpr int rampBankKinds[3] = { 0, 3, 1 };
    // The tracker of the message's channel (1...16) in the bank of that kind (0, 3 or 1) takes a
    // new target and rate: the 14-bit value of the two data bytes (first byte low) for kinds 0
    // and 3, the second data byte for kind 1. Nothing for another kind or a message without a
    // channel. Under the graph server's lock (the output-target requests).
    void SetRampTarget(int kind, const juce::MidiMessage& message, float rate);
    // The tracker of the bank of that kind for channel 1...16, or null.
    MIDIChannelTracker* GetRampTracker(int kind, int channel) const;

private:
    // Opening (SetDataOpen.cpp).
    void timerCallback() override;      // hands the job to the worker pool
    void handleAsyncUpdate() override;  // clears the set between two reads of a reloaded song
    juce::WaitableEvent loadEvent;
    // The template's new song, added and selected, with the template's requests; false for a text
    // that names no template.
    bool CreateSongFromTemplate(const juce::String& text);

    // One song on (direction 1) or back (-1): in list order, or through the grid's cells in order.
    void StepSongSelection(int direction);
    using SongPtr = juce::ReferenceCountedObjectPtr<SongData>;

    static bool IsInsideGrid(int column, int row);
    static int CellIndex(int column, int row)       { return row * gridSize + column; }
    SongPtr& CellAt(int cellIndex)                  { return grid[(size_t) cellIndex]; }
    int FindCellOf(const SongData* song) const;
    bool HoldOffPassed() const;
    void EmptyGrid();

    std::vector<SongPtr> grid;
    bool listOrderNavigation = true;
    bool masterBusSelected = false;
    std::unique_ptr<SwingPresetList> swingPresets;
    juce::uint32 selectionHoldOff = 0;
    bool holdOffSet = false;
    juce::ReferenceCountedObjectPtr<RackData> masterBus;
    bool reading = false;
    juce::String pendingName;
    bool openPending = false;
    double loadingBpm = 0.0;
    int loadingNumerator = 0;
    int loadingDenominator = 0;
    std::function<juce::uint32()> millisecondClock;

    // The ramp trackers, one bank per kind of rampBankKinds, in that order (SetDataRender.cpp).
    MIDIChannelTrackers* FindRampBank(int kind);
    std::array<MIDIChannelTrackers, 3> rampBanks { MakeChannelTrackers(rampBankKinds[0]),
                                                   MakeChannelTrackers(rampBankKinds[1]),
                                                   MakeChannelTrackers(rampBankKinds[2]) };

    JUCE_DECLARE_NON_COPYABLE(SetData)
};
