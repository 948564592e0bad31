#include "gui/AutomationColours.h"

#include "server/RequestVocabulary.h"

int GetAutomationColourSchemeIndex(int dataFunction, int parameterIndex, int schemeCount)
{
    int index = 0;
    switch (dataFunction)
    {
        case DF_SOLO:
        case DF_MPE_TIMBRE: index = 1; break;
        case DF_MUTE:
        case DF_MPE_PRESSURE: index = 2; break;
        case DF_PAN:
        case DF_PAN_LOGARITHMIC: index = 3; break;
        case DF_FILTER_LOW_CUT: index = 4; break;
        case DF_FILTER_HIGH_CUT: index = 5; break;
        case DF_PITCH_WHEEL: index = 6; break;
        case DF_MOD_WHEEL: index = 7; break;
        case DF_EXPRESSION_PEDAL: index = 8; break;
        case DF_SUSTAIN_PEDAL: index = 9; break;
        case DF_AFTERTOUCH: index = 10; break;
        case DF_PLUGIN_PARAMETER: index = parameterIndex; break;
        default: break;
    }

    if (schemeCount <= 0 || index < 0)
        return -1;
    return index % schemeCount;
}
