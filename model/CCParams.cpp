#include "model/CCParams.h"

CCParams::CCParams()
{
    wire[(size_t) kKindByte] = kControlChangeKind;
    wire[7] = 127;
}

uint8_t CCParams::GetKind() const
{
    return wire[(size_t) kKindByte];
}

uint8_t CCParams::GetController() const
{
    return wire[(size_t) kControllerByte];
}

uint8_t CCParams::GetValue() const
{
    return wire[(size_t) kValueByte];
}

void CCParams::SetValue(uint8_t value)
{
    wire[(size_t) kValueByte] = value;
}

bool CCParams::IsSwitch() const
{
    return (wire[(size_t) kSwitchFlagsByte] & kSwitchFlag) != 0;
}

bool CCParams::IsOn() const
{
    return on;
}

void CCParams::SetOn(bool isOn)
{
    on = isOn;
}

void CCParams::UpdateOnFromWire()
{
    on = IsSwitch() && GetValue() > 0;
}

uint8_t* CCParams::GetWireData()
{
    return wire.data();
}

const uint8_t* CCParams::GetWireData() const
{
    return wire.data();
}

void CCParams::CopyWireAndTextsFrom(const CCParams& other)
{
    wire = other.wire;
    texts = other.texts;
}
