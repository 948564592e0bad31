#include "server/CommandTable.h"

#include "server/DataVar.h"
#include "server/GraphTE.h"
#include "server/RequestVocabulary.h"

#include <array>

namespace CommandTableDetail
{
using Handler = CommandTable::Handler;
using Item = CommandTable::Item;
using Row = CommandTable::Row;

// A case carried out by a command handler; a null handler is one that is not part of the server
// yet (its requests answer empty).
constexpr Row HandlerCase(int dataFunction, const char* name, Handler handler = nullptr)
{
    return { dataFunction, Item::none, handler, name, 0 };
}

// A command that the dispatch carries out itself.
constexpr Row DispatchCase(int dataFunction, Item item)
{
    return { dataFunction, item, nullptr, nullptr, 0 };
}

// An item of the dispatch that calls a handler of its own with values of its own.
constexpr Row ShortcutCase(int dataFunction, Item item, const char* name, Handler handler = nullptr)
{
    return { dataFunction, item, handler, name, 0 };
}

// An item of the dispatch that calls the handler of another case with values of its own.
constexpr Row BorrowingCase(int dataFunction, Item item, int handlerOf)
{
    return { dataFunction, item, nullptr, nullptr, handlerOf };
}

// Every data function with a case, in id order. Ids without a name in the vocabulary are numbers.
const Row cases[] = {
    DispatchCase(DF_UNDO, Item::undoState),
    DispatchCase(DF_REDO, Item::undoState),
    HandlerCase(DF_CAN_PASTE, "HandleCanPaste"),
    HandlerCase(DF_CAN_EDIT, "HandleCanEdit"),
    HandlerCase(DF_LOAD, "HandleLoad"),
    HandlerCase(DF_ADD, "HandleAdd"),
    HandlerCase(DF_REMOVE, "HandleRemove"),
    HandlerCase(DF_QUARANTINE, "HandleQuarantine"),
    HandlerCase(DF_ADD_TO_LIST, "HandleAddToList"),
    HandlerCase(DF_REMOVE_ALL, "HandleRemoveAll"),
    HandlerCase(DF_CUT, "HandleCut"),
    HandlerCase(DF_COPY, "HandleCopy"),
    HandlerCase(15, "HandleFunction15"),  // paste drum sound
    HandlerCase(DF_PASTE, "HandlePaste"),
    HandlerCase(DF_DRAGGING_COPY, "HandleDraggingCopy"),
    HandlerCase(DF_DRAGGING_PASTE, "HandleDraggingPaste"),
    HandlerCase(DF_DRAGGING_CLEAR_CLIPBOARD, "HandleDraggingClearClipboard"),
    HandlerCase(DF_NAME, "HandleName"),
    HandlerCase(DF_DESCRIPTION, "HandleDescription", &GraphTE::HandleDescription),
    HandlerCase(DF_LIST_SIZE, "HandleListSize"),
    HandlerCase(DF_IS_SLOT_USED, "HandleIsSlotUsed"),
    HandlerCase(DF_DOES_PARENT_EXIST, "HandleDoesParentExist"),
    HandlerCase(DF_GET_STREAM_PROCESSOR, "HandleGetStreamProcessor"),
    HandlerCase(DF_GENERATOR_INDEX, "HandleGeneratorIndex"),
    HandlerCase(DF_SELECT, "HandleSelect"),
    HandlerCase(DF_ANY_CHILDREN_SELECTED, "HandleAnyChildrenSelected"),
    HandlerCase(DF_SELECT_ALL, "HandleSelectAll"),
    HandlerCase(DF_DESELECT_ALL, "HandleDeselectAll"),
    HandlerCase(DF_FIND_INDEX_BY_NAME, "HandleFindIndexByName"),
    HandlerCase(DF_FIND_INDEX_BY_XY, "HandleFindIndexByXy"),
    HandlerCase(DF_SELECTED_PATTERNS_ON_SAME_TRACK, "HandleSelectedPatternsOnSameTrack"),
    HandlerCase(DF_MOVE, "HandleMove"),
    HandlerCase(DF_POST_GAIN, "HandlePostGain", &GraphTE::HandlePostGain),
    HandlerCase(DF_PRE_GAIN, "HandlePreGain"),
    HandlerCase(DF_SOLO, "HandleSolo"),
    HandlerCase(DF_MUTE, "HandleMute"),
    HandlerCase(DF_WET_DRY_MIX, "HandleWetDryMix"),
    HandlerCase(DF_BYPASS, "HandleBypass"),
    HandlerCase(DF_PAN, "HandlePan"),
    HandlerCase(DF_BPM, "HandleBpm"),
    HandlerCase(47, "HandleFunction47"),  // audio pattern stretch ratio
    HandlerCase(DF_MUTE_BY_SOLO, "HandleMuteBySolo"),
    HandlerCase(DF_PLUGIN_PARAMETER, "HandlePluginParameter"),
    HandlerCase(DF_PLUGIN_REF_COUNT, "HandlePluginRefCount"),
    HandlerCase(DF_IS_USED, "HandleIsUsed"),
    HandlerCase(53, "HandleFunction53"),  // fine tune
    HandlerCase(DF_TRANSPOSE, "HandleTranspose"),
    HandlerCase(DF_TRANSPOSE_RELATIVE, "HandleTransposeRelative"),
    ShortcutCase(DF_TRANSPOSE_OCTAVE_UP, Item::transposeShortcut, "HandleTransposeOctave"),
    ShortcutCase(DF_TRANSPOSE_OCTAVE_DOWN, Item::transposeShortcut, "HandleTransposeOctave"),
    HandlerCase(DF_VELOCITY, "HandleVelocity"),
    HandlerCase(DF_VELOCITY_RELATIVE, "HandleVelocityRelative"),
    HandlerCase(DF_DEFAULT_VELOCITY, "HandleDefaultVelocity"),
    HandlerCase(DF_VIEWPORT_NOTE_UPPER_BOUND, "HandleViewportNoteUpperBound"),
    HandlerCase(DF_VIEWPORT_NOTE_LOWER_BOUND, "HandleViewportNoteLowerBound"),
    HandlerCase(DF_VIEWPORT_NOTE_LOW, "HandleViewportNoteLow"),
    HandlerCase(DF_VIEWPORT_NOTE_HIGH, "HandleViewportNoteHigh"),
    HandlerCase(DF_KEYBOARD_CLOSE_SPLIT, "HandleKeyboardCloseSplit"),
    HandlerCase(DF_KEYBOARD_OPEN_SPLIT, "HandleKeyboardOpenSplit"),
    HandlerCase(DF_MIDI_INPUT_CHANNEL, "HandleMidiInputChannel"),
    HandlerCase(DF_MIDI_OUTPUT_CHANNEL, "HandleMidiOutputChannel"),
    HandlerCase(DF_COLOR, "HandleColor"),
    HandlerCase(DF_PROPERTIES, "HandleProperties"),
    HandlerCase(DF_POSITION_X, "HandlePositionX"),
    HandlerCase(DF_POSITION_Y, "HandlePositionY"),
    HandlerCase(DF_POSITION_XY, "HandlePositionXy"),
    HandlerCase(DF_POSITION_RELATIVE, "HandlePositionRelative"),
    HandlerCase(DF_SIZE, "HandleSize"),
    HandlerCase(DF_DEFAULT_SIZE, "HandleDefaultSize"),
    HandlerCase(DF_VALUE_X, "HandleValueX"),
    HandlerCase(DF_MIDI_INPUT_VU, "HandleMidiInputVu"),
    HandlerCase(DF_AUDIO_INPUT_VU, "HandleAudioInputVu"),
    HandlerCase(DF_AUDIO_OUTPUT_VU, "HandleAudioOutputVu"),
    HandlerCase(DF_PANIC, "HandlePanic"),
    HandlerCase(DF_LIVE_MODE, "HandleLiveMode"),
    HandlerCase(DF_FORCE_RIGHT_CLICK, "HandleForceRightClick"),
    HandlerCase(DF_SHOW_PATTERN_EDITOR, "HandleShowPatternEditor"),
    HandlerCase(DF_SHOW_PLUGIN_EDITOR, "HandleShowPluginEditor"),
    HandlerCase(DF_SHOW_SOUND_BROWSER, "DispatchShowSoundBrowser"),
    HandlerCase(DF_HIDE_SOUND_BROWSER, "HandleHideSoundBrowser"),
    HandlerCase(DF_SHOW_INSPECTOR, "HandleShowInspector"),
    HandlerCase(DF_BUILD_VST_SCAN_LIST, "HandleBuildVstScanList"),
    HandlerCase(DF_SAVE, "HandleSave"),
    HandlerCase(DF_AUDIO_DEVICE_NAME, "HandleAudioDeviceName"),
    HandlerCase(DF_MIDI_INPUT_DEVICE_NAME, "HandleMidiInputDeviceName"),
    HandlerCase(DF_MIDI_OUTPUT_DEVICE_NAME, "HandleMidiOutputDeviceName"),
    HandlerCase(DF_IS_NAME_GENERATED, "HandleIsNameGenerated"),
    HandlerCase(DF_TYPE, "HandleType"),
    HandlerCase(107, "HandleFunction107"),  // bounce
    HandlerCase(DF_FREEZE, "HandleFreeze"),
    HandlerCase(DF_INPUT_CHANNEL, "HandleInputChannel"),
    HandlerCase(DF_OUTPUT_CHANNEL, "HandleOutputChannel"),
    HandlerCase(DF_MONITOR, "HandleMonitor"),
    HandlerCase(112, "HandleFunction112"),  // monitor by arm
    HandlerCase(113, "HandleFunction113"),  // patterns before MIDI effects
    HandlerCase(DF_ARM_RECORD, "HandleArmRecord"),
    HandlerCase(DF_SNAP_TO_GRID, "HandleSnapToGrid"),
    HandlerCase(116, "HandleFunction116"),  // align tops
    HandlerCase(117, "HandleFunction117"),  // align lefts
    HandlerCase(118, "HandleFunction118"),  // distribute
    HandlerCase(DF_PLAY_START_MARKER, "HandlePlayStartMarker"),
    HandlerCase(DF_PLAY_MARKER, "HandlePlayMarker"),
    HandlerCase(DF_VIEWPORT_START, "HandleViewportStart"),
    HandlerCase(DF_VIEWPORT_END, "HandleViewportEnd"),
    HandlerCase(DF_VIEWPORT_LOWER_BOUND, "HandleViewportLowerBound"),
    HandlerCase(DF_VIEWPORT_UPPER_BOUND, "HandleViewportUpperBound"),
    HandlerCase(DF_VIEWPORT_FIT, "HandleViewportFit"),
    HandlerCase(DF_START_REGION, "HandleStartRegion"),
    HandlerCase(DF_END_REGION, "HandleEndRegion"),
    HandlerCase(DF_LASSO_START, "HandleLassoStart"),
    HandlerCase(DF_LASSO_DRAG, "HandleLassoDrag"),
    HandlerCase(DF_LASSO_END, "HandleLassoEnd"),
    HandlerCase(DF_FIND_NEXT_BY_BEAT, "HandleFindNextByBeat"),
    HandlerCase(DF_ACTIVE, "HandleActive"),
    HandlerCase(DF_QUANTIZE, "HandleQuantize"),
    HandlerCase(DF_ADAPTIVE_GRID, "HandleAdaptiveGrid"),
    HandlerCase(DF_LAUNCH_BEAT, "HandleLaunchBeat"),
    HandlerCase(DF_INSERT_SECTION, "HandleInsertSection"),
    HandlerCase(DF_REMOVE_SECTION, "HandleRemoveSection"),
    HandlerCase(DF_DUPLICATE, "HandleDuplicate"),
    HandlerCase(DF_SPLIT, "HandleSplit"),
    HandlerCase(DF_GLUE, "HandleGlue"),
    HandlerCase(DF_RECORD, "HandleRecord"),
    HandlerCase(DF_PLAY, "HandlePlay", &GraphTE::HandlePlay),
    HandlerCase(DF_ONSCREEN_QWERTY_MODE, "HandleOnscreenQwertyMode"),
    HandlerCase(DF_PAUSE, "HandlePause"),
    HandlerCase(DF_STOP, "HandleStop", &GraphTE::HandleStop),
    HandlerCase(DF_LOOP, "HandleLoop"),
    DispatchCase(150, Item::refreshPluginSearch),  // invalidate plug-in search
    HandlerCase(DF_SEARCH, "HandleSearch"),
    HandlerCase(DF_COMMIT_CHANGE, "HandleCommitChange"),
    HandlerCase(DF_INTERFACE_SHORT_DESCRIPTION, "HandleInterfaceShortDescription"),
    HandlerCase(DF_INTERFACE_LONG_DESCRIPTION, "HandleInterfaceLongDescription"),
    HandlerCase(DF_TOOLTIP_MODE, "HandleTooltipMode"),
    HandlerCase(DF_NEXT_ITEM, "HandleNextItem"),
    HandlerCase(DF_PREVIOUS_ITEM, "HandlePreviousItem"),
    HandlerCase(DF_SHOW_EDITOR_PREFERENCE, "HandleShowEditorPreference"),
    HandlerCase(DF_CLOSE, "HandleClose"),
    HandlerCase(DF_FIRST_VISIBLE_TRACK_INDEX, "HandleFirstVisibleTrackIndex"),
    HandlerCase(DF_ZOOM_SELECTED_NOTES_VIEWPORT, "HandleZoomSelectedNotesViewport"),
    DispatchCase(DF_SHOW_SET_LIST, Item::showWindow),
    DispatchCase(DF_SHOW_TRACKS, Item::showTracks),
    DispatchCase(DF_SHOW_LIVE_CONTROLS, Item::showWindow),
    HandlerCase(DF_VIEWPORT_ZOOM, "HandleViewportZoom"),
    HandlerCase(DF_PASTE_MARKER, "HandlePasteMarker"),
    HandlerCase(DF_LINK, "HandleLink"),
    HandlerCase(DF_MINIMIZE, "HandleMinimize"),
    DispatchCase(DF_HAS_PLUGIN_EDITOR, Item::hasPluginEditor),
    HandlerCase(DF_RANGE_HIGH_X, "HandleRangeHighX"),
    HandlerCase(DF_RANGE_LOW_X, "HandleRangeLowX"),
    HandlerCase(DF_RANGE_HIGH_Y, "HandleRangeHighY"),
    HandlerCase(DF_RANGE_LOW_Y, "HandleRangeHighY"),
    HandlerCase(DF_SENSITIVITY, "HandleSensitivity", &GraphTE::HandleSensitivity),
    HandlerCase(DF_VALUE_Y, "HandleValueY"),
    HandlerCase(DF_FIND_INDEX_BY_LATCH, "HandleFindIndexByLatch"),
    HandlerCase(DF_OSCILLATOR_TIME, "HandleOscillatorTime"),
    HandlerCase(DF_OSCILLATOR_TYPE, "HandleOscillatorType"),
    HandlerCase(DF_OSCILLATOR_USE_BPM, "HandleOscillatorTime"),
    BorrowingCase(DF_TRANSPOSE_RESET, Item::transposeShortcut, DF_TRANSPOSE),
    HandlerCase(DF_ANY_SIBLINGS_SOLO, "HandleAnySiblingsSolo"),
    HandlerCase(DF_EDIT_MODE, "HandleEditMode"),
    HandlerCase(DF_ANY_OPEN_SLOTS, "HandleAnyOpenSlots"),
    HandlerCase(DF_MIDI_INPUT_DEVICE_SLOT, "HandleMidiInputDeviceSlot"),
    HandlerCase(DF_MIDI_OUTPUT_DEVICE_SLOT, "HandleMidiOutputDeviceSlot"),
    HandlerCase(DF_OUTPUT_TARGET, "HandleOutputTarget"),
    DispatchCase(DF_GET_FOCUS_TARGET, Item::focusTarget),
    HandlerCase(DF_CLEAR_CLIPBOARD, "HandleClearClipboard"),
    DispatchCase(DF_CAN_CLEAR_CLIPBOARD, Item::canClearClipboard),
    HandlerCase(DF_LIBRARY_DIRECTORY, "HandleLibraryDirectory"),
    HandlerCase(DF_AUDIO_OUTPUT_MAIN, "HandleAudioOutputMain"),
    HandlerCase(DF_AUDIO_OUTPUT_AUX1, "HandleAudioOutputAux1"),
    HandlerCase(DF_UNLEARN_LIVE_CONTROL_LINK, "HandleUnlearnLiveControlLink"),
    HandlerCase(DF_FIND_INDEX_BY_UID, "HandleFindIndexByUid"),
    HandlerCase(DF_FIND_BY_UID, "HandleFindByUid", &GraphTE::HandleFindByUid),
    HandlerCase(DF_LINK_DESCRIPTION, "HandleLinkDescription"),
    HandlerCase(DF_ADD_SHARED, "HandleAddShared"),
    HandlerCase(DF_BPM_PLUS_ONE, "HandleBpmPlusOne"),
    HandlerCase(DF_BPM_MINUS_ONE, "HandleBpmMinusOne"),
    HandlerCase(DF_BPM_TAP_TEMPO, "HandleBpmTapTempo"),
    DispatchCase(DF_PLAY_TEST_SOUND, Item::playTestSound),
    HandlerCase(DF_OSCILLATOR_OFFSET, "HandleOscillatorTime"),
    HandlerCase(DF_OSCILLATOR_USE_SEQUENCER, "HandleOscillatorTime"),
    HandlerCase(DF_INVERT, "HandleInvert"),
    HandlerCase(DF_AUDIO_INPUT_LEFT, "HandleAudioInputLeft"),
    HandlerCase(221, "HandleFunction221"),  // audio output channel pair
    HandlerCase(DF_KEYBOARD_TOGGLE_OPEN_CLOSE_SPLIT, "HandleKeyboardToggleOpenCloseSplit"),
    HandlerCase(DF_INTERFACE_VIEW, "HandleInterfaceView"),
    HandlerCase(DF_MIDI_CHANNEL, "HandleMidiChannel", &GraphTE::HandleMidiChannel),
    HandlerCase(DF_MIDI_BYTE_ONE, "HandleMidiByteOne"),
    HandlerCase(DF_MIDI_BYTE_TWO, "HandleMidiByteTwo"),
    DispatchCase(DF_MIDI_CHANNEL_Y, Item::noEffect),
    HandlerCase(DF_MIDI_BYTE_ONE_Y, "HandleRangeHighY"),
    HandlerCase(DF_MIDI_BYTE_TWO_Y, "HandleRangeHighY"),
    BorrowingCase(DF_TRANSPOSE_SEMITONE_UP, Item::transposeShortcut, DF_TRANSPOSE_RELATIVE),
    BorrowingCase(DF_TRANSPOSE_SEMITONE_DOWN, Item::transposeShortcut, DF_TRANSPOSE_RELATIVE),
    DispatchCase(DF_SEND_OSCILLATORS_OUT_DEFAULT, Item::sendOscillatorsOut),
    HandlerCase(DF_UID, "HandleUid"),
    HandlerCase(DF_VIEWPORT_MOVE, "HandleViewportMove"),
    HandlerCase(DF_VIEWPORT_NOTE_MOVE, "HandleViewportNoteMove"),
    HandlerCase(DF_VIEWPORT_NOTE_ZOOM, "HandleViewportNoteZoom"),
    HandlerCase(DF_SELECTED_LIST_SIZE, "HandleSelectedListSize"),
    DispatchCase(DF_SHOW_SONG_LIST_VIEW, Item::showSongListOrLogin),
    DispatchCase(DF_SHOW_LOGIN_VIEW, Item::showSongListOrLogin),
    HandlerCase(DF_PLAY_PENDING, "HandlePlayPending"),
    HandlerCase(DF_PLAY_PENDING_BEAT, "HandlePlayPendingBeat"),
    HandlerCase(DF_WAIT_FOR_INPUT, "HandleWaitForInput"),
    HandlerCase(DF_MIXDOWN, "HandleMixdown"),
    HandlerCase(DF_MIDI_COMPRESSION_LOW, "HandleMidiCompressionLow"),
    HandlerCase(DF_MIDI_COMPRESSION_HIGH, "HandleMidiCompressionHigh"),
    HandlerCase(DF_MIDI_COMPRESSION_RATIO, "HandleMidiCompressionRatio"),
    HandlerCase(DF_MIDI_COMPRESSION_FULL_ON, "HandleMidiCompressionFullOn"),
    DispatchCase(DF_PRE_ROLL, Item::recordOption),
    HandlerCase(DF_TIME_SIGNATURE_NUMERATOR, "HandleTimeSignatureNumerator"),
    HandlerCase(DF_TIME_SIGNATURE_DENOMINATOR, "HandleTimeSignatureDenominator"),
    HandlerCase(DF_GRID_SIZE, "HandleGridSize"),
    HandlerCase(DF_USE_TRIPLETS, "HandleUseTriplets"),
    HandlerCase(DF_LOOP_EXPAND, "HandleLoopExpand"),
    HandlerCase(DF_LOOP_CONTRACT, "HandleLoopContract"),
    HandlerCase(DF_START_POSITION, "HandleStartPosition"),
    HandlerCase(DF_END_POSITION, "HandleEndPosition"),
    HandlerCase(DF_LINE_START, "HandleLineStart"),
    HandlerCase(DF_LINE_END, "HandleLineEnd"),
    DispatchCase(DF_SHOW_SONG, Item::showSong),
    HandlerCase(DF_PITCH_WHEEL, "HandlePitchWheel"),
    HandlerCase(DF_MOD_WHEEL, "HandleModWheel"),
    HandlerCase(DF_SUSTAIN_PEDAL, "HandleSustainPedal"),
    HandlerCase(DF_TAP_BEAT_RECORD, "HandleTapBeatRecord"),
    HandlerCase(DF_TAP_MEASURE_RECORD, "HandleTapMeasureRecord"),
    HandlerCase(DF_CLONE, "HandleClone"),
    HandlerCase(DF_QUANTIZE_STRENGTH, "HandleQuantizeStrength"),
    HandlerCase(288, "HandleFunction288"),  // note quantize grid command
    HandlerCase(DF_MIDI_INPUT_MESSAGE, "HandleMidiInputMessage"),
    HandlerCase(DF_IS_SELECTED, "HandleIsSelected"),
    HandlerCase(DF_MOVE_REGION, "HandleMoveRegion"),
    DispatchCase(DF_CLEAR_UNDO_STACK, Item::clearUndoStack),
    HandlerCase(DF_POSITION_PUSH, "HandlePositionPush"),
    HandlerCase(DF_POSITION_PULL, "HandlePositionPull"),
    HandlerCase(DF_POSITION_NUDGE, "HandlePositionNudge"),
    HandlerCase(DF_START_POSITION_NUDGE, "HandleStartPositionNudge"),
    HandlerCase(DF_END_POSITION_NUDGE, "HandleEndPositionNudge"),
    HandlerCase(DF_WIDTH, "HandleWidth"),
    HandlerCase(DF_HEIGHT, "HandleHeight"),
    HandlerCase(304, "HandleFunction304"),  // track height
    HandlerCase(DF_START_PLAYING_ON_TRANSPORT, "HandleStartPlayingOnTransport"),
    HandlerCase(DF_BPM_DOUBLE, "HandleBpmDouble"),
    HandlerCase(DF_BPM_HALF, "HandleBpmHalf"),
    HandlerCase(DF_PLAY_START_RESET, "HandlePlayStartReset"),
    HandlerCase(DF_BLOCK_CCS, "HandleBlockCcs"),
    HandlerCase(DF_PRINT_AUTOMATION, "HandlePrintAutomation"),
    HandlerCase(DF_DEATH, "HandleDeath"),
    HandlerCase(DF_TIME_TO_PROCESS, "HandleTimeToProcess"),
    DispatchCase(DF_ASIO_BUFFER_TOO_BIG, Item::asioBufferTooBig),
    HandlerCase(DF_PLAY_STOP_RECORD_TOGGLE, "HandlePlayStopRecordToggle"),
    HandlerCase(DF_TIMESTRETCH, "HandleTimestretch"),
    HandlerCase(DF_TIMESTRETCH_RATIO, "HandleTimestretchRatio"),
    HandlerCase(DF_SHOW_ONSCREEN_MIDI_INPUT, "HandleShowOnscreenMidiInput"),
    HandlerCase(DF_PLAY_MUTUAL_EXCLUSIVE, "HandlePlayMutualExclusive"),
    DispatchCase(DF_LOOP_POINT_RECORD_POINTS, Item::recordOption),
    HandlerCase(DF_UPLOAD, "HandleUpload"),
    DispatchCase(DF_SOUNDCLOUD_AUTHORIZATION, Item::noEffect),
    HandlerCase(DF_AUTO_PLAY, "HandleAutoPlay"),
    HandlerCase(DF_DELAY_COMPENSATION, "HandleDelayCompensation"),
    HandlerCase(DF_LATENCY, "HandleLatency", &GraphTE::HandleLatency),
    HandlerCase(DF_FOLLOW_PLAY_CURSOR, "HandleFollowPlayCursor"),
    HandlerCase(DF_AUDITION, "HandleAudition"),
    HandlerCase(DF_BUFFER_OVERRUN, "HandleBufferOverrun"),
    HandlerCase(DF_FILTER_LOW_CUT, "HandleFilterLowCut"),
    HandlerCase(DF_FILTER_HIGH_CUT, "HandleFilterHighCut"),
    DispatchCase(DF_SHOW_HOME_SCREEN, Item::showHomeScreen),
    DispatchCase(DF_SHOW_SCENE_EDITOR, Item::showScenePanel),
    DispatchCase(DF_SHOW_SINGLE_SCENE, Item::showScenePanel),
    DispatchCase(DF_SHOW_MASTER_EFFECTS, Item::showScenePanel),
    DispatchCase(DF_SHOW_LESSON_SCREEN, Item::showLessonScreen),
    HandlerCase(DF_ICON, "HandleIcon"),
    HandlerCase(DF_FILENAME, "HandleFilename"),
    HandlerCase(DF_READ_ONLY, "HandleReadOnly"),
    HandlerCase(DF_HAS_BEEN_SAVED, "HandleHasBeenSaved"),
    HandlerCase(DF_ZOOM_IN, "HandleZoomIn"),
    HandlerCase(DF_ZOOM_OUT, "HandleZoomOut"),
    HandlerCase(DF_ZOOM, "HandleZoom"),
    HandlerCase(DF_ZOOM_IN_PIANO_ROLL, "HandleZoomInPianoRoll"),
    HandlerCase(DF_ZOOM_OUT_PIANO_ROLL, "HandleZoomOutPianoRoll"),
    HandlerCase(DF_STEP_SEQUENCER_VIEWPORT_START, "HandleStepSequencerViewportStart"),
    HandlerCase(DF_STEP_SEQUENCER_VIEWPORT_END, "HandleStepSequencerViewportEnd"),
    HandlerCase(DF_INTERNAL_PLUGIN_TYPE, "HandleInternalPluginType"),
    HandlerCase(DF_INPUT_TOOL, "HandleInputTool"),
    HandlerCase(DF_SCALE_LOCK_ACTIVE, "HandleScaleLockActive"),
    HandlerCase(DF_SCALE_LOCK_KEY, "HandleScaleLockKey"),
    HandlerCase(DF_SCALE_LOCK_MODE, "HandleScaleLockMode"),
    HandlerCase(DF_SCALE_LOCK_TEST_NOTE, "HandleScaleLockTestNote"),
    HandlerCase(DF_SCALE_LOCK_DEGREE_COUNT, "HandleScaleLockDegreeCount"),
    HandlerCase(DF_SCALE_LOCK_DEGREE, "HandleScaleLockDegree"),
    HandlerCase(DF_ZOOM_ALL, "HandleZoomAll"),
    HandlerCase(DF_SHOW_CURVE_EDITOR, "HandleShowCurveEditor"),
    HandlerCase(DF_SHOW_NOTE_AUTOMATION_EDITOR, "HandleShowNoteAutomationEditor"),
    HandlerCase(DF_SHOW_BEAT_DETECT_EDITOR, "HandleShowBeatDetectEditor"),
    HandlerCase(DF_PRESERVE_PITCH, "HandlePreservePitch"),
    HandlerCase(370, "HandleFunction370"),  // loop crossfade
    HandlerCase(371, "HandleFunction371"),  // envelope point
    DispatchCase(DF_SHOW_CLIP_VIEW, Item::showTrackView),
    DispatchCase(DF_SHOW_TIMELINE_VIEW, Item::showTrackView),
    HandlerCase(DF_MOVE_REGION_LEFT, "HandleMoveRegionLeft"),
    HandlerCase(DF_MOVE_REGION_RIGHT, "HandleMoveRegionRight"),
    HandlerCase(DF_REGION_SIZE, "HandleRegionSize"),
    HandlerCase(DF_OVERDUB, "HandleOverdub"),
    HandlerCase(DF_SHOW_TRACK_HEADER_WIDE, "HandleShowTrackHeaderWide"),
    HandlerCase(DF_REMOVE_RANGE, "HandleRemoveRange"),
    HandlerCase(DF_ADD_RANGE, "HandleAddRange"),
    HandlerCase(381, "HandleFunction381"),  // drum sound playback mode
    HandlerCase(DF_SWING_ACTIVE, "HandleSwingActive"),
    HandlerCase(DF_SWING_STRENGTH, "HandleSwingStrength"),
    HandlerCase(DF_QUANTIZE_ON_RECORD, "HandleQuantizeOnRecord"),
    HandlerCase(DF_LOOP_COUNT, "HandleLoopCount"),
    HandlerCase(DF_DETECT_BEATS, "HandleDetectBeats"),
    HandlerCase(388, "HandleFunction388"),  // divide drum sound into points
    HandlerCase(DF_DRAW_MODE, "HandleDrawMode"),
    DispatchCase(DF_SHOW_LAST_ROW, Item::showLastRow),
    HandlerCase(DF_LOAD_COMPLETE, "HandleLoadComplete"),
    HandlerCase(394, "HandleFunction394"),  // load slot live surface
    HandlerCase(395, "HandleFunction395"),  // save slot live surface
    BorrowingCase(DF_HIDE_PLUGIN_EDITOR, Item::hidePluginEditor, DF_SHOW_PLUGIN_EDITOR),
    HandlerCase(DF_SHOW_CHANNEL_STRIP, "HandleShowChannelStrip"),
    HandlerCase(DF_SHOW_SIGNAL_CHAIN, "HandleShowSignalChain"),
    HandlerCase(DF_SHOW_SENDS_INSPECTOR, "HandleShowSendsInspector"),
    HandlerCase(DF_REFRESH, "HandleRefresh"),
    HandlerCase(DF_SHOW_STEP_SEQUENCER, "HandleShowStepSequencer"),
    DispatchCase(DF_SHOW_MIXER_VIEW, Item::showMixerView),
    HandlerCase(DF_SHOW_EXTENDED_TRANSPORT, "HandleShowExtendedTransport"),
    HandlerCase(DF_SHOW_MENU, "HandleShowMenu"),
    HandlerCase(DF_JUSTIFICATION, "HandleJustification"),
    HandlerCase(DF_LEARN_HARDWARE, "HandleLearnHardware"),
    HandlerCase(DF_LEARN_UI, "HandleLearnUi"),
    HandlerCase(DF_IS_INTERNAL_PLUGIN, "HandleIsInternalPlugin"),
    HandlerCase(DF_SINGLE_SELECT_MODE, "HandleInputTool"),
    HandlerCase(DF_MULTI_SELECT_MODE, "HandleInputTool"),
    HandlerCase(DF_PAINT_MODE, "HandleInputTool"),
    HandlerCase(DF_SCROLL_MODE, "HandleInputTool"),
    HandlerCase(DF_PASTE_MODE, "HandleInputTool"),
    HandlerCase(DF_SPLIT_MODE, "HandleInputTool"),
    HandlerCase(DF_GLUE_MODE, "HandleInputTool"),
    HandlerCase(DF_RECORD_CLIPS_TO_TIMELINE, "HandleRecordClipsToTimeline"),
    HandlerCase(DF_SHOW_MINI_TIMELINE, "HandleShowMiniTimeline"),
    HandlerCase(DF_NEW_USER_MODE, "HandleNewUserMode"),
    HandlerCase(DF_FIRST_TIME_USE, "HandleFirstTimeUse"),
    HandlerCase(DF_SHOW_STORE, "HandleShowStore"),
    HandlerCase(DF_IMPORT_SFZ, "HandleImportSfz"),
    HandlerCase(DF_EXPORT_SFZ, "HandleExportSfz"),
    HandlerCase(438, "HandleFunction438"),  // engine bank export
    HandlerCase(439, "HandleFunction439"),  // engine import
    HandlerCase(440, "HandleFunction440"),  // engine export
    DispatchCase(442, Item::noEffect),  // no effect
    HandlerCase(DF_PRE_INSERTS_SEND, "HandlePreInsertsSend"),
    HandlerCase(DF_POST_INSERTS_SEND, "HandlePostInsertsSend"),
    HandlerCase(DF_SEND_COUNT, "HandleSendCount"),
    HandlerCase(DF_SEND_AMOUNT, "HandleSendAmount"),
    HandlerCase(DF_SEND_TRACK_INDEX, "HandleSendTrackIndex"),
    HandlerCase(DF_ROUTE_TO_SEND, "HandleRouteToSend"),
    HandlerCase(DF_UNROUTE_TO_SEND, "HandleUnrouteToSend"),
    HandlerCase(DF_CAN_TOGGLE_SOLO_RACKS, "HandleCanToggleSoloRacks"),
    HandlerCase(DF_PAN_LOGARITHMIC, "HandlePanLogarithmic"),
    HandlerCase(DF_FORCE_MONO, "HandleForceMono"),
    HandlerCase(DF_SHOW_SYSTEM_STATS, "HandleShowSystemStats"),
    HandlerCase(454, "HandleFunction454"),  // show sub tracks
    HandlerCase(DF_SHOW_SEND_TRACKS, "HandleShowSendTracks"),
    HandlerCase(DF_SHOW_MASTER_TRACK, "HandleShowMasterTrack"),
    HandlerCase(DF_SHOW_ARPEGGIATOR, "HandleShowArpeggiator"),
    HandlerCase(DF_SHOW_NOTATION_VIEW, "HandleShowNotationView"),
    HandlerCase(DF_AUTHOR, "HandleAuthor"),
    HandlerCase(461, "HandleFunction461"),  // plug-in view refresh
    HandlerCase(DF_INIT_DELAY_QUEUE, "HandleInitDelayQueue"),
    HandlerCase(DF_KEY_SIGNATURE_KEY, "HandleKeySignatureKey"),
    HandlerCase(DF_KEY_SIGNATURE_MODE, "HandleKeySignatureMode"),
    HandlerCase(DF_REMOVE_KEY_CHANGE, "HandleRemoveKeyChange"),
    HandlerCase(DF_LESSON_EDITOR_MODE, "HandleLessonEditorMode"),
    HandlerCase(DF_SHOW_LESSON_EDITOR, "HandleShowLessonEditor"),
    HandlerCase(DF_SHOW_AUTO_TEST_EDITOR, "HandleShowAutoTestEditor"),
    HandlerCase(DF_USER_LIBRARY_DIRECTORY, "HandleUserLibraryDirectory"),
    HandlerCase(DF_CHANGED, "HandleChanged"),
    HandlerCase(DF_MOVE_FILE, "HandleMoveFile"),
    HandlerCase(DF_REMOVE_FILE, "HandleRemoveFile"),
    HandlerCase(DF_IMAGE, "HandleImage"),
    HandlerCase(DF_SHOW_NAME, "HandleShowName"),
    HandlerCase(DF_IMPORT_MIDI, "HandleImportMidi"),
    HandlerCase(DF_EXPORT_MIDI, "HandleExportMidi"),
    HandlerCase(DF_PACK, "HandlePack"),
    HandlerCase(DF_PACK_LIST_SIZE, "HandlePackListSize"),
    HandlerCase(DF_REVERSE, "HandleReverse"),
    HandlerCase(DF_PITCH_OFFSET, "HandlePitchOffset"),
    HandlerCase(DF_SUB_DIVIDE, "HandleSubDivide"),
    HandlerCase(DF_PUSH_PULL, "HandlePushPull"),
    HandlerCase(DF_VELOCITY_JITTER, "HandleVelocityJitter"),
    HandlerCase(DF_PAN_JITTER, "HandlePanJitter"),
    HandlerCase(DF_PROBABILITY, "HandleProbability"),
    HandlerCase(DF_CLEAR_AUTOMATION, "HandleClearAutomation"),
    HandlerCase(DF_SHOW_USER_PRESETS, "HandleShowUserPresets"),
    HandlerCase(DF_IS_USER_FILE, "HandleIsUserFile"),
    HandlerCase(DF_IMPORT, "HandleImport"),
    HandlerCase(DF_MPE_ENABLED, "HandleMpeEnabled"),
    HandlerCase(DF_SELECT_CELL, "HandleSelectCell"),
    HandlerCase(DF_TAKE_OVER_BLOCKS, "HandleTakeOverBlocks"),
    HandlerCase(DF_PLAY_NOTES, "HandlePlayNotes"),
    HandlerCase(DF_RECORD_AUTOMATION_EXCLUSIVELY, "HandleRecordAutomationExclusively"),
    HandlerCase(501, "HandleFunction501"),  // record loop region
    HandlerCase(DF_ADD_LFO, "HandleAddLfo"),
    HandlerCase(DF_ADD_OSCILLATOR, "HandleAddOscillator"),
    HandlerCase(DF_SHOW_RECORD_VIEW, "HandleShowRecordView"),
    HandlerCase(DF_DETECT_INPUT_PITCH, "HandleDetectInputPitch"),
    HandlerCase(DF_SAVE_AND_FREEZE, "HandleSaveAndFreeze"),
    HandlerCase(DF_SAVE_AND_RELOAD, "HandleSaveAndReload"),
    HandlerCase(DF_CLOSE_PLUGIN_WINDOWS, "HandleClosePluginWindows"),
    HandlerCase(DF_SHOW_SONG_MANAGEMENT, "HandleShowSongManagement"),
    HandlerCase(DF_SHOW_SONG_EXPORT_MANAGEMENT, "HandleShowSongExportManagement"),
    HandlerCase(DF_PITCH_BEND_ON_DRAG, "HandlePitchBendOnDrag"),
    DispatchCase(517, Item::recordOption),  // real-time render
    HandlerCase(518, "HandleFunction518"),  // fit to contents
    HandlerCase(519, "HandleFunction519"),  // force block size
    HandlerCase(520, "HandleFunction520"),  // force sample rate
    HandlerCase(521, "HandleFunction521"),  // engine mono/poly value
    HandlerCase(522, "HandleFunction522"),  // pattern lock
    HandlerCase(523, "HandleFunction523"),  // send MIDI clock out
    HandlerCase(524, "HandleFunction524"),  // send MIDI start stop
    HandlerCase(525, "HandleFunction525"),  // show beat time
    HandlerCase(526, "HandleFunction526"),  // choke group
    HandlerCase(527, "HandleFunction527"),  // fit audio tempo
    HandlerCase(528, "HandleFunction528"),  // pattern editor toggle
    HandlerCase(529, "HandleFunction529"),  // accent
    HandlerCase(DF_FULL_PATH, "HandleFullPath"),
    HandlerCase(DF_BROWSER_FAVORITE, "HandleBrowserFavorite"),
    HandlerCase(DF_SIDECHAIN, "HandleSidechain"),
    HandlerCase(DF_REMOVE_SIDECHAIN, "HandleRemoveSidechain"),
};

using RowTable = std::array<Row, CommandTable::lastDataFunction + 1>;

RowTable BuildRows()
{
    RowTable rows {};
    for (const auto& row : cases)
    {
        // Every id has at most one case, within the range.
        jassert(row.dataFunction >= CommandTable::firstDataFunction
                && row.dataFunction <= CommandTable::lastDataFunction);
        jassert(rows[(size_t) row.dataFunction].dataFunction == 0);
        rows[(size_t) row.dataFunction] = row;
    }
    return rows;
}

const RowTable& GetRows()
{
    static const RowTable rows = BuildRows();
    return rows;
}
} // namespace CommandTableDetail

//==============================================================================
const CommandTable::Row* CommandTable::Find(int dataFunction)
{
    if (dataFunction < firstDataFunction || dataFunction > lastDataFunction)
        return nullptr;
    const auto& row = CommandTableDetail::GetRows()[(size_t) dataFunction];
    return row.dataFunction != 0 ? &row : nullptr;
}

CommandTable::Handler CommandTable::GetHandler(const Row& row)
{
    if (row.handlerOf == 0)
        return row.handler;
    const auto* lender = Find(row.handlerOf);
    return lender != nullptr ? lender->handler : nullptr;
}

const char* CommandTable::GetHandlerName(const Row& row)
{
    if (row.handlerOf == 0)
        return row.handlerName != nullptr ? row.handlerName : "";
    const auto* lender = Find(row.handlerOf);
    return lender != nullptr && lender->handlerName != nullptr ? lender->handlerName : "";
}

int CommandTable::CountCases()
{
    return (int) std::size(CommandTableDetail::cases);
}
