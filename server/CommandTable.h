#pragma once

class DataVar;
class GraphTE;

//==============================================================================
// The table of cases of GraphTE::Dispatch: for every data function from 1 to 535 that has a
// case, either the command handler that carries it out or the item of the dispatch's own
// commands (GraphTEDispatch.cpp). An id outside that range, or without a case, has no row and
// answers empty.
//
// A handler is a member function of GraphTE of one form (declared in GraphTE.h, defined in
// server/commands/). A row whose handler is not part of the server yet keeps its name and a null
// pointer, and its requests answer empty until the handler's pointer is set in the row.
//
// The table is built once, on first use, and read-only afterwards: any thread.
class CommandTable
{
public:
    using Handler = DataVar (GraphTE::*)(int dataType, const DataVar& value1, const DataVar& value2,
                                         const DataVar& value3);

    static constexpr int firstDataFunction = 1;
    static constexpr int lastDataFunction = 535;

    // The commands that the dispatch carries out itself.
    enum class Item
    {
        none = 0,
        undoState = 1,           // DF_UNDO, DF_REDO as queries: whether a step is possible
        clearUndoStack = 2,      // DF_CLEAR_UNDO_STACK
        canClearClipboard = 3,   // DF_CAN_CLEAR_CLIPBOARD
        showHomeScreen = 4,      // DF_SHOW_HOME_SCREEN
        showLessonScreen = 5,    // DF_SHOW_LESSON_SCREEN
        showSongListOrLogin = 6, // DF_SHOW_SONG_LIST_VIEW, DF_SHOW_LOGIN_VIEW
        showSong = 7,            // DF_SHOW_SONG
        showTracks = 8,          // DF_SHOW_TRACKS
        showMixerView = 9,       // DF_SHOW_MIXER_VIEW
        showScenePanel = 10,     // DF_SHOW_SINGLE_SCENE, DF_SHOW_SCENE_EDITOR, DF_SHOW_MASTER_EFFECTS
        showTrackView = 11,      // DF_SHOW_CLIP_VIEW, DF_SHOW_TIMELINE_VIEW
        showWindow = 12,         // DF_SHOW_SET_LIST, DF_SHOW_LIVE_CONTROLS
        showLastRow = 13,        // DF_SHOW_LAST_ROW
        hasPluginEditor = 14,    // DF_HAS_PLUGIN_EDITOR
        focusTarget = 15,        // DF_GET_FOCUS_TARGET
        sendOscillatorsOut = 16, // DF_SEND_OSCILLATORS_OUT_DEFAULT
        recordOption = 17,       // DF_PRE_ROLL, DF_LOOP_POINT_RECORD_POINTS, 517 (real-time render)
        asioBufferTooBig = 18,   // DF_ASIO_BUFFER_TOO_BIG
        playTestSound = 19,      // DF_PLAY_TEST_SOUND
        refreshPluginSearch = 20,// 150 (invalidate the plug-in search)
        noEffect = 21,           // DF_MIDI_CHANNEL_Y, DF_SOUNDCLOUD_AUTHORIZATION, 442
        transposeShortcut = 22,  // DF_TRANSPOSE_OCTAVE_UP/DOWN, _SEMITONE_UP/DOWN, _RESET
        hidePluginEditor = 23    // DF_HIDE_PLUGIN_EDITOR
    };

    struct Row
    {
        int dataFunction = 0;
        Item item = Item::none;
        // The handler of the case (null: not part of the server yet), with its name.
        Handler handler = nullptr;
        const char* handlerName = nullptr;
        // For an item that runs another case's handler (the transpose shortcuts, hiding the
        // plug-in editor): that case's data function; 0 when the row names its own handler.
        int handlerOf = 0;
    };

    // The row of the data function; null outside 1...535 and for an id without a case.
    static const Row* Find(int dataFunction);

    // The handler that a row's case calls, its own or that of the case it borrows from, with
    // its name; null (and an empty name) when the row calls none.
    static Handler GetHandler(const Row& row);
    static const char* GetHandlerName(const Row& row);

    // The number of data functions with a case.
    static int CountCases();
};
