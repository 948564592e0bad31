#pragma once
#include <juce_core/juce_core.h>

#include "server/DataVar.h"

class GuiCallback;

//==============================================================================
// The global entry points of requests and change notices. They reach the one graph server
// through g_graph_server; with no server, requests and queries give the empty value and
// everything else does nothing.
//
// A request names a data type and a data function (RequestVocabulary.h) and passes three values:
// value 1 as a rule names the target (an index; a value that is not an int, or -1, means the
// selected object), value 2 is the new value (empty: only report the current one), value 3 an
// extra argument. The result is as a rule the current value after the request, empty when there
// is nothing to return.

// The caller's thread. Runs the request under the server lock (GraphTE::HandleRequest); empty
// before the server is initialised. The lock is re-entrant: a handler may send further requests.
DataVar SendGraphRequest(int dataType, int dataFunction, DataVar value1 = {}, DataVar value2 = {},
                         DataVar value3 = {});

// The caller's thread. The same command without the server lock, without undo and without
// restarting the idle counters (GraphTE::HandleQuery): it does not wait for a running request
// or audio block, and may read a value that is being changed.
DataVar SendGraphQuery(int dataType, int dataFunction, DataVar value1 = {}, DataVar value2 = {},
                       DataVar value3 = {});

// Any thread, after the change, never before it. Queues a notice for the receivers, delivered
// later on the message thread; dropped while the application shuts down (g_shutting_down).
void PostGuiNotice(int dataType, int dataFunction, const DataVar& value1 = {}, const DataVar& value2 = {},
                   const DataVar& value3 = {});

// Any thread. Switches notices off and on (song loading turns them off while a file is read);
// what was dropped meanwhile does not come back.
void SetGuiNoticesEnabled(bool enabled);

// Any thread. Drops every queued notice undelivered.
void ClearGuiNotices();

// Any thread. A view registers when it is built and unregisters in its destructor.
void AddGuiCallback(GuiCallback* receiver);
void RemoveGuiCallback(GuiCallback* receiver);

// Message thread: the Delete key. Asks which data type has the focus (DT_GLOBAL,
// DF_GET_FOCUS_TARGET) and that type's selected index (DF_SELECT); when there is a selection,
// requests (that type, DF_REMOVE). An answer that is not an int counts as "nothing", so an
// unanswered question never removes anything.
void DeleteFocusedObject();
