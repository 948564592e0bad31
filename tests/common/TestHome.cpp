#include "common/TestHome.h"

#include "platform/PlatformEnvironment.h"

TestHome::TestHome()
{
    folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                 .getChildFile("tessaro-test-" + juce::Uuid().toString());
    folder.createDirectory();
    previous = PlatformEnvironment::Get("TESSARO_HOME");
    hadPrevious = previous.isNotEmpty();
    PlatformEnvironment::Set("TESSARO_HOME", folder.getFullPathName());
}

TestHome::~TestHome()
{
    if (hadPrevious)
        PlatformEnvironment::Set("TESSARO_HOME", previous);
    else
        PlatformEnvironment::Unset("TESSARO_HOME");
    folder.deleteRecursively();
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return condition();
        juce::Thread::sleep(2);
    }
    return true;
}

juce::File GetTessaroProgram()
{
    return juce::File(PlatformEnvironment::Get("TESSARO_APP"));
}

ProcessResult RunProgram(const juce::StringArray& args, int timeoutMs)
{
    ProcessResult result;
    juce::ChildProcess process;
    if (!process.start(args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return result;

    // The framework's ChildProcess reaps the child in isRunning() and forgets the exit code when
    // asked again afterwards: ask once the output has ended, and not again.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    char buffer[4096];
    bool finished = false;
    while (!finished && juce::Time::getMillisecondCounter() < deadline)
    {
        const int n = process.readProcessOutput(buffer, sizeof(buffer));
        if (n > 0)
            result.output += juce::String::fromUTF8(buffer, n);
        else if (!process.isRunning())
            finished = true;
        else
            juce::Thread::sleep(10);
    }

    if (!finished)
    {
        process.kill();
        return result;
    }
    result.exitCode = (int) process.getExitCode();
    return result;
}

void KeepFuzzSeed(const juce::File& songFile)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable("TESSARO_FUZZ_SEEDS", {});
    if (folder.isEmpty() || !juce::File::isAbsolutePath(folder) || !songFile.existsAsFile())
        return;
    const juce::File seeds(folder);
    seeds.createDirectory();
    songFile.copyFileTo(seeds.getNonexistentChildFile(songFile.getFileNameWithoutExtension(), ".song", false));
}
