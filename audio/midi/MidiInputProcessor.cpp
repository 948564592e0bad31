#include "audio/midi/MidiInputProcessor.h"

#include "audio/midi/MidiDeviceSystem.h"
#include "audio/midi/MidiProcessorTexts.h"
#include "core/AppGlobals.h"
#include "core/Options.h"
#include "core/VULevels.h"
#include "server/GraphRequests.h"
#include "server/RequestVocabulary.h"
#include "server/ServerServices.h"

namespace
{
constexpr int sustainController = 64;
constexpr int expressionController = 11;
// The event record's flag byte that marks events of an MPE controller.
constexpr int mpeFlagIndex = 0;
} // namespace

MidiInputProcessor::~MidiInputProcessor()
{
    if (input != nullptr)
        input->Stop();
    input.reset();
}

bool MidiInputProcessor::Open(const juce::String& name, int index)
{
    deviceIndex = index;
    deviceName = name;

    auto& system = MidiDeviceSystem::GetCurrent();
    juce::uint32 took = 0;
    input = MidiDeviceSystem::OpenByName(system.GetInputNames(), name, took,
                                         [&](const juce::String& found) { return system.OpenInput(found, this); });

    if (input == nullptr)
    {
        MidiProcessorTexts::QueueAlert(MidiProcessorTexts::InputFailure(name), MidiProcessorTexts::inputFailureTitle);
        return false;
    }
    if (took > MidiProcessorTexts::slowOpenMs)
        MidiProcessorTexts::QueueAlert(MidiProcessorTexts::SlowOpen("input", name), MidiProcessorTexts::slowOpenTitle);

    for (const char* mpeName : { "ROLI", "Seaboard", "Block", "Lightpad" })
        if (name.contains(mpeName))
            mpeDevice = true;

    input->Start();
    return true;
}

void MidiInputProcessor::handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& incoming)
{
    if (deviceIndex < 0)
        return;
    bool listensToClock = false, blocksExpression = false, invertsSustain = false, invertsExpression = false;
    {
        const juce::ScopedLock sl(g_options.GetLock());
        const auto* settings = g_options.midi_input_devices[deviceIndex];
        if (settings == nullptr)
            return;
        listensToClock = settings->listen_to_midi_beat_clock;
        blocksExpression = settings->block_expression;
        invertsSustain = settings->invert_sustain;
        invertsExpression = settings->invert_expression;
    }

    if (incoming.isActiveSense())
        return;
    if (incoming.isMidiClock() && ! listensToClock)
        return;
    if (blocksExpression && incoming.isControllerOfType(expressionController))
        return;

    auto message = incoming;
    message.setTimeStamp(juce::Time::getMillisecondCounterHiRes() * 0.001);

    // A recording that waits for input starts at the first note.
    if (message.isNoteOn())
        ServerNoteMidiInput();

    if (message.isController())
    {
        const int controller = message.getControllerNumber();
        if ((invertsSustain && controller == sustainController)
            || (invertsExpression && controller == expressionController))
        {
            message = juce::MidiMessage::controllerEvent(message.getChannel(), controller,
                                                         127 - message.getControllerValue())
                          .withTimeStamp(message.getTimeStamp());
        }
    }

    if (! g_shutting_down.load() && VULevels::HasReceiver())
    {
        const double level = message.isNoteOn() ? (double) message.getFloatVelocity() : 1.0;
        VULevels::Push(VULevels::Key { DT_GLOBAL, DF_MIDI_INPUT_VU, 0, 0 }, level, level);
    }

    MidiEventRecord record(message, deviceIndex);
    if (mpeDevice)
        record.SetFlag(mpeFlagIndex, 1);
    if (mpeDevice && ! Rechannel(record, message))
        return;
    Deliver(record);
}

bool MidiInputProcessor::Rechannel(MidiEventRecord& record, juce::MidiMessage& message)
{
    const int channel = message.getChannel();
    if (channel >= 2 && channel <= 16)
    {
        auto& mapped = mpeChannels[(size_t) channel - 1];
        if (message.isNoteOn() && mapped == 0)
            mapped = SendGraphRequest(DT_MPE_CHANNEL, DF_MIDI_CHANNEL).GetInt();
        if (mapped > 0)
        {
            message.setChannel(juce::jlimit(1, 16, mapped));
            if (message.isNoteOff(true))
                mapped = 0;
            record.SetMessage(message);
            Deliver(record);
            return false;
        }
    }
    record.SetThroughFlag(true);
    return true;
}

void MidiInputProcessor::Deliver(MidiEventRecord& record)
{
    if (auto* target = sink.load())
        target->ReceiveMidiEvent(record);
    else
        SendGraphRequest(DT_GLOBAL, DF_MIDI_INPUT_MESSAGE, DataVar::FromBuffer(&record));
}

void MidiInputProcessor::OnDriverEvent(int a, int b, int status, int data1, int data2, int f, int g)
{
    const juce::MidiMessage message(status, data1, data2, 0.0);
    if (message.isNoteOn())
        ServerNoteMidiInput();
    MidiEventRecord record(message, deviceIndex, f, a, b, (juce::uint8) g);
    SendGraphRequest(DT_GLOBAL, DF_MIDI_INPUT_MESSAGE, DataVar::FromBuffer(&record));
}
