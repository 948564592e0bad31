#pragma once

// The number of the colour scheme with which an automation lane of the data function (and, for
// plug-in parameters, the parameter index) is drawn, reduced modulo the number of colour
// schemes: solo and MPE timbre 1, mute and MPE pressure 2, both pans 3, low cut 4, high cut 5,
// pitch wheel 6, mod wheel 7, expression pedal 8, sustain pedal 9, aftertouch 10, a plug-in
// parameter its index, any other function 0. -1 stands for the default colour scheme: a negative
// parameter index, or no colour schemes at all.
int GetAutomationColourSchemeIndex(int dataFunction, int parameterIndex, int schemeCount);
