#pragma once
#include <juce_core/juce_core.h>

#include <functional>

namespace juce
{
class FileChooser;
}

//==============================================================================
// The one file-open chooser of the program: menus and editors that import a file (sample banks,
// SFZ files, MIDI files, images, plug-in presets) launch it with the request that the chosen file
// is for (a data type and a data function). Everything here runs on the message thread.
//
// At most one chooser is open: launching another deletes the first, whose request is dropped.

// Shows the chooser. The framework's asynchronous open dialog unless set; tests and the
// automated tests set one that shows nothing. The chooser stays alive until OnFileChosen.
using FileChooserPresenter = std::function<void(juce::FileChooser& chooser)>;
void SetFileChooserPresenter(FileChooserPresenter presenter);

// Opens the file-transfer dialog for a chosen file and its request through the main view. Set by
// the dialogs once they exist; until then such a choice is logged and dropped.
using FileTransferDialogOpener = std::function<void(const juce::File& file, int dataType, int dataFunction)>;
void SetFileTransferDialogOpener(FileTransferDialogOpener opener);

// Remembers the request, deletes a chooser that is still open, and launches a chooser for one
// existing file with the title, the initial location (the working folder when empty) and the
// patterns (such as "*.sfz;*.wav"). OnFileChosen is its completion.
void LaunchFileChooser(const juce::String& title, const juce::File& initialLocation,
                       const juce::String& filePatterns, int dataType, int dataFunction);

// The completion: FinishFileChoice with the chooser's result when it is the open chooser; a
// chooser that is not the open one (already replaced) changes nothing.
void OnFileChosen(const juce::FileChooser& chooser);

// Finishes the open chooser with the chosen file (none: cancelled); nothing without an open
// chooser. A chosen file of the SFZ import request (DT_PLUGIN, DF_IMPORT_SFZ) is sent to the
// graph server at once as value 1; any other request opens the file-transfer dialog. Then the
// chooser is deleted. A cancelled chooser is only deleted.
void FinishFileChoice(const juce::File& chosen);

// The open chooser, or null.
juce::FileChooser* GetOpenFileChooser();
