#pragma once

class AudioFileCollection;

//==============================================================================
// The content catalogues of the graph server for code that does not hold it: each reaches the
// one server through g_graph_server and gives null while there is none. Any thread; each
// catalogue guards its records with its own lock.

// The catalogue inside the drum-kit list and the one inside the drum-pattern list.
AudioFileCollection* ServerGetDrumKitCollection();
AudioFileCollection* ServerGetDrumPatternCollection();
