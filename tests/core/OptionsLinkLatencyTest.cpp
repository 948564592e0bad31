// The Link latency compensation in the options file: "ableton_link_latency_comp_ms" in the "audio"
// element, written only when set, so that files without it keep their bytes.
#include <gtest/gtest.h>

#include "common/TestHome.h"
#include "core/Options.h"

namespace
{
std::unique_ptr<Options> LoadPlacedOptions()
{
    auto options = std::make_unique<Options>();
    options->SetUpLibraries();
    options->LoadOptions({});
    return options;
}
} // namespace

TEST(OptionsLinkLatency, LatencyCompensationIsWrittenWhenSetAndLoadsBack)
{
    TestHome home;
    auto options = LoadPlacedOptions();
    EXPECT_DOUBLE_EQ(options->ableton_link_latency_comp_ms, 0.0);
    ASSERT_TRUE(options->SaveOptions());
    EXPECT_FALSE(options->GetOptionsFile().loadFileAsString().contains("ableton_link_latency_comp_ms"));

    for (const double milliseconds : { 12.5, -3.25 })
    {
        options->ableton_link_latency_comp_ms = milliseconds;
        ASSERT_TRUE(options->SaveOptions());
        const auto text = options->GetOptionsFile().loadFileAsString();
        EXPECT_TRUE(text.contains("<ableton_link_latency_comp_ms>" + juce::String(milliseconds)
                                  + "</ableton_link_latency_comp_ms>"))
            << text;
        EXPECT_DOUBLE_EQ(LoadPlacedOptions()->ableton_link_latency_comp_ms, milliseconds);
    }
}
