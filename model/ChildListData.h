#pragma once
#include "model/GraphTEObject.h"

//==============================================================================
// A model object with an ordered list of reference-counted children and one selected index.
// The set, songs, tracks, racks, rack banks, signal chains, processor slots, automation sets,
// clip scenes and live controls are child lists.
//
// Each entry holds one reference. Adding a child sets its parent to this list; removing it does
// not clear the parent (the parent reads as null once this list is deleted). The selected index
// is -1 or a position inside the list; GetSelectedIndex answers -1 for an empty list whatever
// was stored or read. An entry may be empty (null) after RemoveChildAt with keepPlace: GetChild
// answers null for it, the find, rename, select and unique-name operations pass over it, and
// sorting puts it last.
//
// The children's elements are read and written by each derived class; ReadXml and WriteXml here
// handle only the base attributes and "selected_child".
//
// Locks: none of its own. Every change runs under the graph server's lock (GraphTE); the audio
// thread reads the list while it holds the same lock for a block.
class ChildListData : public GraphTEObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ChildListData>;

    ChildListData();
    // Releases the children from the last to the first.
    ~ChildListData() override;

    //==========================================================================
    // Replaced operations of GraphTEObject.

    // The parent's GetSelectedIndex when the parent is a child list, else -1.
    int GetParentSelectedIndex() const override;
    // False for null; else the base attributes, then the stored selected index := "selected_child"
    // (default -1; the children's flags are not changed).
    bool ReadXml(const juce::XmlElement* element) override;
    // The base attributes, then "selected_child".
    void WriteXml(juce::XmlElement* element) const override;

    //==========================================================================
    // Virtual operations of the list.

    // A negative index means the selected index. Null outside the list. Adds no reference.
    virtual GraphTEObject* GetChild(int index) const;
    // Parent := this, then AppendChild for a negative index, else InsertChildAt. Null: nothing.
    virtual void AddChild(GraphTEObject* child, int index);
    // The child's SetName, then its GetName. Empty text and no change for a position outside the
    // list (or an empty entry).
    virtual juce::String RenameChild(int index, const juce::String& name, bool byUser);
    // Equal names: oldName, no change. Else RenameChild on the first child whose GetName equals
    // oldName exactly; empty text when there is none.
    virtual juce::String RenameChildByName(const juce::String& oldName, const juce::String& newName, bool byUser);
    // Releases every child (last to first); selected index := -1.
    virtual void Clear();
    // RemoveChildAt; derived lists detach what the child is bound to first.
    virtual void RemoveChild(int index, bool keepPlace);
    // RemoveChildAt (its position, false) when this very object is in the list; else nothing.
    virtual void RemoveChildObject(GraphTEObject* child);
    // The first child whose uid text equals the text exactly, else -1.
    virtual int FindChildIndexByUid(const juce::String& uidText) const;
    // False here; a processor slot answers whether the object is its plug-in instance.
    virtual bool HoldsObject(const GraphTEObject* object) const;
    // By uid (so a different object with the same uid is found too); -1 for null.
    virtual int FindChildIndex(const GraphTEObject* object) const;
    // The first child whose GetName equals the name exactly (case-sensitive), else -1.
    virtual int FindChildIndexByName(const juce::String& name) const;
    // to = -1 means the last position. False when from or to is negative. Otherwise moves the
    // entry at from (when it is inside the list) to position to, or to the last position when to
    // is past the end, shifting the entries between; then selects position to exclusively, or,
    // for a to past the end, stores the last position without touching the flags. True.
    virtual bool MoveChild(int from, int to);
    // b = -1 means the last position. False when a or b is negative; swaps when both are inside
    // the list; true otherwise. The selection is not touched.
    virtual bool SwapChildren(int a, int b);
    // MoveChild here; racks and signal chains add conditions.
    virtual bool MoveChildIfAllowed(int from, int to);
    // -1 for an empty list, else the stored selected index.
    virtual int GetSelectedIndex() const;
    // Inside the list: exclusive sets every flag to (position == index), otherwise only the
    // child's flag is set. Outside the list (any negative index too): the stored index becomes
    // -1, and with exclusive the flags are cleared when something was selected before.
    virtual void SelectChild(int index, bool exclusive);
    // Every flag cleared, selected index -1.
    virtual void DeselectAll();
    // Natural order of GetName without case ("Track 1", "track 2", "Track 10"); the selected
    // index is not adjusted.
    virtual void SortChildren();
    // When the selected child is the last one and is removed, the selection moves to the one
    // before it (0 at least). keepPlace true empties the entry and releases its child, keeping
    // the length (past the end an empty entry is appended). keepPlace false takes the entry out
    // and releases it; removing an earlier child leaves the stored index, which then names the
    // next child, except that a selection past the new end moves to the last child. The
    // children's flags and the removed child's parent are not changed.
    virtual void RemoveChildAt(int index, bool keepPlace);

    //==========================================================================
    // Non-virtual operations.

    // The base CopyFrom plus the stored selected index; no children are copied.
    void CopyFrom(const GraphTEObject* other) override;
    void ClearSelectedFlags();
    // Appends (no second entry for an object already held), sets the parent, selects it
    // exclusively and sets its flag. Null: nothing.
    void AppendChild(GraphTEObject* child);
    // Inserts before index (appends when index is outside the list), sets the parent and selects
    // the child's position exclusively.
    void InsertChildAt(GraphTEObject* child, int index);
    // By pointer identity; -1 when absent.
    int IndexOfChildObject(const GraphTEObject* object) const;
    // Through the uid's text.
    int FindChildIndexByUuid(const juce::Uuid& uid) const;
    // The trimmed name, numbered on (" 2", " 3", ...) until no child bears it; empty stays empty.
    juce::String MakeUniqueChildName(const juce::String& name) const;

    int GetNumChildren() const                      { return children.size(); }
    // The stored selected index as it is (-1, or 0 after the last child was removed).
    int GetStoredSelectedIndex() const              { return selectedIndex; }

protected:
    // For derived readers that restore "selected_child" themselves.
    void SetStoredSelectedIndex(int index)          { selectedIndex = index; }

private:
    int selectedIndex = -1;
    juce::ReferenceCountedArray<GraphTEObject> children;

    JUCE_DECLARE_NON_COPYABLE(ChildListData)
};
