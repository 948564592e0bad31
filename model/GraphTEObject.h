#pragma once
#include <juce_core/juce_core.h>

#include "core/SharedConstants.h"

class DataVar;

//==============================================================================
// The base of every object of the document model: a reference-counted object with a uid, a
// parent, a name, a description, a colour, a selected flag, a data-type id, typed value access
// by data-function id, and reading and writing of its own XML attributes.
//
// Identity between model objects is the uid value, not the address. The uid is a random
// version-4 UUID, written as 32 lower-case hexadecimal digits without separators.
//
// Every model element begins with the attributes "version", "build_number", "name",
// "name_set_by_user", "description", "color" and "uid", in that order, written by WriteXml before
// the derived class adds its own.
//
// Locks: an object has no lock of its own. Every change runs under the graph server's lock
// (GraphTE's re-entrant server lock), and the audio thread reads the tree while it holds the same
// lock for a block. Only the reference count is atomic: references may be taken and released on
// any thread. The parent is held weakly: it never keeps the parent alive, and reads as null once
// the parent has been deleted (a removed child keeps its parent until then).
class GraphTEObject : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<GraphTEObject>;

    // The build number written into every element.
    static constexpr int buildNumber = g_build_number;
    // The "version" written unless a derived class sets another.
    static constexpr int defaultFormatVersion = 6;
    // The colour of a new object.
    static constexpr juce::uint32 opaqueWhite = 0xffffffff;

    // A new random uid, no parent, empty names and description, opaque white, not selected,
    // loaded version 0, format version 6, type tag 0.
    GraphTEObject();
    ~GraphTEObject() override;

    //==========================================================================
    // Virtual operations.

    virtual void SetParent(GraphTEObject* newParent);
    // -1 here; a child list answers its parent's selected index.
    virtual int GetParentSelectedIndex() const;
    // True when the uid of one of other's ancestors (its parent, the parent's parent, ...) equals
    // this object's uid. False for null.
    virtual bool IsAncestorOf(const GraphTEObject* other) const;
    // The colour as 32-bit ARGB (juce::Colour (argb) in interface code; the model links no
    // graphics module).
    virtual void SetColour(juce::uint32 argb);
    virtual juce::uint32 GetColour() const;
    // The data-type id (DT_ of the request vocabulary) of the class: 0 here.
    virtual int GetDataType() const;
    // The display name: the raw name through the loaded translation.
    virtual juce::String GetName() const;
    // raw name := name; name_set_by_user := byUser when the name is not empty, else false.
    virtual void SetName(const juce::String& name, bool byUser);
    // Typed value access by data-function id (DF_ of the request vocabulary). The base ignores
    // SetValue and answers an empty value.
    virtual void SetValue(int dataFunction, int index, const DataVar& value, bool recordAutomation);
    virtual DataVar GetValue(int dataFunction, int index);
    // False; kept for the classes that answer a yes/no question by number.
    virtual bool ReservedQuery(int value) const;
    // Copies name (display name and name_set_by_user, through SetName), description, colour and
    // selected flag. Never the uid. Nothing for null or for this object itself.
    virtual void CopyFrom(const GraphTEObject* other);
    // Reads "version" (default 0, kept as the loaded version), "build_number", "name_set_by_user"
    // (default 1: a name without the flag counts as the user's), "name", "description" and
    // "color" (default: unchanged), "uid" (default: a fresh uid, so an element without one never
    // shares an identity) and "selected" (default: unchanged). Malformed numbers read as 0.
    // False for null, else true.
    virtual bool ReadXml(const juce::XmlElement* element);
    // Writes "version", "build_number" (9439), "name" (GetName), "name_set_by_user" (1/0),
    // "description", "color" (lower-case ARGB hex without leading zeros) and "uid", in this order;
    // an attribute the element already has keeps its place. Never "selected". Nothing for null.
    virtual void WriteXml(juce::XmlElement* element) const;

    //==========================================================================
    // Non-virtual operations.

    // The parent, or null at the root or when the parent has been deleted.
    GraphTEObject* GetParent() const;
    bool IsSelected() const                         { return selected; }
    void SetSelectedFlag(bool shouldBeSelected);
    bool GetNameSetByUser() const                   { return nameSetByUser; }
    int GetTypeTag() const                          { return typeTag; }
    void SetTypeTag(int newTag)                     { typeTag = newTag; }

    const juce::Uuid& GetUid() const                { return uid; }
    // 32 lower-case hexadecimal digits, no separators.
    juce::String GetUidText() const;
    // For readers that restore a known identity (undo, clipboard paste); model code otherwise
    // never changes a uid.
    void SetUid(const juce::Uuid& newUid)           { uid = newUid; }

    const juce::String& GetRawName() const          { return rawName; }
    const juce::String& GetDescription() const      { return description; }
    void SetDescription(const juce::String& text)   { description = text; }

    // The "version" attribute of the element last read (0 before any read).
    int GetLoadedVersion() const                    { return loadedVersion; }
    // The "version" that WriteXml writes.
    int GetFormatVersion() const                    { return formatVersion; }
    void SetFormatVersion(int version)              { formatVersion = version; }

    //==========================================================================
    // The uid read from a text: its hexadecimal digit pairs in order (dashes and any other
    // characters are skipped), missing bytes zero. A text without a single hexadecimal digit
    // gives a fresh random uid, never the null uid.
    static juce::Uuid ParseUidText(const juce::String& text);

private:
    juce::String description;
    int typeTag = 0;
    juce::Uuid uid;
    juce::WeakReference<GraphTEObject> parent;
    juce::String displayName;
    juce::String rawName;
    bool nameSetByUser = false;
    juce::uint32 colour = opaqueWhite;
    bool selected = false;
    int loadedVersion = 0;
    int formatVersion = defaultFormatVersion;

    JUCE_DECLARE_WEAK_REFERENCEABLE(GraphTEObject)
    JUCE_DECLARE_NON_COPYABLE(GraphTEObject)
};
