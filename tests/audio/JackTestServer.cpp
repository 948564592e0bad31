#include "JackTestServer.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace JackTestServerDetail
{
void QuietJackError(const char*) {}
void QuietJackInfo(const char*) {}

// Starts the program with the process's environment, its output to the file (or /dev/null);
// the child's pid, -1 when it could not start. With endWithThisThread the child is sent SIGTERM
// when the calling thread ends (a test program that crashes or is killed takes its server with
// it, and the server leaves the machine's server registry in order).
pid_t Spawn(const std::vector<juce::String>& arguments, const juce::File& output, bool endWithThisThread)
{
    std::vector<std::string> owned;
    for (const auto& argument : arguments)
        owned.push_back(argument.toStdString());
    std::vector<char*> argv;
    for (auto& argument : owned)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const auto target = output == juce::File() ? std::string("/dev/null") : output.getFullPathName().toStdString();

    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child != 0)
        return child > 0 ? child : -1;

    // The child: only calls that are safe after a fork, then the program.
    if (endWithThisThread)
    {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(127);
    }
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in >= 0)
        dup2(in, STDIN_FILENO);
    if (out >= 0)
    {
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
    }
    execvp(argv[0], argv.data());
    _exit(127);
}

// Waits for the child to end; its exit status, or -1 when it was still running after the time.
int WaitForExit(pid_t child, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    for (;;)
    {
        int status = 0;
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        if (ended < 0)
            return 128;
        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return -1;
        juce::Thread::sleep(10);
    }
}

// The names the test servers take, the first free one: a few fixed names, so that an entry that
// a killed server left in the machine's server registry (eight entries in all) is reclaimed by
// the next server of its name instead of filling the registry for good.
constexpr int numServerNames = 8;

juce::String ServerName(int index)
{
    return "tessaro_test_" + juce::String(index);
}

// True when a server of the name answers now.
bool ServerAnswers(const juce::String& serverName)
{
    jack_status_t status {};
    if (auto* probe = jack_client_open("tessaro_probe", (jack_options_t) (JackNoStartServer | JackServerName), &status,
                                       serverName.toRawUTF8()))
    {
        jack_client_close(probe);
        return true;
    }
    return false;
}

juce::File LogFileFor(const juce::String& serverName)
{
    return juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("jackd_" + serverName + ".log");
}
} // namespace JackTestServerDetail

//==============================================================================
JackTestServer::JackTestServer() = default;

JackTestServer::~JackTestServer()
{
    Stop();
}

bool JackTestServer::Start(int sampleRate, int period, int channels)
{
    using namespace JackTestServerDetail;
    Stop();

    jack_set_error_function(QuietJackError);
    jack_set_info_function(QuietJackInfo);

    // Test programs that start at once would both find a name free and both start a server on
    // it; the loser's server may still be alive when the winner's answers. One start at a time
    // across the machine: a later one sees the name answering and takes the next.
    juce::InterProcessLock startLock("tessaro_jack_test_server_start");
    const juce::InterProcessLock::ScopedLockType startGuard(startLock);
    juce::String failures;
    for (int index = 0; index < numServerNames; ++index)
    {
        const auto candidate = ServerName(index);
        if (ServerAnswers(candidate))
            continue; // another test's

        const auto log = LogFileFor(candidate + "_" + juce::String((int) getpid()));
        const pid_t child = Spawn({ "jackd", "--no-realtime", "-n", candidate, "-d", "dummy", "-r",
                                    juce::String(sampleRate), "-p", juce::String(period), "-C",
                                    juce::String(channels), "-P", juce::String(channels) },
                                  log, true);
        if (child <= 0)
        {
            ADD_FAILURE() << "jackd could not be started";
            return false;
        }

        // The server accepts clients once a probe client can open on it; one that ends at once
        // found its name taken.
        bool started = false, ended = false;
        const auto end = juce::Time::getMillisecondCounterHiRes() + 10000.0;
        while (!started && !ended && juce::Time::getMillisecondCounterHiRes() < end)
        {
            ended = WaitForExit(child, 0) >= 0;
            started = !ended && ServerAnswers(candidate) && WaitForExit(child, 0) < 0;
            if (!started && !ended)
                juce::Thread::sleep(20);
        }
        if (started)
        {
            name = candidate;
            pid = child;
            logFile = log;
            if (const char* previous = std::getenv("JACK_DEFAULT_SERVER"))
            {
                hadDefaultServer = true;
                previousDefaultServer = previous;
            }
            setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
            setenv("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);
            return true;
        }
        if (!ended)
        {
            kill(child, SIGKILL);
            WaitForExit(child, 2000);
        }
        failures << candidate << ":\n" << log.loadFileAsString() << "\n";
        log.deleteFile();
    }

    ADD_FAILURE() << "no test JACK server started:\n" << failures.toStdString();
    return false;
}

void JackTestServer::Stop()
{
    using namespace JackTestServerDetail;
    if (name.isEmpty())
        return;

    if (pid > 0)
    {
        kill(pid, SIGTERM);
        if (WaitForExit(pid, 2000) < 0)
        {
            kill(pid, SIGKILL);
            WaitForExit(pid, 2000);
        }
        pid = -1;
    }
    RemoveLeftovers();
    logFile.deleteFile();

    if (hadDefaultServer)
        setenv("JACK_DEFAULT_SERVER", previousDefaultServer.toRawUTF8(), 1);
    else
        unsetenv("JACK_DEFAULT_SERVER");
    hadDefaultServer = false;
    name.clear();
}

void JackTestServer::RemoveLeftovers() const
{
    // Only what carries this server's name ("jack_<name>_0_0", "jack_sem.0_<name>_system"); the
    // shared registry belongs to every server of the machine.
    const juce::File shm("/dev/shm");
    if (!shm.isDirectory() || name.isEmpty())
        return;
    for (const auto& entry : shm.findChildFiles(juce::File::findFilesAndDirectories, false))
        if (entry.getFileName().contains("_" + name + "_") || entry.getFileName().endsWith("_" + name))
            entry.deleteRecursively();
}

bool JackTestServer::SetBufferSize(int frames)
{
    using namespace JackTestServerDetail;
    if (!IsRunning())
        return false;
    // The tool takes its server from JACK_DEFAULT_SERVER, which Start set to this one.
    const pid_t tool = Spawn({ "jack_bufsize", juce::String(frames) }, {}, false);
    if (tool <= 0)
        return false;
    const int status = WaitForExit(tool, 10000);
    if (status < 0)
    {
        kill(tool, SIGKILL);
        WaitForExit(tool, 1000);
    }
    return status == 0;
}

//==============================================================================
JackTestClient::JackTestClient(const juce::String& clientName, const juce::String& serverName)
{
    jack_status_t status {};
    if (serverName.isEmpty())
        client = jack_client_open(clientName.toRawUTF8(), JackNoStartServer, &status);
    else
        client = jack_client_open(clientName.toRawUTF8(), (jack_options_t) (JackNoStartServer | JackServerName),
                                  &status, serverName.toRawUTF8());
    if (client != nullptr)
        jack_set_process_callback(client, Process, this);
}

JackTestClient::~JackTestClient()
{
    if (client != nullptr)
    {
        Deactivate();
        jack_client_close(client);
        client = nullptr;
    }
}

juce::String JackTestClient::GetName() const
{
    return client != nullptr ? juce::String(jack_get_client_name(client)) : juce::String();
}

int JackTestClient::AddInput(const juce::String& portName)
{
    if (client == nullptr || active)
        return -1;
    auto* port = jack_port_register(client, portName.toRawUTF8(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    if (port == nullptr)
        return -1;
    inputs.push_back(port);
    return (int) inputs.size() - 1;
}

int JackTestClient::AddOutput(const juce::String& portName)
{
    if (client == nullptr || active)
        return -1;
    auto* port = jack_port_register(client, portName.toRawUTF8(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    if (port == nullptr)
        return -1;
    outputs.push_back(std::make_unique<Output>());
    outputs.back()->port = port;
    return (int) outputs.size() - 1;
}

juce::String JackTestClient::GetInputName(int index) const
{
    return juce::isPositiveAndBelow(index, (int) inputs.size()) ? juce::String(jack_port_name(inputs[(size_t) index]))
                                                                : juce::String();
}

juce::String JackTestClient::GetOutputName(int index) const
{
    return juce::isPositiveAndBelow(index, (int) outputs.size())
               ? juce::String(jack_port_name(outputs[(size_t) index]->port))
               : juce::String();
}

bool JackTestClient::Activate()
{
    if (client == nullptr)
        return false;
    if (!active)
        active = jack_activate(client) == 0;
    return active;
}

void JackTestClient::Deactivate()
{
    if (client != nullptr && active)
        jack_deactivate(client);
    active = false;
}

bool JackTestClient::Connect(const juce::String& source, const juce::String& destination)
{
    if (client == nullptr)
        return false;
    const int result = jack_connect(client, source.toRawUTF8(), destination.toRawUTF8());
    return result == 0 || result == EEXIST;
}

juce::StringArray JackTestClient::FindPorts(const juce::String& pattern, bool outputsWanted) const
{
    juce::StringArray names;
    if (client == nullptr)
        return names;
    if (const char** ports = jack_get_ports(client, pattern.toRawUTF8(), JACK_DEFAULT_AUDIO_TYPE,
                                            outputsWanted ? JackPortIsOutput : JackPortIsInput))
    {
        for (int i = 0; ports[i] != nullptr; ++i)
            names.add(ports[i]);
        jack_free(ports);
    }
    return names;
}

void JackTestClient::SetOutputLoop(int output, std::vector<float> samples)
{
    if (!juce::isPositiveAndBelow(output, (int) outputs.size()))
        return;
    auto& target = *outputs[(size_t) output];
    const juce::SpinLock::ScopedLockType sl(target.loopLock);
    target.loop = std::move(samples);
    target.position = 0;
}

void JackTestClient::SetOutputNoise(int output, float level, int seed)
{
    juce::Random random(seed);
    std::vector<float> samples((size_t) juce::jmax(1, GetSampleRate()));
    for (auto& sample : samples)
        sample = level * (2.0f * random.nextFloat() - 1.0f);
    SetOutputLoop(output, std::move(samples));
}

void JackTestClient::SetOutputSine(int output, double frequencyHz, float level)
{
    const double rate = juce::jmax(1, GetSampleRate());
    const int periods = juce::jmax(1, (int) std::round(frequencyHz));
    const auto length = (size_t) std::round(periods * rate / frequencyHz);
    std::vector<float> samples(juce::jmax((size_t) 1, length));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = level * (float) std::sin(juce::MathConstants<double>::twoPi * frequencyHz * (double) i / rate);
    SetOutputLoop(output, std::move(samples));
}

void JackTestClient::StartRecording(int maxFrames)
{
    recording = false;
    const juce::SpinLock::ScopedLockType sl(recordLock);
    recordings.assign(inputs.size(), std::vector<float>((size_t) juce::jmax(0, maxFrames), 0.0f));
    cycles.assign((size_t) juce::jmax(1, maxFrames / 16 + 1), Cycle {});
    recordedFrames = 0;
    recordedCycles = 0;
    recording = true;
}

void JackTestClient::StopRecording()
{
    recording = false;
    const juce::SpinLock::ScopedLockType sl(recordLock); // a cycle in flight ends first
}

std::vector<float> JackTestClient::GetRecorded(int input) const
{
    const juce::SpinLock::ScopedLockType sl(recordLock);
    if (!juce::isPositiveAndBelow(input, (int) recordings.size()))
        return {};
    const auto& recorded = recordings[(size_t) input];
    return { recorded.begin(), recorded.begin() + recordedFrames.load() };
}

std::vector<JackTestClient::Cycle> JackTestClient::GetCycles() const
{
    const juce::SpinLock::ScopedLockType sl(recordLock);
    return { cycles.begin(), cycles.begin() + recordedCycles.load() };
}

int JackTestClient::GetSampleRate() const
{
    return client != nullptr ? (int) jack_get_sample_rate(client) : 0;
}

int JackTestClient::GetBufferSize() const
{
    return client != nullptr ? (int) jack_get_buffer_size(client) : 0;
}

int JackTestClient::Process(jack_nframes_t frames, void* self)
{
    static_cast<JackTestClient*>(self)->ProcessCycle(frames);
    return 0;
}

void JackTestClient::ProcessCycle(jack_nframes_t frames)
{
    const int n = (int) frames;
    for (auto& output : outputs)
    {
        auto* out = static_cast<float*>(jack_port_get_buffer(output->port, frames));
        const juce::SpinLock::ScopedTryLockType sl(output->loopLock);
        if (!sl.isLocked() || output->loop.empty())
        {
            std::fill(out, out + n, 0.0f);
            continue;
        }
        for (int i = 0; i < n; ++i)
        {
            out[i] = output->loop[output->position];
            if (++output->position >= output->loop.size())
                output->position = 0;
        }
    }

    if (recording.load())
    {
        const juce::SpinLock::ScopedTryLockType sl(recordLock);
        if (sl.isLocked() && !recordings.empty())
        {
            const int at = recordedFrames.load();
            const int room = (int) recordings[0].size() - at;
            const int count = juce::jmin(n, room);
            if (count > 0)
            {
                for (size_t i = 0; i < inputs.size(); ++i)
                {
                    const auto* in = static_cast<const float*>(jack_port_get_buffer(inputs[i], frames));
                    std::copy(in, in + count, recordings[i].begin() + at);
                }
                const int cycleIndex = recordedCycles.load();
                if (cycleIndex < (int) cycles.size())
                {
                    cycles[(size_t) cycleIndex] = { jack_last_frame_time(client), count, at };
                    recordedCycles = cycleIndex + 1;
                }
                recordedFrames = at + count;
            }
        }
    }
    ++processedCycles;
}

//==============================================================================
void RunMessageLoopFor(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

bool RunMessageLoopUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (!condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }
    return true;
}
