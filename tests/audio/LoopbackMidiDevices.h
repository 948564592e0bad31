#pragma once
#include "audio/midi/MidiDeviceSystem.h"

#include <deque>
#include <map>
#include <vector>

// MIDI devices for tests, installed as the current device system while the object lives. Inputs
// deliver what a test plays into them from a thread of their own, in order; outputs record every
// message sent with its time. Names listed in `failing` are listed but cannot be opened.
class LoopbackMidiDevices : public MidiDeviceSystem
{
public:
    struct Sent
    {
        juce::MidiMessage message;
        double timeMs = 0.0;
    };

    LoopbackMidiDevices(juce::StringArray inputNames, juce::StringArray outputNames)
        : inputs(std::move(inputNames)), outputs(std::move(outputNames))
    {
        MidiDeviceSystem::Install(this);
    }
    ~LoopbackMidiDevices() override { MidiDeviceSystem::Install(nullptr); }

    juce::StringArray failing;

    juce::StringArray GetInputNames() override { return inputs; }
    juce::StringArray GetOutputNames() override { return outputs; }

    std::unique_ptr<MidiDeviceInput> OpenInput(const juce::String& name, juce::MidiInputCallback* callback) override
    {
        if (! inputs.contains(name) || failing.contains(name))
            return nullptr;
        auto input = std::make_unique<Input>(*this, name, callback);
        const juce::ScopedLock sl(lock);
        openInputs[name] = input.get();
        return input;
    }

    std::unique_ptr<MidiDeviceOutput> OpenOutput(const juce::String& name) override
    {
        if (! outputs.contains(name) || failing.contains(name))
            return nullptr;
        return std::make_unique<Output>(*this, name);
    }

    // Delivers the message to the open, started input of that name from the input's own thread;
    // false when there is none.
    bool Play(const juce::String& inputName, const juce::MidiMessage& message)
    {
        const juce::ScopedLock sl(lock);
        auto found = openInputs.find(inputName);
        if (found == openInputs.end() || ! found->second->started)
            return false;
        found->second->Push(message);
        return true;
    }

    // Waits until the input has delivered everything played into it.
    bool WaitDelivered(const juce::String& inputName, int timeoutMs = 5000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (juce::Time::getMillisecondCounter() < end)
        {
            {
                const juce::ScopedLock sl(lock);
                auto found = openInputs.find(inputName);
                if (found == openInputs.end() || found->second->IsIdle())
                    return true;
            }
            juce::Thread::sleep(2);
        }
        return false;
    }

    std::vector<Sent> GetSent(const juce::String& outputName)
    {
        const juce::ScopedLock sl(lock);
        return sent[outputName];
    }

private:
    class Input : public MidiDeviceInput, private juce::Thread
    {
    public:
        Input(LoopbackMidiDevices& owner, juce::String inputName, juce::MidiInputCallback* inputCallback)
            : juce::Thread("LoopbackMidiInput"), devices(owner), name(std::move(inputName)), callback(inputCallback)
        {
            startThread();
        }
        ~Input() override
        {
            {
                const juce::ScopedLock sl(devices.lock);
                devices.openInputs.erase(name);
            }
            signalThreadShouldExit();
            wake.signal();
            stopThread(2000);
        }

        void Start() override { started = true; }
        void Stop() override { started = false; }

        void Push(const juce::MidiMessage& message)
        {
            {
                const juce::ScopedLock sl(queueLock);
                pending.push_back(message);
            }
            wake.signal();
        }

        bool IsIdle()
        {
            const juce::ScopedLock sl(queueLock);
            return pending.empty() && ! delivering;
        }

        std::atomic<bool> started { false };

    private:
        void run() override
        {
            while (! threadShouldExit())
            {
                for (;;)
                {
                    juce::MidiMessage message;
                    {
                        const juce::ScopedLock sl(queueLock);
                        if (pending.empty())
                            break;
                        message = pending.front();
                        pending.pop_front();
                        delivering = true;
                    }
                    callback->handleIncomingMidiMessage(nullptr, message);
                    const juce::ScopedLock sl(queueLock);
                    delivering = false;
                }
                wake.wait(50);
            }
        }

        LoopbackMidiDevices& devices;
        juce::String name;
        juce::MidiInputCallback* callback;
        juce::CriticalSection queueLock;
        std::deque<juce::MidiMessage> pending;
        bool delivering = false;
        juce::WaitableEvent wake;
    };

    class Output : public MidiDeviceOutput
    {
    public:
        Output(LoopbackMidiDevices& owner, juce::String outputName) : devices(owner), name(std::move(outputName)) {}

        void SendNow(const juce::MidiMessage& message) override
        {
            const juce::ScopedLock sl(devices.lock);
            devices.sent[name].push_back({ message, juce::Time::getMillisecondCounterHiRes() });
        }

    private:
        LoopbackMidiDevices& devices;
        juce::String name;
    };

    juce::StringArray inputs, outputs;
    juce::CriticalSection lock;
    std::map<juce::String, Input*> openInputs;              // guarded by lock
    std::map<juce::String, std::vector<Sent>> sent;         // guarded by lock
};
