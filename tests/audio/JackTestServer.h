#pragma once
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <jack/jack.h>

#include "audio/AudioInterfaceProcessor.h"

#include <atomic>
#include <functional>
#include <memory>
#include <sys/types.h>
#include <vector>

//==============================================================================
// A real JACK server for the audio tests: jackd on the dummy backend, paced in real time, under
// a name no other running test uses ("tessaro_test_<n>", the first free of eight), so that tests
// running at once never meet.
//
//   jackd --no-realtime -n <name> -d dummy -r <rate> -p <period> -C <channels> -P <channels>
//
// Start also sets JACK_NO_AUDIO_RESERVATION=1 and JACK_DEFAULT_SERVER=<name> in this process, so
// that the framework's JACK device type (and every JACK client of the process) finds this server;
// its one device is "system". Stop kills the server by its pid, removes what it left in /dev/shm
// and restores the two variables. The server also ends when the thread that started it ends (the
// test's main thread: a crashed or killed test program leaves no server behind).
class JackTestServer
{
public:
    JackTestServer();
    ~JackTestServer();

    // Starts the server and waits until it accepts clients (at most 10 s). False, with the
    // reason in the test's output, when jackd is missing, ends or does not answer in time.
    bool Start(int sampleRate = 48000, int period = 256, int channels = 2);
    // Ends the server (SIGTERM, SIGKILL after 2 s). Nothing when it does not run.
    void Stop();

    bool IsRunning() const                  { return pid > 0; }
    const juce::String& GetName() const     { return name; }

    // Changes the server's period while clients run ("jack_bufsize <frames>" against this
    // server), as a user's change in the JACK control would. True when the tool succeeded.
    bool SetBufferSize(int frames);

private:
    void RemoveLeftovers() const;

    juce::String name;
    pid_t pid = -1;
    juce::File logFile;
    juce::String previousDefaultServer;
    bool hadDefaultServer = false;
};

//==============================================================================
// A test with its own JACK server, started in SetUp (the test ends at once when it cannot start)
// and killed in TearDown.
class JackServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedRate = AudioInterfaceProcessor::GetSampleRate();
        savedHardwareRate = AudioInterfaceProcessor::GetHardwareSampleRate();
        savedBlock = AudioInterfaceProcessor::GetBlockSize();
        savedHardwareBlock = AudioInterfaceProcessor::GetHardwareBlockSize();
        ASSERT_TRUE(server.Start()) << "jackd (dummy backend) did not start";
    }

    // The engine values are process-wide: a device opened here must not leave its rates to the
    // tests that run after.
    void TearDown() override
    {
        server.Stop();
        AudioInterfaceProcessor::SetSampleRate(savedRate);
        AudioInterfaceProcessor::SetBufferSize(savedBlock);
        AudioInterfaceProcessor::SetHardwareFormat(savedHardwareRate, savedHardwareBlock);
    }

    JackTestServer server;

private:
    double savedRate = 44100.0, savedHardwareRate = 44100.0;
    int savedBlock = 0, savedHardwareBlock = 0;
};

//==============================================================================
// A small JACK client of the tests' own, linked to libjack directly: it registers ports, connects
// ports by their full names ("client:port"), writes a looped signal (or silence) to its outputs and
// records what arrives on its inputs with the frame time of each cycle.
//
// Set up the ports and signals, then Activate. Recording writes into storage prepared by
// StartRecording; the process callback allocates nothing.
class JackTestClient
{
public:
    // Opens a client of the name on the server (JACK_DEFAULT_SERVER when serverName is empty).
    explicit JackTestClient(const juce::String& clientName, const juce::String& serverName = {});
    ~JackTestClient();

    bool IsOpen() const                     { return client != nullptr; }
    // The name the server gave the client (JACK may add a suffix to a name in use).
    juce::String GetName() const;

    // Registers a port ("in_1", ...); its index among the inputs or outputs, -1 on failure.
    // Before Activate.
    int AddInput(const juce::String& portName);
    int AddOutput(const juce::String& portName);
    // The full names ("client:port") of the client's ports.
    juce::String GetInputName(int index) const;
    juce::String GetOutputName(int index) const;

    bool Activate();
    void Deactivate();

    // jack_connect from an output port to an input port, both full names. True when connected
    // (also when they were already).
    bool Connect(const juce::String& source, const juce::String& destination);
    // The full names of the ports of the server matching the pattern (jack_get_ports).
    juce::StringArray FindPorts(const juce::String& pattern, bool outputs) const;

    // What an output writes: a loop of samples repeated without a gap; empty is silence.
    // Before Activate, or any time (the callback writes silence for a cycle it cannot read).
    void SetOutputLoop(int output, std::vector<float> samples);
    // White noise of the peak level (a loop of one second at the server's rate).
    void SetOutputNoise(int output, float level, int seed = 1);
    // A sine of the frequency and peak level (a loop of whole periods close to one second).
    void SetOutputSine(int output, double frequencyHz, float level);

    // Prepares room for maxFrames frames on every input and starts recording from the next cycle.
    void StartRecording(int maxFrames);
    void StopRecording();
    // Frames recorded so far (the same for every input).
    int GetNumRecordedFrames() const        { return recordedFrames.load(); }
    // The samples recorded on the input (a copy, of GetNumRecordedFrames frames).
    std::vector<float> GetRecorded(int input) const;

    // One entry per recorded cycle: the cycle's first frame time (jack_last_frame_time), its
    // frame count and where its frames start in the recording.
    struct Cycle
    {
        jack_nframes_t frameTime = 0;
        int numFrames = 0;
        int recordedAt = 0;
    };
    std::vector<Cycle> GetCycles() const;
    // Cycles processed since Activate, recorded or not.
    int GetNumProcessedCycles() const       { return processedCycles.load(); }

    jack_client_t* GetHandle() const        { return client; }
    int GetSampleRate() const;
    int GetBufferSize() const;

private:
    static int Process(jack_nframes_t frames, void* self);
    void ProcessCycle(jack_nframes_t frames);

    struct Output
    {
        jack_port_t* port = nullptr;
        juce::SpinLock loopLock;
        std::vector<float> loop;
        size_t position = 0;
    };

    jack_client_t* client = nullptr;
    bool active = false;
    std::vector<jack_port_t*> inputs;
    std::vector<std::unique_ptr<Output>> outputs;

    juce::SpinLock recordLock;          // the callback only tries it
    std::vector<std::vector<float>> recordings;
    std::vector<Cycle> cycles;
    std::atomic<int> recordedFrames { 0 };
    std::atomic<int> recordedCycles { 0 };
    std::atomic<bool> recording { false };
    std::atomic<int> processedCycles { 0 };

    JUCE_DECLARE_NON_COPYABLE(JackTestClient)
};

//==============================================================================
// The message loop on the calling thread (the test's, which is the message thread): timers and
// async updates run meanwhile.
void RunMessageLoopFor(int milliseconds);
// Runs the loop until the condition holds; false when the time ran out first.
bool RunMessageLoopUntil(const std::function<bool()>& condition, int timeoutMs);
