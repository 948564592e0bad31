#pragma once
#include <juce_core/juce_core.h>

#include "model/KeyChange.h"

#include <memory>

//==============================================================================
// The key changes of a song or of a pattern: which key and scale mode hold from which musical
// position on. Beats are quarter notes and are compared with a tolerance of 1e-4.
//
// Entries added through Insert (and so through SetKeyAt and SetModeAt) are kept in ascending order
// of beat, no two within 1e-4 of each other. Entries read from a file keep the file's order; the
// look-ups walk the entries in array order and stop at the first entry after the asked beat.
//
// A new list holds one entry: key 0, mode 0, beat 0. Removing the last entry leaves the list
// empty; an empty list answers key 0 and mode 0 and writes nothing.
//
// Element format:
//   <key_change_list>
//     <key_change key="int" mode="int" beat="double"/> ...
//   </key_change_list>
// A missing or malformed attribute reads as 0.
//
// Threads: no lock of its own. Changes run under the graph server's lock (request handlers);
// queries come from the same handlers and from the message thread.
class KeyChangeList
{
public:
    KeyChangeList();
    virtual ~KeyChangeList();

    //==========================================================================
    // exact: the entry whose beat lies within 1e-4 of the beat (the last such one), or null.
    // Not exact: the entry in force at the beat, that is the last entry before the beat or within
    // 1e-4 of it; the first entry when the beat lies before every entry; null only when the list
    // is empty.
    KeyChange* Find(double beat, bool exact) const;

    // The key / mode of Find (beat, not exact); 0 when the list is empty.
    int GetKeyAt(double beat) const;
    int GetModeAt(double beat) const;

    // An entry exactly at the beat gets the new key (its mode kept); otherwise a new entry
    // (key, mode 0, beat) is inserted.
    void SetKeyAt(double beat, int key);
    // An entry exactly at the beat gets the new mode (its key kept); otherwise a new entry
    // (key 0, mode, beat) is inserted.
    void SetModeAt(double beat, int mode);

    // Removes an entry exactly at the beat, then inserts the new one at its sorted place (after
    // any entry with an equal beat).
    void Insert(int key, int mode, double beat);

    // Removes and frees the entry exactly at the beat; nothing when there is none.
    void RemoveAt(double beat);

    // The sorted insert position of a new entry with this beat (a bisection over the entries).
    int FindInsertIndex(double beat) const;

    int GetNumEntries() const                       { return entries.size(); }
    // Null when the index is out of range.
    KeyChange* GetEntry(int index) const            { return entries[index]; }
    void Clear();

    //==========================================================================
    // Reads the parent's "key_change_list" child: the entries are replaced by its "key_change"
    // children in document order (one zero entry when it has none). Nothing changes for a null
    // parent or a parent without that child.
    void ReadXml(const juce::XmlElement* parent);
    // Adds a "key_change_list" child to the parent with one "key_change" per entry; nothing for
    // an empty list or a null parent.
    void WriteXml(juce::XmlElement* parent) const;

    static constexpr double beatTolerance = 1.0e-4;

private:
    juce::OwnedArray<KeyChange> entries;

    JUCE_DECLARE_NON_COPYABLE(KeyChangeList)
};

// The one factory of key change lists; songs and patterns create theirs through it.
std::unique_ptr<KeyChangeList> MakeKeyChangeList();
