#pragma once
#include <juce_core/juce_core.h>

//==============================================================================
// Small services of the graph server for code that does not hold it: each reaches the one server
// through g_graph_server and does nothing (or gives 0, false, empty) while there is none. Any
// thread.

// The next MIDI channel for a new track or slot: 2, 3, ... 16, then 2 again (never 1). 0 without
// a server.
int ServerAllocateMidiChannel();

// A note-on arrived from MIDI input (GraphTE::SignalNoteInput): a recording that waits for input
// starts at it.
void ServerNoteMidiInput();

// Tempo and time signature of the selected song as the audio block last published them (120 and
// 4/4 until then). 0 and 0/0 without a server.
double ServerGetPlaybackTempo();
void ServerGetPlaybackTimeSignature(int& numerator, int& denominator);

// A message for the main view to show, from any thread (for example the title "Warning" or the
// text "ERROR MIDI input driver could not be loaded" from MIDI input). The main view takes them
// in order; false when none is waiting.
void ServerQueueMessageBox(const juce::String& text, const juce::String& title);
bool ServerTakeMessageBox(juce::String& text, juce::String& title);

// Stores the note text and raises its flag (the container client empties it when a plug-in's
// process dies).
void ServerSetHelpNote(const juce::String& text);

// Reloads every content catalogue (GraphTE::ReloadContent with both flags false).
void ServerReloadContent();

//------------------------------------------------------------------------------
// Automation recording for model objects (racks, tracks, chains, slots).

class GraphTEObject;

// Records a changed value as automation of the selected song for the target (the object whose
// value changed, of that data type; a negative parameter index stands for the target's index in
// its parent). Nothing while the server is being destroyed or without a server. Takes the server
// lock. Only a selected song that is playing with automation recording switched on records; the
// server has no song selection yet, so nothing is recorded until songs arrive.
void ServerRecordAutomationFor(GraphTEObject* target, int dataType, int dataFunction, double value,
                               int parameterIndex);

//------------------------------------------------------------------------------
// Undo, audio engine and controller services (GraphTEBackground.cpp holds the server's side).

namespace juce
{
class MidiMessage;
}

// GraphTE::PushUndo: an undo step of the change kind and sub-kind under the server lock.
void ServerPushUndo(int changeKind, int subKind);

// Message thread (an application suspend, the exit dialog). The selected song stops at once;
// with closeDevice the audio device is stopped too, under the global stop (g_shutting_down set
// for the while, so the stop waits for a busy block and notices are dropped); then the engine
// is suspended. Nothing without an audio engine.
void ServerSuspendAudio(bool closeDevice);
// Resumes the engine after ServerSuspendAudio, starting the device again when it was stopped.
void ServerResumeAudio();
// The audio device type in use ("ASIO", "CoreAudio", ...); empty without an audio engine.
juce::String ServerGetDeviceTypeName();

// The song's position (beats) and tempo for the connected control hardware when playback
// starts, and any MIDI message for it (not while a render runs or the engine is suspended).
// They reach the hardware through the control input manager; without one they do nothing.
void ServerSendSongPositionToDevices(double positionBeats);
void ServerSendTempoToDevices(double tempo);
void ServerSendToControllers(const juce::MidiMessage& message);
