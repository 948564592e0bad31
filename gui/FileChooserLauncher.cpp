#include "gui/FileChooserLauncher.h"

#include "core/SessionLogger.h"
#include "server/GraphRequests.h"
#include "server/RequestVocabulary.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace FileChooserLauncherDetail
{
struct ChooserState
{
    std::unique_ptr<juce::FileChooser> chooser;
    int dataType = 0;
    int dataFunction = 0;
    FileChooserPresenter presenter;
    FileTransferDialogOpener transferOpener;
};

ChooserState& GetState()
{
    static ChooserState state;
    return state;
}

void LaunchAsync(juce::FileChooser& chooser)
{
    chooser.launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                        [](const juce::FileChooser& completed) { OnFileChosen(completed); });
}
} // namespace FileChooserLauncherDetail

void SetFileChooserPresenter(FileChooserPresenter presenter)
{
    FileChooserLauncherDetail::GetState().presenter = std::move(presenter);
}

void SetFileTransferDialogOpener(FileTransferDialogOpener opener)
{
    FileChooserLauncherDetail::GetState().transferOpener = std::move(opener);
}

juce::FileChooser* GetOpenFileChooser()
{
    return FileChooserLauncherDetail::GetState().chooser.get();
}

void LaunchFileChooser(const juce::String& title, const juce::File& initialLocation,
                       const juce::String& filePatterns, int dataType, int dataFunction)
{
    auto& state = FileChooserLauncherDetail::GetState();
    state.dataType = dataType;
    state.dataFunction = dataFunction;
    state.chooser.reset();

    const auto location = initialLocation == juce::File() ? juce::File::getCurrentWorkingDirectory() : initialLocation;
    state.chooser = std::make_unique<juce::FileChooser>(title, location, filePatterns);

    if (state.presenter)
        state.presenter(*state.chooser);
    else
        FileChooserLauncherDetail::LaunchAsync(*state.chooser);
}

void OnFileChosen(const juce::FileChooser& chooser)
{
    if (&chooser == FileChooserLauncherDetail::GetState().chooser.get())
        FinishFileChoice(chooser.getResult());
}

void FinishFileChoice(const juce::File& chosen)
{
    auto& state = FileChooserLauncherDetail::GetState();
    if (state.chooser == nullptr)
        return;

    const int dataType = state.dataType;
    const int dataFunction = state.dataFunction;

    // The completion may be running inside the chooser: it goes when this function returns.
    const std::unique_ptr<juce::FileChooser> finished = std::move(state.chooser);

    if (chosen == juce::File())
        return;

    if (dataType == DT_PLUGIN && dataFunction == DF_IMPORT_SFZ)
        SendGraphRequest(dataType, dataFunction, DataVar::FromString(chosen.getFullPathName()));
    else if (state.transferOpener)
        state.transferOpener(chosen, dataType, dataFunction);
    else
        LogSessionMessage("No file transfer dialog for " + chosen.getFullPathName(), "OnFileChosen()");
}
