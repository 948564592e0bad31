#pragma once

//==============================================================================
// One entry of a key change list: from the musical position `beat` (quarter notes) on, the root
// key `key` and the scale `mode` hold, both in the scale lock's numbering. Owned by its
// KeyChangeList.
struct KeyChange
{
    int key = 0;
    int mode = 0;
    double beat = 0.0;
};
