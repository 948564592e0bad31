#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "common/TestHome.h"
#include "gui/FileChooserLauncher.h"
#include "server/RequestVocabulary.h"

#include <vector>

namespace FileChooserLauncherTestDetail
{
struct Transfer
{
    juce::File file;
    int dataType, dataFunction;
};
} // namespace FileChooserLauncherTestDetail

// Choosers are recorded, never shown, so nothing here waits for a user.
class FileChooserLauncherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetFileChooserPresenter([this](juce::FileChooser& chooser) { shown.push_back(&chooser); });
        SetFileTransferDialogOpener([this](const juce::File& file, int dataType, int dataFunction) {
            transfers.push_back({ file, dataType, dataFunction });
        });
    }

    void TearDown() override
    {
        FinishFileChoice({});
        SetFileChooserPresenter(nullptr);
        SetFileTransferDialogOpener(nullptr);
    }

    TestHome home;
    std::vector<juce::FileChooser*> shown;
    std::vector<FileChooserLauncherTestDetail::Transfer> transfers;
};

TEST_F(FileChooserLauncherTest, ASecondLaunchReplacesTheFirstAndItsRequest)
{
    const auto image = home.GetFolder().getChildFile("cover.png");
    LaunchFileChooser("Image", home.GetFolder(), "*.png", DT_GLOBAL, DF_IMAGE);
    LaunchFileChooser("MIDI", {}, "*.mid", DT_PATTERN, DF_IMPORT_MIDI);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(GetOpenFileChooser(), shown.back());

    FinishFileChoice(image);
    ASSERT_EQ(transfers.size(), 1u);
    EXPECT_EQ(transfers[0].file, image);
    EXPECT_EQ(transfers[0].dataType, DT_PATTERN);
    EXPECT_EQ(transfers[0].dataFunction, DF_IMPORT_MIDI);
    EXPECT_EQ(GetOpenFileChooser(), nullptr);

    FinishFileChoice(image);
    EXPECT_EQ(transfers.size(), 1u) << "a finished chooser is not finished twice";
}

TEST_F(FileChooserLauncherTest, CancelledOrSfzChoicesOpenNoTransferDialog)
{
    LaunchFileChooser("Samples", {}, "*.wav", DT_PLUGIN, DF_IMPORT);
    FinishFileChoice({});
    EXPECT_EQ(GetOpenFileChooser(), nullptr);

    // The SFZ import goes straight to the graph (none runs in this test).
    LaunchFileChooser("SFZ", {}, "*.sfz", DT_PLUGIN, DF_IMPORT_SFZ);
    FinishFileChoice(home.GetFolder().getChildFile("piano.sfz"));
    EXPECT_EQ(GetOpenFileChooser(), nullptr);
    EXPECT_TRUE(transfers.empty());

    // A completion from a chooser that is not the open one is ignored.
    LaunchFileChooser("Samples", {}, "*.wav", DT_PLUGIN, DF_IMPORT);
    juce::FileChooser stale("Old", home.GetFolder(), "*.wav");
    OnFileChosen(stale);
    EXPECT_EQ(GetOpenFileChooser(), shown.back());
}
