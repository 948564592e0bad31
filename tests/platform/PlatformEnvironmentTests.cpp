#include <gtest/gtest.h>

#include "platform/PlatformEnvironment.h"

#include <cstdlib>

TEST(PlatformEnvironment, SetGetUnsetAreSeenByTheWholeProcess)
{
    const juce::String name = "TESSARO_TEST_ENVIRONMENT_VALUE";
    const auto value = juce::String::fromUTF8("C:\\Programme Dateien\\T\xc3\xa9ssaro \"x\" = 1");

    ASSERT_TRUE(PlatformEnvironment::Get(name).isEmpty());

    PlatformEnvironment::Set(name, value);
    EXPECT_EQ(PlatformEnvironment::Get(name), value);
    // Child processes inherit the real environment, so it has to be there, not in a copy.
    ASSERT_NE(::getenv(name.toRawUTF8()), nullptr);
    EXPECT_STREQ(::getenv(name.toRawUTF8()), value.toRawUTF8());

    PlatformEnvironment::Set(name, "second");
    EXPECT_EQ(PlatformEnvironment::Get(name), "second");

    PlatformEnvironment::Unset(name);
    EXPECT_TRUE(PlatformEnvironment::Get(name).isEmpty());
    EXPECT_EQ(::getenv(name.toRawUTF8()), nullptr);
    PlatformEnvironment::Unset(name); // unsetting a missing variable is harmless
}
