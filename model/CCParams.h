#pragma once
#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <string>

//==============================================================================
// One MIDI controller of a hardware MIDI device as the device's driver keeps it. The first 20
// bytes (the wire part) are exchanged with the driver byte for byte; the program reads only the
// message kind, the controller number, the current value and the switch flag, and passes every
// other byte through unchanged. The members behind the wire part are the program's own.
class CCParams
{
public:
    static constexpr int kWireSize = 20;
    static constexpr uint8_t kControlChangeKind = 0x0B;

    // Byte offsets in the wire part.
    static constexpr int kKindByte = 0;
    static constexpr int kControllerByte = 2;
    static constexpr int kValueByte = 4;
    static constexpr int kSwitchFlagsByte = 13;
    static constexpr uint8_t kSwitchFlag = 0x80;

    // Kind 11, controller 0, value 0, byte 7 = 127, switch flag clear, not on, empty texts. The
    // wire bytes the driver owns alone (5, 14 and 15) start at 0 here.
    CCParams();

    uint8_t GetKind() const;
    uint8_t GetController() const;
    uint8_t GetValue() const;
    void SetValue(uint8_t value);
    bool IsSwitch() const;

    // The switch is on: worked out from the wire part when the record is filled by the driver.
    bool IsOn() const;
    void SetOn(bool isOn);
    // on = the switch flag is set and the value is above 0.
    void UpdateOnFromWire();

    // The wire part as exchanged with the driver.
    uint8_t* GetWireData();
    const uint8_t* GetWireData() const;

    // Copies the wire part and the three texts of another record; the other program members keep
    // their values.
    void CopyWireAndTextsFrom(const CCParams& other);

    std::array<std::string, 3> texts;

private:
    std::array<uint8_t, kWireSize> wire {};
    bool on = false;
};
