#include <gtest/gtest.h>

#include "common/TestHome.h"
#include "platform/PlatformCpu.h"
#include "platform/PlatformSystem.h"

#include <cerrno>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace PlatformSystemTestsDetail
{
// Runs the body on a thread of its own, so that affinity changes never outlive the test.
template <typename Body>
void OnPlainThread(Body&& body)
{
    std::thread worker(std::forward<Body>(body));
    worker.join();
}
} // namespace PlatformSystemTestsDetail

TEST(PlatformSystem, MemoryInfoOfNewAndOldKernels)
{
    const juce::String modern = "MemTotal:       16303316 kB\n"
                                "MemFree:         1245868 kB\n"
                                "MemAvailable:    9876543 kB\n"
                                "Buffers:          345678 kB\n"
                                "Cached:          7654321 kB\n";
    PlatformSystem::MachineMemory memory;
    ASSERT_TRUE(PlatformSystem::ParseMemoryInfo(modern, memory));
    EXPECT_EQ(memory.totalBytes, 16303316ull * 1024);
    EXPECT_EQ(memory.availableBytes, 9876543ull * 1024);

    // without MemAvailable: what is free plus the caches the kernel gives back
    const juce::String old = "MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 20 kB\nCached: 300 kB\nSwapCached: 999 kB\n";
    ASSERT_TRUE(PlatformSystem::ParseMemoryInfo(old, memory));
    EXPECT_EQ(memory.totalBytes, 1000ull * 1024);
    EXPECT_EQ(memory.availableBytes, 420ull * 1024);

    for (const char* broken : { "", "MemFree: 100 kB\n", "MemTotal: kB\n", "MemTotal: 0 kB\n" })
        EXPECT_FALSE(PlatformSystem::ParseMemoryInfo(broken, memory)) << broken;
}

TEST(PlatformSystem, ResidentPagesProcessorAndSystemNames)
{
    juce::uint64 pages = 0;
    ASSERT_TRUE(PlatformSystem::ParseResidentPages("120034 5678 901 12 0 3456 0\n", pages));
    EXPECT_EQ(pages, 5678u);
    EXPECT_FALSE(PlatformSystem::ParseResidentPages("120034", pages));
    EXPECT_FALSE(PlatformSystem::ParseResidentPages("", pages));

    const std::pair<juce::String, juce::String> cpuinfos[] = {
        { "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 158\n"
          "model name\t: Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz\ncpu MHz\t\t: 3192.000\n\n"
          "processor\t: 1\nmodel name\t: Other Core\n",
          "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz" },
        { "Processor\t: ARMv7 Processor rev 10 (v7l)\nprocessor\t: 0\nBogoMIPS\t: 38.40\n", "ARMv7 Processor rev 10 (v7l)" },
        { "processor\t: 0\ncpu\t\t: POWER9, altivec supported\nclock\t\t: 2300.000000MHz\n", "POWER9, altivec supported" },
        // 64-bit ARM names no model: no "cpu" field is taken from "CPU implementer" or "cpu MHz"
        { "processor\t: 0\nBogoMIPS\t: 50.00\nCPU implementer\t: 0x41\nCPU part\t: 0xd0c\ncpu MHz\t: 3000\n", "" },
    };
    for (const auto& [text, expected] : cpuinfos)
        EXPECT_EQ(PlatformSystem::ParseProcessorName(text), expected) << text;

    const std::pair<juce::String, juce::String> releases[] = {
        { "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n",
          "Debian GNU/Linux 12 (bookworm)" },
        { "NAME=Fedora\nVERSION=\"39 (Workstation Edition)\"\n", "Fedora 39 (Workstation Edition)" },
        { "ID=minimal\n", "" },
    };
    for (const auto& [text, expected] : releases)
        EXPECT_EQ(PlatformSystem::ParseOsReleaseName(text), expected) << text;
}

TEST(PlatformSystem, LiveCountersFollowTheProcessAndTheMachine)
{
    PlatformSystem::MachineMemory machine;
    ASSERT_TRUE(PlatformSystem::GetMachineMemory(machine));
    EXPECT_GT(machine.availableBytes, 0u);
    EXPECT_LE(machine.availableBytes, machine.totalBytes);
    // the same physical memory the C library reports, within a few percent
    const double physical = (double) ::sysconf(_SC_PHYS_PAGES) * (double) ::sysconf(_SC_PAGESIZE);
    EXPECT_NEAR((double) machine.totalBytes / physical, 1.0, 0.05);

    // the working set grows by what the process touches
    juce::uint64 before = 0, after = 0;
    ASSERT_TRUE(PlatformSystem::GetProcessResidentBytes(before));
    std::vector<char> block(64u << 20, 1);
    ASSERT_TRUE(PlatformSystem::GetProcessResidentBytes(after));
    EXPECT_GE(after, before + (48u << 20)) << before << " -> " << after;
    EXPECT_LT(after, machine.totalBytes);
    EXPECT_EQ(block[block.size() - 1], 1);

    EXPECT_EQ(PlatformSystem::GetNumProcessors(), (int) ::sysconf(_SC_NPROCESSORS_ONLN));
    struct utsname info {};
    ASSERT_EQ(::uname(&info), 0);
    EXPECT_EQ(PlatformSystem::GetOperatingSystemVersion(), juce::String::fromUTF8(info.release));
    EXPECT_TRUE(PlatformSystem::GetOperatingSystemName().isNotEmpty());
    EXPECT_FALSE(PlatformSystem::GetOperatingSystemName().contains("Windows"));
    EXPECT_TRUE(PlatformSystem::IsOperatingSystem64Bit() || sizeof(void*) == 4);
}

TEST(PlatformCpu, ThreadsMoveToTheCoresTheyAreGiven)
{
    PlatformSystemTestsDetail::OnPlainThread([] {
        const auto cores = PlatformCpu::GetAllowedCores();
        ASSERT_FALSE(cores.isEmpty());
        juce::uint64 allowedMask = 0;
        for (int i = 0; i < cores.size(); ++i)
        {
            if (i > 0)
                EXPECT_LT(cores[i - 1], cores[i]);
            if (cores[i] < 64)
                allowedMask |= (juce::uint64) 1 << cores[i];
        }
        EXPECT_EQ(PlatformCpu::GetCurrentThreadAffinity(), allowedMask);
        EXPECT_TRUE(cores.contains(PlatformCpu::GetCurrentProcessorNumber()));

        // the first, the last and one in the middle
        for (const int core : { cores.getFirst(), cores[cores.size() / 2], cores.getLast() })
        {
            if (core >= 64)
                continue;
            const auto mask = (juce::uint64) 1 << core;
            ASSERT_EQ(PlatformCpu::SetCurrentThreadAffinity(mask), 0) << core;
            EXPECT_EQ(PlatformCpu::GetCurrentProcessorNumber(), core);
            EXPECT_EQ(PlatformCpu::GetCurrentThreadAffinity(), mask);
        }

        // masks without an allowed core are refused and change nothing
        const auto pinned = PlatformCpu::GetCurrentThreadAffinity();
        EXPECT_EQ(PlatformCpu::SetCurrentThreadAffinity(0), EINVAL);
        for (int core = 0; core < 64; ++core)
            if (!cores.contains(core))
            {
                EXPECT_NE(PlatformCpu::SetCurrentThreadAffinity((juce::uint64) 1 << core), 0) << core;
                break;
            }
        EXPECT_EQ(PlatformCpu::GetCurrentThreadAffinity(), pinned);

        // a mask wider than the allowed cores keeps the allowed part
        ASSERT_EQ(PlatformCpu::SetCurrentThreadAffinity(~(juce::uint64) 0), 0);
        EXPECT_EQ(PlatformCpu::GetCurrentThreadAffinity(), allowedMask);
    });
}
