#pragma once

class AutoTestData;
class AutomationCurve;
class ClipPatternData;
class ClipSceneData;
class DataVar;
class DrumSampler;
class DrumSound;
class ModelClipboard;
class NoteData;
class PatternData;
class RackData;
class SetData;
class SignalChainData;
class SongData;
class SongStarterLists;
class StreamProcessorData;
class TrackData;

//==============================================================================
// The graph server's targets for code that does not hold the server: each forwards to the
// GraphTE getter of the same name through g_graph_server and gives null while there is none.
// An index below 0 means the selected object. The result carries no reference: a caller that
// keeps the object beyond the moment takes its own. Requests call them under the server lock;
// other callers accept that a concurrent request may be changing what they read.

SetData* ServerGetSet();
SongData* ServerGetSong(int index);
TrackData* ServerGetTrack(int index);
// The selected rack (the set's master rack while the set shows its master view).
RackData* ServerGetRack();
RackData* ServerGetMasterRack();
SignalChainData* ServerGetSignalChain(int index);
StreamProcessorData* ServerGetStreamProcessor(int index);
StreamProcessorData* ServerGetSelectedSlotOfChain();
PatternData* ServerGetPattern(int index);
PatternData* ServerGetTimelinePattern(int index);
// The selected track's selected clip.
ClipPatternData* ServerGetClipPattern();
ClipSceneData* ServerGetClipScene(int index);
NoteData* ServerGetNote(int semitone, int index);
AutomationCurve* ServerGetPatternCurve(int index);
// The selected drum sound's selected curve in the selected pattern.
AutomationCurve* ServerGetDrumSoundCurve();
// The selected rack's selected curve.
AutomationCurve* ServerGetRackCurve();
AutomationCurve* ServerGetCurveOfType(int dataType, int index);
// The selected track's drum machine, and its drum sound at the value's index (an int; any other
// value: the selected sound).
DrumSampler* ServerGetDrumSampler();
DrumSound* ServerGetDrumSound(const DataVar& value);
AutoTestData* ServerGetAutoTest();

// The server's home-screen content (lessons and templates to start from).
SongStarterLists* ServerGetHomeScreenContent();
// The project's clipboard of copied model objects.
ModelClipboard* ServerGetClipboard();
