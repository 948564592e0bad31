#pragma once
#include <juce_core/juce_core.h>

#include <functional>

// A fresh folder that a test uses as TESSARO_HOME: every folder the program would use lies
// inside it. The folder and its contents are deleted when the object goes.
class TestHome
{
public:
    TestHome();
    ~TestHome();

    const juce::File& GetFolder() const { return folder; }

private:
    juce::File folder;
    juce::String previous;
    bool hadPrevious = false;
};

// Polls the condition every few milliseconds until it holds or the time is up; the last answer.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

// The built program, for tests that run it as a real process.
juce::File GetTessaroProgram();

// Runs a program (args[0]) with this process's environment, which a TestHome points at its
// folder; waits up to timeoutMs. The exit code is -1 when it did not end in time (it is then killed).
struct ProcessResult
{
    int exitCode = -1;
    juce::String output;
};
ProcessResult RunProgram(const juce::StringArray& args, int timeoutMs);

// Readable failure messages for the framework's strings.
namespace juce
{
inline void PrintTo(const String& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const StringArray& a, std::ostream* os) { *os << '[' << a.joinIntoString("|").toStdString() << ']'; }
} // namespace juce

// When TESSARO_FUZZ_SEEDS names a folder, a copy of the song file is kept there as a seed of the
// song reader's fuzz corpus (see fuzz/README.md); otherwise nothing.
void KeepFuzzSeed(const juce::File& songFile);
