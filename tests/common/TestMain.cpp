// Entry of every test program: a JUCE message manager on the main thread for the whole run,
// and TESSARO_HOME on a fresh temporary folder so that nothing touches the user's own folders.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "common/TestHome.h"

namespace
{
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        juceInit = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        home = std::make_unique<TestHome>();
    }

    void TearDown() override
    {
        home.reset();
        juceInit.reset();
    }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInit;
    std::unique_ptr<TestHome> home;
};
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new JuceEnvironment());
    return RUN_ALL_TESTS();
}
