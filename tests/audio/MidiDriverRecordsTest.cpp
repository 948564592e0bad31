#include <gtest/gtest.h>

#include "audio/BMMidiDriverInterface.h"
#include "model/CCParams.h"
#include "platform/PlatformMidiDriver.h"

#include <map>
#include <vector>

namespace MidiDriverRecordsTestDetail
{
struct SentRequest
{
    uint32_t code;
    std::vector<uint8_t> input;
};

// A driver that is open and answers every controller-parameter query with its `answers` entry
// (no entry: the request fails).
class FakeMidiDriver : public PlatformMidiDriver
{
public:
    FakeMidiDriver(std::vector<SentRequest>& sentLog, bool accept) : sent(sentLog), acceptWrites(accept) {}

    bool IsOpen() const override { return open; }
    void Close() override { open = false; }

    bool SendRequest(uint32_t code, const void* input, int inputSize, void* output, int outputSize) override
    {
        const auto* bytes = static_cast<const uint8_t*>(input);
        sent.push_back({ code, std::vector<uint8_t>(bytes, bytes + inputSize) });
        if (code != kGetControllerParams)
            return acceptWrites;

        const auto found = answers.find(bytes[0]);
        if (found == answers.end() || outputSize != CCParams::kWireSize)
            return false;
        std::copy(found->second.begin(), found->second.end(), static_cast<uint8_t*>(output));
        return true;
    }

    std::map<uint8_t, std::array<uint8_t, CCParams::kWireSize>> answers;

private:
    std::vector<SentRequest>& sent;
    bool acceptWrites;
    bool open = true;
};

std::array<uint8_t, CCParams::kWireSize> MakeWire(uint8_t controller, uint8_t value, uint8_t flags)
{
    std::array<uint8_t, CCParams::kWireSize> wire {};
    wire[0] = 11;
    wire[2] = controller;
    wire[4] = value;
    wire[5] = 0x5A;   // a byte only the driver reads
    wire[13] = flags;
    return wire;
}
} // namespace MidiDriverRecordsTestDetail

TEST(CCParams, NewRecordHasTheDriverDefaults)
{
    const CCParams record;
    const std::vector<uint8_t> wire(record.GetWireData(), record.GetWireData() + CCParams::kWireSize);
    std::vector<uint8_t> expected(CCParams::kWireSize, 0);
    expected[0] = 11;
    expected[7] = 127;
    EXPECT_EQ(wire, expected);
    EXPECT_FALSE(record.IsSwitch());
    EXPECT_FALSE(record.IsOn());
    for (const auto& text : record.texts)
        EXPECT_TRUE(text.empty());
}

TEST(BMMidiDriverInterface, QueryWorksOutTheSwitchState)
{
    using namespace MidiDriverRecordsTestDetail;
    struct Case { uint8_t value; uint8_t flags; bool on; };
    for (const Case c : { Case { 0, 0x80, false }, Case { 1, 0x80, true }, Case { 127, 0xFF, true },
                          Case { 127, 0x7F, false } })
    {
        std::vector<SentRequest> sent;
        auto driver = std::make_unique<FakeMidiDriver>(sent, true);
        driver->answers[64] = MakeWire(64, c.value, c.flags);
        BMMidiDriverInterface midi(std::move(driver));

        CCParams record;
        ASSERT_TRUE(midi.GetCCParams(11, 64, record));
        EXPECT_EQ(record.IsOn(), c.on) << int(c.value) << " " << int(c.flags);
        EXPECT_EQ(record.GetWireData()[5], 0x5A);   // passed through unchanged
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].code, 0x222418u);
        EXPECT_EQ(sent[0].input, (std::vector<uint8_t> { 64, 11 }));

        // An unanswered query leaves the record as it was.
        record.SetOn(true);
        EXPECT_FALSE(midi.GetCCParams(11, 65, record));
        EXPECT_TRUE(record.IsOn());
        EXPECT_EQ(record.GetController(), 64);
    }
}

TEST(BMMidiDriverInterface, StoredRecordFillsTheTableEntryOfItsControllerByte)
{
    using namespace MidiDriverRecordsTestDetail;
    for (const bool driverAccepts : { true, false })
    {
        std::vector<SentRequest> sent;
        BMMidiDriverInterface midi(std::make_unique<FakeMidiDriver>(sent, driverAccepts));
        CCParams record;
        std::copy_n(MakeWire(200, 9, 0x80).begin(), CCParams::kWireSize, record.GetWireData());
        record.texts = { "a", "b", "c" };

        EXPECT_EQ(midi.SetCCParams(record), driverAccepts);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].code, 0x222410u);
        EXPECT_EQ(sent[0].input, std::vector<uint8_t>(record.GetWireData(), record.GetWireData() + 20));

        const CCParams& stored = midi.GetRecord(200);
        EXPECT_EQ(stored.GetController(), driverAccepts ? 200 : 0);
        EXPECT_EQ(stored.GetValue(), driverAccepts ? 9 : 0);
        EXPECT_EQ(stored.texts[2], driverAccepts ? "c" : "");
        EXPECT_EQ(midi.IsCCOn(200), driverAccepts);
    }
}

TEST(BMMidiDriverInterface, DisconnectResetsSwitchesOfControllersUpTo127)
{
    using namespace MidiDriverRecordsTestDetail;
    std::vector<SentRequest> sent;
    auto driver = std::make_unique<FakeMidiDriver>(sent, true);
    driver->answers[10] = MakeWire(10, 127, 0x80);   // a switch
    driver->answers[11] = MakeWire(11, 127, 0x00);   // not a switch
    driver->answers[130] = MakeWire(130, 127, 0x80);   // above the range looked at
    BMMidiDriverInterface midi(std::move(driver));
    ASSERT_TRUE(midi.IsConnected());

    midi.SetCCValue(10, 99);
    EXPECT_TRUE(midi.IsCCOn(10));
    sent.clear();

    midi.Disconnect();
    EXPECT_FALSE(midi.IsConnected());

    std::vector<SentRequest> values;
    int queries = 0;
    for (const auto& request : sent)
    {
        queries += request.code == 0x222418u ? 1 : 0;
        if (request.code == 0x22245Cu)
            values.push_back(request);
    }
    EXPECT_EQ(queries, 128);
    ASSERT_EQ(values.size(), 1u);
    // The table record's switch state is not on (only a driver query works it out), so 0 is sent.
    EXPECT_EQ(values[0].input, (std::vector<uint8_t> { 10, 0 }));
    EXPECT_EQ(sent.back().code, 0x222404u);

    sent.clear();
    midi.Disconnect();   // already disconnected
    midi.SetCCValue(10, 1);   // the connection is closed
    EXPECT_TRUE(sent.empty());
}

TEST(BMMidiDriverInterface, PlatformDriverIsNeverConnected)
{
    BMMidiDriverInterface midi;
    EXPECT_FALSE(midi.IsConnected());
    CCParams record;
    record.SetValue(5);
    EXPECT_FALSE(midi.GetCCParams(11, 3, record));
    EXPECT_EQ(record.GetValue(), 5);
    EXPECT_FALSE(midi.SetCCParams(record));
    midi.SetCCValue(3, 127);
    EXPECT_FALSE(midi.IsCCOn(3));
    midi.Disconnect();
    EXPECT_EQ(midi.GetRecord(3).GetValue(), 0);
}
