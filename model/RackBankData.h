#pragma once
#include "model/ChildListData.h"

#include <vector>

class RackData;
namespace juce { class PluginDescription; }

//==============================================================================
// The song's list of racks: one per track plus the master rack, which is always the last child.
// Owns the solo rule: which racks are muted because another is soloed, and the memory that lets
// the master rack's solo switch every solo off and back on.
//
// The data-type field holds DT_RACK_BANK; GetDataType is the base's (0).
//
// Locks: none of its own; changes run under the graph server's lock, and the audio thread reads
// the racks' flags under the same lock.
class RackBankData : public ChildListData
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<RackBankData>;

    // Type tag DT_RACK_BANK, then CreateMasterRack.
    RackBankData();
    ~RackBankData() override;

    //==========================================================================
    // Replaced operations of ChildListData.

    // Drops every rack (no master remains), selected index -1.
    void Clear() override;
    // SetSelectedIndex (index, true).
    void SelectChild(int index, bool exclusive) override;
    // For a rack that exists and is not the master: SetRackSolo (rack, false), then the base
    // removal. Otherwise nothing.
    void RemoveChildAt(int index, bool keepPlace) override;
    // Clears, copies the base settings, then a copy of each rack of other (RackData::CopyFrom)
    // added with AddRack at -1, and finally other's selected index. Nothing for null, itself or
    // an object that is not a bank.
    void CopyFrom(const GraphTEObject* other) override;
    // ReadXml (element, {}) and WriteXml (element, {}).
    bool ReadXml(const juce::XmlElement* element) override;
    void WriteXml(juce::XmlElement* element) const override;

    // Reads the element "bank": the base attributes, then each "rack" or "master_rack" child in
    // document order, kept in that order (a master rack goes last); a master rack is appended
    // when the last rack is not one; rack 0 is selected. songFolder goes to the racks' chains.
    bool ReadXml(const juce::XmlElement* element, const juce::File& songFolder);
    // "version", "selected_child", "uid", then one "rack" child per rack in list order (racks
    // attached to a drum sound are left out).
    void WriteXml(juce::XmlElement* element, const juce::File& songFolder) const;

    //==========================================================================
    // Racks.

    // A new rack of type 18 named "Master Rack" (by the user) with its default audio chain,
    // added with AddRack at -1.
    RackData* CreateMasterRack();
    // A new note rack named "Rack 1" with a chain for the plug-in, added at index.
    RackData* AddRackForPlugin(const juce::PluginDescription& description, int index);
    // Parent := this. A rack already held with a negative index: nothing more. A name not set by
    // the user is applied again. A rack whose uid the bank holds already is not added again.
    // Otherwise inserted at the end for a master rack, at index when 0 <= index < count, else
    // before the last rack; selected; UpdateMuteBySolo. Returns the rack.
    RackData* AddRack(RackData* rack, int index);
    // Removes every rack except master racks, last to first.
    void RemoveAllButMaster();
    // The rack at index, or null.
    RackData* GetRack(int index) const;
    int GetNumRacks() const                         { return GetNumChildren(); }
    // The last child, or null.
    RackData* GetMasterRack() const;
    // The rack with that uid text, or null.
    RackData* FindRackByUid(const juce::String& uidText) const;

    // The base selection, always exclusive; every other rack's first chain loses its slot
    // selection; the selected rack selects its first chain, the others clear theirs.
    void SetSelectedIndex(int index, bool exclusive);

    //==========================================================================
    // Solo.

    // Nothing for null or when unchanged. The master rack: on runs ToggleMasterSolo. Others:
    // SetSolo, the remembered solos are forgotten, UpdateMuteBySolo.
    void SetRackSolo(RackData* rack, bool on);
    // Some racks soloed: they are remembered (list order) and un-soloed. None soloed: the
    // remembered racks still in the bank are soloed again and the memory emptied. Then
    // UpdateMuteBySolo.
    void ToggleMasterSolo();
    // Sets every non-master rack's muted-by-solo flag from the solos.
    void UpdateMuteBySolo();
    bool HasSoloState() const;
    bool IsAnySoloed() const;
    bool IsAnyMuted() const;
    // For a sub-track master rack: the solo of the first rack whose sub-track master rack it is.
    bool IsLinkedToSoloedRack(const RackData* rack) const;
    const std::vector<juce::Uuid>& GetRememberedSolos() const { return rememberedSolos; }

    //==========================================================================
    // The largest latency of the ordinary racks plus the largest of the racks of type bit 2.
    int GetMaxLatency() const;
    // For every index present in both banks, the rack takes over the other rack's chain settings
    // (RackData::CopyChainSettingsFrom with flag 0). True.
    bool CopyChainSettingsFrom(const RackBankData* other);
    // RackData::SetJackRampLength on every rack.
    void SetJackRampLength(int samples);

private:
    // Inserts a rack at the end of the list, before the master rack when the last rack is one
    // (a master rack itself goes last), without changing the selection.
    void AppendRackKeepingMasterLast(RackData* rack);

    std::vector<juce::Uuid> rememberedSolos;

    JUCE_DECLARE_NON_COPYABLE(RackBankData)
};
